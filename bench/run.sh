#!/usr/bin/env bash
# Measures velor against its floors, side by side in one run, and prints the
# ratios:
#   - the font scan of both record kinds against memchr over the same 64 MiB
#     buffer, for every buffer of scan_bench (random, zeros, every pattern
#     byte frequent, records almost matching), median of 5 repetitions, each
#     scan against a memchr run just before it (the memchr column is the
#     scan's time over that ratio);
#   - whole runs of `velor /S /K` (output to /dev/null) over two generated
#     trees, warm cache, against the one-process reading floor (every file
#     read in 64 KiB pieces into one buffer): medians of 5 pairs, taken in
#     turns, and the peak memory (maximum resident set size) of velor.
#     The trees: small realistic documents (1 to 8 KiB, both versions, with
#     long host names) and the adversarial one (10,000 documents of 64 KiB
#     whose filler bytes are those of the GWE v2 record, 0x19 at one in 11).
# Goals: the scan within 1.5 times memchr; a whole run within 1.3 times the
# reading floor; peak memory under 8 MiB.
#
#   bench/run.sh [directory]
#
# The trees are written, one at a time, into a new directory below
# `directory` (default /tmp) and removed afterwards. Environment: RUNS
# (default 5), SMALL (documents of the small tree, default 5000),
# ADVERSARIAL (documents of the adversarial tree, default 10000), BUILD
# (build directory, default build-bench), KEEP=1 keeps the trees.
set -euo pipefail
export LC_ALL=C
parent="${1:-/tmp}"
mkdir -p "$parent"
parent="$(cd "$parent" && pwd)"
cd "$(dirname "$0")/.."
top="$(pwd)"
runs="${RUNS:-5}"
small="${SMALL:-5000}"
adversarial="${ADVERSARIAL:-10000}"

bash scripts/ensure-tools.sh
build="$top/${BUILD:-build-bench}"
echo "== building Release into $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELOR_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velor scan_bench velor_make_tree velor_read_floor \
  >/dev/null

# --- The font scan against memchr ------------------------------------------
echo "== font scan against memchr over the same 64 MiB buffer (median of 5)"
scan_json="$(mktemp)"
"$build/scan_bench" --benchmark_filter='BM_Scan/' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$scan_json" \
  --benchmark_out_format=json >/dev/null 2>&1
# name, median ms and median per_memchr of each scan benchmark. Each scan times memchr over the same bytes just before every
# repetition, so its ratio holds where the machine's speed changes from one
# benchmark to the next.
medians="$(awk '
  function flush() { if (name != "") print name, v, (r == "" ? 0 : r); name = "" }
  /"name":/ { flush(); n = $2; gsub(/[",]/, "", n); v = ""; r = ""
    if (n ~ /_median$/) { name = n; sub(/_median$/, "", name) } }
  /"real_time":/ { v = $2; gsub(/,/, "", v) }
  /"per_memchr":/ { r = $2; gsub(/,/, "", r) }
  END { flush() }' "$scan_json")"
rm -f "$scan_json"
contents=(random zeros frequent near-v1 near-v2)
widths=(best plain 16 32 64)
printf '%-10s %4s %6s %10s %10s %13s\n' buffer kind width "scan ms" "memchr ms" "scan/memchr"
awk -v names="${contents[*]}" -v ws="${widths[*]}" '
  BEGIN { split(names, content, " "); split(ws, width, " ") }
  $1 ~ /^BM_Scan\// { scans[++n] = $0 }
  END {
    for (i = 1; i <= n; i++) {
      split(scans[i], f, " "); split(f[1], p, "[:/]")
      c = p[3]; k = p[5]; w = p[7]
      if (f[3] <= 0) continue
      printf "%-10s %4s %6s %10.2f %10.2f %13.2f\n", content[c + 1], k, width[w + 1], f[2],
        f[2] / f[3], f[3]
    }
  }' <<<"$medians"

# --- Whole runs -------------------------------------------------------------
need_kib=$((adversarial * 64 * 5 / 4 + small * 6 + 65536))
free_kib="$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')"
if ((free_kib < need_kib)); then
  echo "bench/run.sh: $parent has $((free_kib / 1024)) MiB free, the trees need about" \
    "$((need_kib / 1024)) MiB" >&2
  exit 1
fi
work="$(mktemp -d "$parent/velor-bench.XXXXXX")"
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

# Without a controlling terminal velor shows its progress lines on standard
# error, not on the terminal this script runs in.
detach=()
command -v setsid >/dev/null 2>&1 && detach=(setsid -w)
run_velor() { "${detach[@]}" "$prog/velor" /S /K </dev/null >/dev/null 2>&1; }
run_read() { "$build/velor_read_floor" . >/dev/null; }
# Microseconds one call of "$@" takes.
elapsed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rows=()
for spec in "small $small 100" "adversarial $adversarial 500"; do
  read -r kind n directories <<<"$spec"
  tree="$work/$kind"
  echo "== $kind tree: $n documents in $directories directories: generating"
  made="$("$build/velor_make_tree" "$tree" "$n" "$directories" "$kind")"
  read -r reported bytes <<<"$made"
  prog="$tree/PROGRAM"
  mkdir -p "$prog"
  cp "$build/velor" "$top/data/VELOR.DAT" "$prog/"
  printf 'geospath = %s\r\n' "$tree/GEOWORKS" >"$prog/VELOR.INI"
  cd "$tree/DOCS"

  # A run that reports every document, or the figures mean nothing.
  shown="$("${detach[@]}" "$prog/velor" /S /K </dev/null 2>/dev/null | grep -c 'GWEv' || true)"
  if [ "$shown" != "$reported" ]; then
    echo "bench/run.sh: velor reported $shown of the $reported documents" >&2
    exit 1
  fi
  run_read
  run_velor

  echo "   measuring: $runs pairs, in turns"
  velor_us=() read_us=()
  for ((r = 0; r < runs; r++)); do
    velor_us+=("$(elapsed run_velor)")
    read_us+=("$(elapsed run_read)")
  done
  peak_file="$(mktemp)"
  /usr/bin/time -f '%M' -o "$peak_file" "${detach[@]}" "$prog/velor" /S /K </dev/null \
    >/dev/null 2>&1
  peak_kib="$(tail -n 1 "$peak_file")"
  rm -f "$peak_file"
  cd "$top"
  [ "${KEEP:-0}" = 1 ] || rm -rf "$tree"
  rows+=("$(awk -v kind="$kind" -v n="$n" -v bytes="$bytes" -v v="$(median "${velor_us[@]}")" \
    -v rd="$(median "${read_us[@]}")" -v kib="$peak_kib" 'BEGIN {
      printf "%-12s %9d %7.0f %10.1f %10.1f %11.2f %9.1f\n", kind, n, bytes / 1048576,
        v / 1000, rd / 1000, v / rd, kib / 1024 }')")
done

echo
echo "== whole runs of velor /S /K (warm cache, medians of $runs pairs; times in ms)"
printf '%-12s %9s %7s %10s %10s %11s %9s\n' tree documents MiB velor floor velor/floor \
  "peak MiB"
printf '%s\n' "${rows[@]}"
