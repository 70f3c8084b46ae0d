#!/usr/bin/env bash
# The Windows leg of continuous integration: cross-builds velor.exe with
# Debian's mingw-w64 (FreeType and GoogleTest cross-built from Debian's own
# sources), runs the unit tests and the end-to-end tests of the exe under
# Wine, and compares a run of velor.exe over examples/ with the Linux
# program's report (drive letter aside).
#   scripts/windows-ci.sh [build-dir]        (default build-win)
set -euo pipefail
# Nothing here reads the terminal, and Wine must never find its standard
# input closed.
exec </dev/null
cd "$(dirname "$0")/.."
top="$(pwd)"
build="${1:-build-win}"
case "$build" in /*) ;; *) build="$top/$build" ;; esac
jobs="$(nproc)"

# --- Tools ------------------------------------------------------------------
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64 wine)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v xz >/dev/null 2>&1 || need+=(xz-utils)
[ -d /usr/src/googletest ] || need+=(libgtest-dev)
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -e /usr/include/freetype2/ft2build.h ] || need+=(libfreetype-dev)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ "${#need[@]}" -gt 0 ]; then
  echo "installing: ${need[*]}" >&2
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

# --- Wine: a prefix of its own, no display, no debugger, nothing waiting ----
export WINEPREFIX="$build/wine"
export TMPDIR="$build/tmp"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d"
export TZ=UTC
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX" "$TMPDIR"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
timeout 60 wineserver -p >/dev/null 2>&1
timeout 300 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null || true

toolchain="$top/cmake/mingw-w64-x86_64.cmake"
deps="$build/deps"

# --- FreeType for Windows, from Debian's source package -----------------------
if [ ! -e "$deps/lib/libfreetype.a" ]; then
  # apt-get source needs source entries: when the machine has none, they are
  # those of its own package sources with Types deb-src.
  entries="$(bash scripts/deb-src-sources.sh)"
  if [ -n "$entries" ]; then
    printf '%s\n' "$entries" | $sudo tee /etc/apt/sources.list.d/velor-deb-src.sources >/dev/null
    $sudo apt-get update -qq
  fi
  rm -rf "$build/freetype" && mkdir -p "$build/freetype"
  if ! (cd "$build/freetype" && apt-get source -qq --download-only freetype >"$build/freetype.log" 2>&1)
  then
    echo "the FreeType sources could not be downloaded:" >&2
    cat "$build/freetype.log" >&2
    exit 1
  fi
  tarball="$(ls "$build"/freetype/freetype_*.orig.tar.* | head -n1)"
  mkdir -p "$build/freetype/src"
  tar -xf "$tarball" -C "$build/freetype/src" --strip-components=1
  cmake -S "$build/freetype/src" -B "$build/freetype/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build "$build/freetype/build" -j"$jobs" >/dev/null 2>&1
  cmake --install "$build/freetype/build" >/dev/null
fi

# --- GoogleTest for Windows, from the sources libgtest-dev ships ------------
if [ ! -e "$deps/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$build/googletest" -j"$jobs" >/dev/null
  cmake --install "$build/googletest" >/dev/null
fi

# nlohmann-json is headers only: the Debian package serves as it is.
mkdir -p "$deps/include" "$deps/share/cmake"
ln -sfn /usr/include/nlohmann "$deps/include/nlohmann"
ln -sfn /usr/share/cmake/nlohmann_json "$deps/share/cmake/nlohmann_json"

# --- Cross-build and tests under Wine -----------------------------------------
cmake -S . -B "$build/velor" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/velor" -j"$jobs"
ctest --test-dir "$build/velor" --output-on-failure --timeout 120 -j"$jobs" </dev/null

# --- The examples: the same report as the Linux program ---------------------
linux="$build/linux"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux" -j"$jobs" --target velor velor_dos_path >/dev/null
mkdir -p "$build/demo-linux" "$build/demo-win"
cp "$linux/velor" data/VELOR.DAT "$build/demo-linux/"
cp "$build/velor/velor.exe" data/VELOR.DAT "$build/demo-win/"
printf 'geospath = %s\r\n' "$top/examples/GEOWORKS" >"$build/demo-linux/VELOR.INI"
printf 'geospath = Z:%s\r\n' "$(echo "$top/examples/GEOWORKS" | tr / '\\')" \
  >"$build/demo-win/VELOR.INI"
# The directories above examples/ need not have the same DOS names on both
# systems: the Linux program makes its own aliases, Wine its own short
# names (a checkout in velor-clone-x1 is VEL~3JT3 on one and VELO~BD4 on
# the other). Each report is read through its system's DOS path of
# examples/DOCUMENT.
linux_dir="$("$linux/velor_dos_path" "$top/examples/DOCUMENT")"
win_dir="$(timeout 60 /usr/lib/wine/wine64 "$build/velor/velor_dos_path.exe" \
  "Z:$(echo "$top/examples/DOCUMENT" | tr / '\\')" </dev/null | tr -d '\r')"
if [ -z "$linux_dir" ] || [ -z "$win_dir" ]; then
  echo "no DOS path of examples/DOCUMENT: Linux \"$linux_dir\", Windows \"$win_dir\"" >&2
  exit 1
fi
echo "examples/DOCUMENT is $linux_dir on Linux and $win_dir under Wine"
# Every occurrence of the DOS path ($dir) in a report becomes <DOCUMENT>.
through() {
  LC_ALL=C dir="$1" awk '{
    out = ""; line = $0; n = length(ENVIRON["dir"])
    while ((at = index(line, ENVIRON["dir"])) > 0) {
      out = out substr(line, 1, at - 1) "<DOCUMENT>"; line = substr(line, at + n)
    }
    print out line
  }' "$2"
}
status=0
for switches in "/S /K /L" "/S" "/S /F:WP00 /L" "*.000"; do
  # shellcheck disable=SC2086
  # The C locale: the Linux program writes the DOS bytes, as velor.exe does
  # into a file.
  (cd examples/DOCUMENT && LC_ALL=C timeout 60 "$build/demo-linux/velor" $switches \
    >"$build/linux.out" 2>"$build/linux.err" </dev/null) || true
  # shellcheck disable=SC2086
  (cd examples/DOCUMENT && timeout 60 /usr/lib/wine/wine64 "$build/demo-win/velor.exe" $switches \
    >"$build/win.out" 2>"$build/win.err" </dev/null) || true
  through "$linux_dir" "$build/linux.out" >"$build/linux.cmp"
  # Other paths on the Linux program's drive C: are on Wine's drive Z:.
  through "$win_dir" "$build/win.out" | sed 's/^Z:\\/C:\\/; s/("Z:\\/("C:\\/' >"$build/win.cmp"
  if ! cmp -s "$build/linux.cmp" "$build/win.cmp" || ! cmp -s "$build/linux.err" "$build/win.err"
  then
    echo "velor $switches: the Windows report differs from the Linux one:" >&2
    diff "$build/linux.cmp" "$build/win.cmp" >&2 || true
    diff "$build/linux.err" "$build/win.err" >&2 || true
    status=1
  elif ! grep -q '<DOCUMENT>' "$build/linux.cmp"; then
    echo "velor $switches: the report does not name examples/DOCUMENT as $linux_dir" >&2
    status=1
  elif [ ! -s "$build/linux.out" ]; then
    echo "velor $switches: no report at all" >&2
    status=1
  else
    echo "velor $switches: the Windows report is the Linux one ($(wc -l <"$build/linux.out") lines)"
  fi
done
echo "Windows leg: ${SECONDS} s"
exit "$status"
