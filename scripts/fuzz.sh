#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every target for
# a bounded time (in parallel, about as many at once as there are processors),
# each from the starting inputs velor_fuzz_starts writes and with a fixed random
# number. Before that, each target runs once over the inputs kept in
# tests/fuzz/regressions/<target>/ (inputs that once made it fail). A crash,
# a sanitizer report, a failed check or a hanging input ends the script with
# status 1; the input that caused it is kept in build-fuzz/artifacts/<target>/
# and the target's log is shown.
#   scripts/fuzz.sh [seconds per target]   (default 20; dos_view_fuzz 120)
# Replay a kept input with: build-fuzz/<target> build-fuzz/artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds_given="${1:-}"
build=build-fuzz

bash scripts/ensure-tools.sh

# libFuzzer comes with clang's runtime libraries, which not every clang
# installation has.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cc"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cc" -o "$probe/probe" 2>/dev/null; then
  major="$(clang++ -dumpversion | cut -d. -f1)"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: libclang-rt-$major-dev" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "libclang-rt-$major-dev" >/dev/null
fi

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOR_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velor_fuzzers

rm -rf "$build/starts" "$build/corpus" "$build/artifacts" "$build/logs" "$build/tmp"
mkdir -p "$build/logs"
"$build/velor_fuzz_starts" "$build/starts"
# The font database the program ships with is a starting input of its loader.
cp data/VELOR.DAT "$build/starts/font_database_fuzz/velor-dat"
# The TrueType files of the tests are starting inputs of the TrueType reader.
cp tests/data/fonts/*.ttf "$build/starts/truetype_fuzz/"

# Inputs large enough to pass the 256 blocks the document scan reads in one
# piece, the 500 entries of the installed-font table and the 64 KB of a font
# cache heap, TrueType files of some tables, for the text files lines of
# several hundred kilobytes, and for the structure reader documents of
# several heaps of 64 KB, where work that grows faster than the bytes shows.
max_len() {
  case "$1" in
    document_fuzz | run_fuzz | posix_run_fuzz | font_cache_fuzz | fat_fuzz) echo 70000 ;;
    archive_fuzz) echo 20000 ;;
    font_buffer_fuzz) echo 20000 ;;
    truetype_fuzz) echo 8192 ;;
    font_database_fuzz | settings_fuzz | geos_ini_fuzz | structure_fuzz) echo 600000 ;;
    key_input_fuzz) echo 1500 ;;
    *) echo 4096 ;;
  esac
}

# How long each target runs. The DOS view target needs longer: a name that
# hides another entry takes it up to about a minute to find from its
# starting inputs (measured on the code before that was mended).
run_seconds() {
  if [ -n "$seconds_given" ]; then
    echo "$seconds_given"
    return
  fi
  case "$1" in
    dos_view_fuzz) echo 120 ;;
    *) echo 20 ;;
  esac
}

targets=()
for source in tests/fuzz/*_fuzz.cc; do
  target="$(basename "$source" .cc)"
  # The archive target is built only where libarchive was found.
  if [ ! -x "$build/$target" ]; then
    echo "$target: not built here (no libarchive), left out" >&2
    continue
  fi
  targets+=("$target")
done

# Runs one target and leaves its exit status in logs/<target>.status.
run_target() {
  local target="$1" status=0
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/tmp/$target"
  # The kept inputs first, each run once: a fault mended once stays mended.
  local kept="tests/fuzz/regressions/$target"
  if [ -d "$kept" ] && ls "$kept"/* >/dev/null 2>&1; then
    if ! TMPDIR="$PWD/$build/tmp/$target" "$build/$target" -runs=1 "$kept"/* \
      >"$build/logs/$target.log" 2>&1; then
      echo 1 >"$build/logs/$target.status"
      return
    fi
  fi
  # Each target keeps its temporary files in a directory of its own.
  TMPDIR="$PWD/$build/tmp/$target" "$build/$target" \
    -max_total_time="$(run_seconds "$target")" -seed=1 -rss_limit_mb=2048 -timeout=10 \
    -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" \
    "$build/corpus/$target" "$build/starts/$target" >"$build/logs/$target.log" 2>&1 ||
    status=$?
  echo "$status" >"$build/logs/$target.status"
}

# A few targets more than processors run at once rather than in a round of
# their own.
limit=$(($(nproc) + $(nproc) / 4))
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$limit" ]; do wait -n || true; done
  run_target "$target" &
done
wait

failed=0
printf '%-20s %8s %12s  %s\n' target seconds runs result
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  status="$(cat "$build/logs/$target.status" 2>/dev/null || echo missing)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)"
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (status $status)"
    failed=1
  fi
  printf '%-20s %8s %12s  %s\n' "$target" "${took:-?}" "${runs:-?}" "$result"
done

if [ "$failed" -ne 0 ]; then
  for target in "${targets[@]}"; do
    if ls "$build/artifacts/$target/"* >/dev/null 2>&1; then
      echo "--- $target: kept input(s):" >&2
      ls "$build/artifacts/$target/" >&2
    fi
    if grep -qE 'ERROR|check failed|runtime error|deadly signal|timeout' "$build/logs/$target.log"; then
      echo "--- $target log (end):" >&2
      tail -n 60 "$build/logs/$target.log" >&2
    fi
  done
  exit 1
fi
