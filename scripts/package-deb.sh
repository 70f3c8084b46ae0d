#!/usr/bin/env bash
# Builds the Debian package for users, velor_<version>_amd64.deb (the
# program, VELOR.DAT in /usr/share/velor, the manual page and the copyright
# file), with CPack from a release build without tests: that build must not
# need GoogleTest or Google Benchmark, so they are kept out of its reach.
# Then checks the package: its contents, an installation into a scratch
# root with dpkg --root, and one run of the installed program over
# examples/. The package lands in the build directory; its path is the last
# line of the output.
#   scripts/package-deb.sh [build-dir]      (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
top="$(pwd)"
build="${1:-build-deb}"
case "$build" in /*) ;; *) build="$top/$build" ;; esac

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
command -v dpkg-deb >/dev/null 2>&1 || need+=(dpkg)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
[ -e /usr/include/freetype2/ft2build.h ] || need+=(libfreetype-dev)
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ "${#need[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${need[*]}" >&2
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velor
version="$(sed -n 's/^CPACK_PACKAGE_VERSION:[^=]*=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || version="$(grep -o '"velor [0-9][0-9.]*"' src/driver/run.cc |
  head -n1 | tr -d '"' | cut -d' ' -f2)"
arch="$(dpkg --print-architecture)"
package="$build/velor_${version}_${arch}.deb"
rm -f "$package"
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || {
  cat "$build/cpack.log" >&2
  exit 1
}
[ -e "$package" ] || {
  echo "cpack wrote no $package:" >&2
  cat "$build/cpack.log" >&2
  exit 1
}

# --- The package's contents -----------------------------------------------------
contents="$(dpkg-deb -c "$package" | awk '{print $NF}')"
for file in ./usr/bin/velor ./usr/share/velor/VELOR.DAT ./usr/share/man/man1/velor.1 \
  ./usr/share/doc/velor/copyright; do
  if ! grep -qx -- "$file" <<<"$contents"; then
    echo "$package lacks $file; it holds:" >&2
    echo "$contents" >&2
    exit 1
  fi
done
dpkg-deb -f "$package" Package Version Architecture Depends Recommends
# FreeType is loaded while the program runs, so dpkg-shlibdeps cannot see
# it: the package must name it itself.
if ! dpkg-deb -f "$package" Depends | grep -q 'libfreetype'; then
  echo "$package does not depend on FreeType" >&2
  exit 1
fi

# --- Installed into a scratch root, and run once -------------------------------
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# The scratch root has no packages, so its dependencies are those of the
# machine the program runs on: checked by the run below.
if ! dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$package" \
  >"$build/dpkg.log" 2>&1; then
  cat "$build/dpkg.log" >&2
  exit 1
fi
installed="$root/usr/bin/velor"
said="$("$installed" --version | tr -d '\r')"
[ "$said" = "velor $version" ] || {
  echo "the installed program says \"$said\", not velor $version" >&2
  exit 1
}
# A user whose settings name the example installation, who cannot write
# the program's directory (as for /usr/bin): the installed copy finds its
# settings in the user's settings directory and its font database in
# /usr/share/velor of its root (a font only VELOR.DAT names is marked *).
# Run as root, the program runs as user 65534, as root may write anywhere.
mkdir -p "$scratch/home/.config/velor"
printf 'geospath = %s\n' "$top/examples/GEOWORKS" >"$scratch/home/.config/velor/VELOR.INI"
chmod 555 "$root/usr/bin"
chmod 755 "$scratch"
user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$scratch/home"
  user=(setpriv --reuid 65534 --regid 65534 --clear-groups)
fi
report="$(cd examples/DOCUMENT && env -u XDG_CONFIG_HOME HOME="$scratch/home" \
  "${user[@]}" "$installed" /S /L --summary </dev/null)"
if [ -e "$root/usr/bin/VELOR.INI" ]; then
  echo "the installed program wrote a settings file beside itself" >&2
  exit 1
fi
if ! grep -q '\*Times Roman' <<<"$report" || ! grep -q 'LETTER\.000' <<<"$report"; then
  echo "the installed program's report over examples/ is not the expected one:" >&2
  echo "$report" >&2
  exit 1
fi
echo "the installed program reported $(grep -c '\.000' <<<"$report") documents"
echo "$package"
