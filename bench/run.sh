#!/usr/bin/env bash
# Measures velor against its floors, side by side in one run, and prints the
# ratios:
#   - the font scan of both record kinds against memchr over the same 64 MiB
#     buffer (scan_bench, median of 5 repetitions);
#   - whole runs of `velor /S` (output to /dev/null) over generated trees of
#     500 directories and 2,000, 5,000 and 20,000 documents (about 1 GiB at
#     20,000), warm cache, against cat of the same files (the reading
#     floor), find over the same tree (the walking floor) and a reader that
#     reads every file through one 64 KiB buffer (the least reading there
#     is); best of 5 runs each, taken in turns; and the peak memory (maximum
#     resident set size) of the velor run.
# Goals: the whole run within 1.5 times the cat time; peak memory under
# 16 MiB and not growing with the number of documents.
#
#   bench/run.sh [directory]
#
# The trees are written, one at a time, into a new directory below
# `directory` (default /tmp) and removed afterwards. Environment: RUNS
# (default 5), SIZES (default "2000 5000 20000"), DIRECTORIES (default 500;
# at most 512, the directories one run collects), KEEP=1 keeps the trees.
set -euo pipefail
export LC_ALL=C
parent="${1:-/tmp}"
mkdir -p "$parent"
parent="$(cd "$parent" && pwd)"
cd "$(dirname "$0")/.."
top="$(pwd)"
runs="${RUNS:-5}"
sizes="${SIZES:-2000 5000 20000}"
directories="${DIRECTORIES:-500}"
if ((directories < 1 || directories > 512)); then
  echo "bench/run.sh: DIRECTORIES must lie between 1 and 512" >&2
  exit 2
fi

bash scripts/ensure-tools.sh
build="$top/build-bench"
echo "== building Release into build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELOR_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velor scan_bench velor_make_tree velor_read_floor \
  >/dev/null

