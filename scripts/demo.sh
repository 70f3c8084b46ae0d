#!/usr/bin/env bash
# Builds velor and runs it over the example documents in examples/: a
# program directory build/demo holds the program, its font database and a
# settings file that names examples/GEOWORKS as the GeoWorks directory; the
# report ends with the summary of the fonts that are not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-tools.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velor
top="$(pwd)"
mkdir -p build/demo
cp build/velor build/VELOR.DAT build/demo/
printf 'geospath = %s\r\n' "$top/examples/GEOWORKS" > build/demo/VELOR.INI
cd examples/DOCUMENT
"$top/build/demo/velor" /S /K /L --summary </dev/null
