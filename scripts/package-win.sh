#!/usr/bin/env bash
# Builds the Windows release archive velor-<version>-win64.zip: velor.exe,
# VELOR.DAT, the users' README and LICENSE, cross-built with
# scripts/windows-ci.sh's toolchain (which it runs first, tests included). The archive lands in the
# build directory; its path is the last line of the output.
#   scripts/package-win.sh [build-dir]      (default build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
top="$(pwd)"
build="${1:-build-win}"
case "$build" in /*) ;; *) build="$top/$build" ;; esac
# The version the program reports.
version="$(grep -o 'velor [0-9][0-9.]*' src/driver/run.cc | head -n1 | cut -d' ' -f2)"
[ -n "$version" ] || version="0"
# The archive's README is the one for users (docs/README-windows.txt), not
# the developers' README.md; it must name the version and every long option
# README.md lists.
readme=docs/README-windows.txt
if ! head -n1 "$readme" | grep -q "^VELOR $version "; then
  echo "$readme does not begin with VELOR $version" >&2
  exit 1
fi
missing=""
for option in $(grep -o '^| `--[a-z0-9-]*' README.md | tr -d '|` '); do
  grep -q -- "$option" "$readme" || missing+=" $option"
done
if [ -n "$missing" ]; then
  echo "$readme does not describe:$missing" >&2
  exit 1
fi
bash scripts/windows-ci.sh "$build"
command -v zip >/dev/null 2>&1 || {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends zip \
    >/dev/null
}
stage="$build/package/velor-$version-win64"
rm -rf "$build/package" && mkdir -p "$stage"
cp "$build/velor/velor.exe" data/VELOR.DAT "$stage/"
# The release program without its debugging information; it must need no
# DLL beyond those of Windows itself.
x86_64-w64-mingw32-strip "$stage/velor.exe"
foreign="$(x86_64-w64-mingw32-objdump -p "$stage/velor.exe" | sed -n 's/^\s*DLL Name: //p' |
  grep -viE '^(kernel32|msvcrt|shell32|user32|advapi32)\.dll$' || true)"
if [ -n "$foreign" ]; then
  echo "velor.exe needs DLLs Windows does not have: $foreign" >&2
  exit 1
fi
# The texts in the Windows form, CR LF.
sed 's/$/\r/' "$readme" >"$stage/README.txt"
if [ -e LICENSE ]; then
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
else
  echo "warning: the repository has no LICENSE file; the archive holds none" >&2
fi
archive="$build/velor-$version-win64.zip"
rm -f "$archive"
(cd "$build/package" && zip -q -r -X "$archive" "velor-$version-win64")
echo "$archive"
