#!/usr/bin/env bash
# Installs the build tools the project needs when they are missing
# (Debian/Ubuntu: cmake, g++, clang, GoogleTest, Google Benchmark, FreeType,
# nlohmann-json, libarchive, fontTools, and dosfstools and mtools, which
# make the disk images of the tests).
set -euo pipefail
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -e /usr/include/freetype2/ft2build.h ] || need+=(libfreetype-dev)
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -e /usr/include/archive.h ] || need+=(libarchive-dev)
command -v mkfs.fat >/dev/null 2>&1 || [ -x /sbin/mkfs.fat ] || need+=(dosfstools)
command -v mcopy >/dev/null 2>&1 || need+=(mtools)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
# fontTools writes the TrueType fixtures of the tests.
/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1 || need+=(python3-fonttools)
if [ "${#need[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${need[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
