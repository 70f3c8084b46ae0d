#!/usr/bin/env bash
# Builds velor and runs it over the example documents.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-tools.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velor
cd examples
../build/velor /S </dev/null