# --- The font scan against memchr ------------------------------------------
echo "== font scan against memchr (64 MiB in memory, and a 64 MiB document file)"
scan_json="$(mktemp)"
"$build/scan_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$scan_json" --benchmark_out_format=json >/dev/null 2>&1
# The median real time of a benchmark, in milliseconds.
median() {
  awk -v want="$1_median" '
    /"name":/ { name = $2; gsub(/[",]/, "", name) }
    /"real_time":/ && name == want { value = $2; gsub(/,/, "", value); print value }' \
    "$scan_json"
}
memchr_ms="$(median BM_Memchr)"
if [ -z "$memchr_ms" ]; then
  echo "bench/run.sh: scan_bench gave no figures" >&2
  exit 1
fi
printf '%-22s %10s %9s %13s\n' benchmark "median ms" "GiB/s" "time/memchr"
for bench in BM_Memchr BM_ScanV1 BM_ScanV2 BM_ScanFontIdsFile/1 BM_ScanFontIdsFile/2; do
  awk -v name="$bench" -v ms="$(median "$bench")" -v floor="$memchr_ms" 'BEGIN {
    printf "%-22s %10.2f %9.2f %13.2f\n", name, ms, 0.0625 / (ms / 1000), ms / floor }'
done
echo "(BM_ScanV1/V2: the scan of one record kind in memory; BM_ScanFontIdsFile/1 and /2:"
echo " the same bytes as a document file, read through the platform and scanned)"
rm -f "$scan_json"

# --- Whole runs -------------------------------------------------------------
largest=0
for n in $sizes; do
  if ((n > largest)); then largest=$n; fi
done
# About 54 KiB a document, a quarter more for the file system, 64 MiB to spare.
need_kib=$((largest * 54 * 5 / 4 + 65536))
free_kib="$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')"
if ((free_kib < need_kib)); then
  echo "bench/run.sh: $parent has $((free_kib / 1024)) MiB free," \
    "the largest tree needs about $((need_kib / 1024)) MiB" >&2
  exit 1
fi
work="$(mktemp -d "$parent/velor-bench.XXXXXX")"
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

# Without a controlling terminal velor shows its progress lines on standard
# error, not on the terminal this script runs in.
detach=()
command -v setsid >/dev/null 2>&1 && detach=(setsid -w)
run_velor() { "${detach[@]}" "$prog/velor" /S </dev/null >/dev/null 2>&1; }
run_cat() { find . -type f -print0 | xargs -0 cat >/dev/null; }
run_find() { find . -type f >/dev/null; }
run_read() { "$build/velor_read_floor" . >/dev/null; }
# The smaller of two times; the second when the first is empty.
smaller() { if [ -n "$1" ] && (($1 < $2)); then echo "$1"; else echo "$2"; fi; }
# Microseconds one call of "$@" takes.
elapsed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

rows=()
first_ms="" first_kib="" first_n="" last_ms="" last_kib="" last_n="" last_cat_ratio=""
for n in $sizes; do
  tree="$work/t$n"
  echo "== $n documents in $directories directories: generating"
  made="$("$build/velor_make_tree" "$tree" "$n" "$directories")"
  read -r reported bytes <<<"$made"
  prog="$tree/PROGRAM"
  mkdir -p "$prog"
  cp "$build/velor" "$top/data/VELOR.DAT" "$prog/"
  printf 'geospath = %s\r\n' "$tree/GEOWORKS" >"$prog/VELOR.INI"
  cd "$tree/DOCS"

  # A run that reports every document, or the figures mean nothing.
  shown="$("${detach[@]}" "$prog/velor" /S </dev/null 2>/dev/null | grep -c 'GWEv' || true)"
  if [ "$shown" != "$reported" ]; then
    echo "bench/run.sh: velor reported $shown of the $reported documents" >&2
    exit 1
  fi
  # Warm the cache.
  run_cat
  run_find
  run_read
  run_velor

  echo "   measuring: best of $runs runs each, in turns"
  best_find="" best_cat="" best_read="" best_velor=""
  for ((r = 0; r < runs; r++)); do
    best_find="$(smaller "$best_find" "$(elapsed run_find)")"
    best_cat="$(smaller "$best_cat" "$(elapsed run_cat)")"
    best_read="$(smaller "$best_read" "$(elapsed run_read)")"
    best_velor="$(smaller "$best_velor" "$(elapsed run_velor)")"
  done
  peak_kib="n/a"
  if [ -x /usr/bin/time ]; then
    peak_file="$(mktemp)"
    /usr/bin/time -f '%M' -o "$peak_file" "${detach[@]}" "$prog/velor" /S </dev/null \
      >/dev/null 2>&1
    peak_kib="$(tail -n 1 "$peak_file")"
    rm -f "$peak_file"
  fi
  cd "$top"
  [ "${KEEP:-0}" = 1 ] || rm -rf "$tree"

  rows+=("$(awk -v n="$n" -v d="$directories" -v bytes="$bytes" -v f="$best_find" \
    -v c="$best_cat" -v rd="$best_read" -v v="$best_velor" -v kib="$peak_kib" 'BEGIN {
      peak = kib == "n/a" ? "n/a" : sprintf("%.1f", kib / 1024)
      printf "%9d %6d %7.0f %9.1f %9.1f %9.1f %9.1f %9.2f %10.2f %10.2f %9s\n",
        n, d, bytes / 1048576, f / 1000, c / 1000, rd / 1000, v / 1000,
        v / c, v / f, v / rd, peak }')")
  if [ -z "$first_n" ]; then
    first_n=$n first_ms=$best_velor first_kib=$peak_kib
  fi
  last_n=$n last_ms=$best_velor last_kib=$peak_kib
  last_cat_ratio="$(awk -v v="$best_velor" -v c="$best_cat" 'BEGIN { printf "%.2f", v / c }')"
done

echo
echo "== whole runs (warm cache, best of $runs; times in ms)"
printf '%9s %6s %7s %9s %9s %9s %9s %9s %10s %10s %9s\n' documents dirs MiB find cat read \
  velor velor/cat velor/find velor/read "peak MiB"
printf '%s\n' "${rows[@]}"
echo
awk -v n0="$first_n" -v n1="$last_n" -v t0="$first_ms" -v t1="$last_ms" -v m0="$first_kib" \
  -v m1="$last_kib" -v ratio="$last_cat_ratio" 'BEGIN {
    printf "growth %d -> %d documents (x%.1f): velor time x%.2f", n0, n1, n1 / n0, t1 / t0
    if (m0 != "n/a" && m1 != "n/a") {
      printf ", peak memory x%.2f (%+.1f MiB)\n", m1 / m0, (m1 - m0) / 1024
    } else {
      printf "\n"
    }
    printf "goal: whole run within 1.5 x cat at %d documents: %s (%.2f)\n", n1,
      ratio <= 1.5 ? "met" : "MISSED", ratio
    if (m1 != "n/a") {
      printf "goal: peak memory under 16 MiB: %s (%.1f MiB)\n",
        m1 < 16384 ? "met" : "MISSED", m1 / 1024
      printf "goal: peak memory not growing with the documents: %s (%+.1f MiB)\n",
        m1 - m0 < 512 ? "met" : "MISSED", (m1 - m0) / 1024
    }
  }'
