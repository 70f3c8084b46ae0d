#!/usr/bin/env bash
# Measures velor against its floors, side by side in one run, and prints the
# ratios:
#   - the font scan of both record kinds against memchr over the same 64 MiB
#     buffer, for every buffer of scan_bench (random, zeros, every pattern
#     byte frequent, records almost matching), median of 5 repetitions, each
#     scan against a memchr run just before it (the memchr column is the
#     scan's time over that ratio);
#   - whole runs of `velor /S /K` (output to /dev/null) over three trees it
#     builds, warm cache, medians of RUNS rounds, each round running in turn
#     velor, the one-process reading floor (one thread reads every file in
#     64 KiB pieces into one buffer as the walk finds it), the parallel
#     reading floor (as many threads as velor may use, the walk handing the
#     paths to the readers through a queue: velor_read_floor --threads auto)
#     and ripgrep matching both record layouts in every byte
#     (`rg -U -c -a --no-ignore --hidden`, its own choice of threads). For
#     each tree: the ratios of velor to the three, the CPU time (user and
#     system) of velor on the processors the script may use over its CPU
#     time under `taskset -c 0` (medians of 3 runs each) beside the same
#     ratio of the floors (the parallel floor's CPU time over the
#     one-process floor's: what reading in parallel costs by itself on the
#     machine), and velor's peak memory (maximum resident set size, the
#     most of those runs).
#     The trees: small realistic documents (1 to 8 KiB, both versions, with
#     long host names), the adversarial one (10,000 documents of 64 KiB whose
#     filler bytes are those of the GWE v2 record, 0x19 at one in 11), and
#     the real-like one (version-2 VM documents the structure reader walks,
#     one file in six over 64 KiB holding about two thirds of the bytes,
#     among them copies of the two large real documents of ../shared/corpus,
#     four files per directory, directories six levels deep);
#   - the peak memory of velor over two trees whose size lies in their
#     number of files and directories: 100,000 tiny documents in one
#     directory, and 10,000 in a tree of directories six levels deep;
#   - containers: for 1,000 and 5,000 small documents (CONTAINERS), `velor
#     /S /K` over a ZIP of them (written by bsdtar, in the order it met the
#     files, so that the walk's sorted directories lie out of stored order)
#     against `bsdtar -xOf` of the same ZIP, and `velor /S /K` over a FAT16
#     image of them (mkfs.fat and mcopy) against `velor /S /K` over the same
#     files in a host directory, medians of RUNS rounds in turns, with
#     velor's peak memory over each. Only the containers, as for the
#     figures of docs/design.md:
#       TREES=0 SCAN=0 RUNS=7 CONTAINERS="1000 5000 20000" bench/run.sh
# Goals: the scan within 1.5 times memchr; a whole run within 1.5 times the
# parallel reading floor and faster than ripgrep on every tree; a run's CPU
# time at most 1.3 times its CPU time on one processor; peak memory under
# 8 MiB on every tree, flat in the number of documents and directories; a
# walk through a ZIP within 1.3 times bsdtar -xOf, through a FAT image
# within 1.5 times the host walk, peak memory flat in the entries.
#
#   bench/run.sh [directory]
#
# The trees are written, one at a time, into a new directory below
# `directory` (default /tmp) and removed afterwards. Environment: RUNS
# (default 5), SMALL (documents of the small tree, default 5000),
# ADVERSARIAL (documents of the adversarial tree, default 10000), REALLIKE
# (documents of the real-like tree, default 9600), FLAT (documents in one
# directory, default 100000), DEEP (documents of the deep tree, default
# 10000), CONTAINERS (documents of the container trees, default
# "1000 5000"; CONTAINERS=0 leaves the containers out), BUILD (build
# directory, default build-bench), KEEP=1 keeps the trees, SCAN=0 leaves
# out the scan against memchr, TREES=0 leaves out the whole runs over the
# three trees and the peak memory over many files (with SCAN=0, only the
# containers are measured), REAL_TREE (a directory of real documents measured like the
# generated trees, read in place; REAL_GEOS names the GeoWorks directory
# of its installation, default GEOWORKS beside REAL_TREE).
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
reallike="${REALLIKE:-9600}"
flat="${FLAT:-100000}"
deep="${DEEP:-10000}"

bash scripts/ensure-tools.sh
build="$top/${BUILD:-build-bench}"
echo "== building Release into $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELOR_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velor scan_bench velor_make_tree velor_read_floor velor_usage \
  >/dev/null

# --- The font scan against memchr ------------------------------------------
if [ "${SCAN:-1}" = 1 ]; then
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
fi

# --- Whole runs -------------------------------------------------------------
corpus="$top/../shared/corpus"
corpus_arg=()
if [ -r "$corpus/fonts_an.000" ] && [ -r "$corpus/BORDERS_.000" ]; then
  corpus_arg=("$(cd "$corpus" && pwd)")
else
  echo "== ../shared/corpus is absent: the real-like tree holds no real documents"
fi

# ripgrep, the general tool: installed from the machine's package sources
# when missing and possible, left out otherwise.
if ! command -v rg >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
  echo "== installing ripgrep" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ripgrep >/dev/null 2>&1 || true
fi
have_rg=0
if command -v rg >/dev/null 2>&1; then
  have_rg=1
else
  echo "== ripgrep is absent and could not be installed: no ripgrep column"
fi
# The fixed bytes of both record layouts, as the font scan tests them.
# GWE v1 (15 bytes): 0 is 0x00 or 0x01; 4, 5, 7, 8, 9, 12 and 14 are zero;
# 13 is a record type 0x0A, 0x0C or 0x18. GWE v2 (32 bytes): 0 is neither
# 0x00 nor 0x04; 1 to 4, 7, 9, 19, 20, 22, 23, 25, 26 and 29 to 31 are
# zero; 17 and 18 hold 0x64, 21 0x19, 24 0x0F, 28 0x59. -U searches each
# file as a whole, since a GWE v1 record may hold 0x0A.
any='[\x00-\xff]'
v1="[\x00\x01]$any{3}\x00\x00$any\x00\x00\x00$any{2}\x00[\x0a\x0c\x18]\x00"
v2="[^\x00\x04]\x00{4}$any{2}\x00$any\x00$any{7}\x64\x64\x00\x00\x19\x00\x00\x0f\x00\x00$any\x59\x00\x00\x00"
rg_pattern="(?s-u)$v1|$v2"

need_kib=$((adversarial * 64 * 5 / 4 + reallike * 64 + flat * 5 + 65536))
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
run_parallel() { "$build/velor_read_floor" --threads auto . >/dev/null; }
run_rg() { rg -U -c -a --no-ignore --hidden -e "$rg_pattern" . >/dev/null || true; }
# Microseconds one call of "$@" takes.
elapsed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "cpu_us peak_kib" of one run of velor, with "$@" before it (taskset).
velor_usage() { "$@" "$build/velor_usage" "$prog/velor" /S /K; }
# A program directory for velor with the installation at $1.
install_velor() {
  prog="$1/PROGRAM"
  mkdir -p "$prog"
  cp "$build/velor" "$top/data/VELOR.DAT" "$prog/"
  printf 'geospath = %s\r\n' "$2" >"$prog/VELOR.INI"
}
threads="$("$build/velor_read_floor" --threads auto "$top/bench" | awk '{ print $3 }')"

rows=()
# Measures velor and the floors in the current directory: $1 tree name, $2
# documents, $3 bytes, $4 files over 64 KiB, $5 their bytes.
measure() {
  # Both floors read every byte of the tree, or they are no floor.
  local one parallel
  one="$("$build/velor_read_floor" . | awk '{ print $1, $2 }')"
  parallel="$("$build/velor_read_floor" --threads auto . | awk '{ print $1, $2 }')"
  if [ "$one" != "$parallel" ] || [ "${one#* }" != "$3" ]; then
    echo "bench/run.sh: the floors read $one and $parallel (files, bytes), the tree holds" \
      "$3 bytes" >&2
    exit 1
  fi
  run_velor
  ((have_rg)) && run_rg
  echo "   measuring: $runs rounds, in turns"
  local velor_us=() read_us=() parallel_us=() rg_us=() r
  for ((r = 0; r < runs; r++)); do
    velor_us+=("$(elapsed run_velor)")
    read_us+=("$(elapsed run_read)")
    parallel_us+=("$(elapsed run_parallel)")
    if ((have_rg)); then rg_us+=("$(elapsed run_rg)"); else rg_us+=(0); fi
  done
  local cpu_n=() cpu_1=() floor_n=() floor_1=() peak=0 usage
  for ((r = 0; r < 3; r++)); do
    read -r cpu kib <<<"$(velor_usage)"
    cpu_n+=("$cpu")
    ((kib > peak)) && peak=$kib
    read -r cpu kib <<<"$(velor_usage taskset -c 0)"
    cpu_1+=("$cpu")
    ((kib > peak)) && peak=$kib
    # The floor's own: the parallel floor's CPU time over the one-process
    # floor's, what reading in parallel costs on this machine by itself.
    read -r cpu kib <<<"$("$build/velor_usage" "$build/velor_read_floor" --threads auto .)"
    floor_n+=("$cpu")
    read -r cpu kib <<<"$("$build/velor_usage" "$build/velor_read_floor" .)"
    floor_1+=("$cpu")
  done
  rows+=("$(awk -v kind="$1" -v n="$2" -v bytes="$3" -v large="$4" -v lbytes="$5" \
    -v v="$(median "${velor_us[@]}")" -v rd="$(median "${read_us[@]}")" \
    -v par="$(median "${parallel_us[@]}")" -v rg="$(median "${rg_us[@]}")" \
    -v cn="$(median "${cpu_n[@]}")" -v c1="$(median "${cpu_1[@]}")" -v kib="$peak" \
    -v fn="$(median "${floor_n[@]}")" -v f1="$(median "${floor_1[@]}")" 'BEGIN {
      printf "%-12s %6d %5.0f %5d %5.0f %8.1f %8.1f %8.1f %8s %6.2f %6.2f %6s %7.1f %7.1f %5.2f %5.2f %6.1f\n",
        kind, n, bytes / 1048576, large, lbytes / 1048576, v / 1000, rd / 1000, par / 1000,
        (rg > 0 ? sprintf("%.1f", rg / 1000) : "-"), v / rd, v / par,
        (rg > 0 ? sprintf("%.2f", v / rg) : "-"), cn / 1000, c1 / 1000, (c1 > 0 ? cn / c1 : 0),
        (f1 > 0 ? fn / f1 : 0), kib / 1024 }')")
}

trees="${TREES:-1}"
tree_specs=()
[ "$trees" = 1 ] && tree_specs=("small $small 100" "adversarial $adversarial 500" "reallike $reallike 0")
for spec in "${tree_specs[@]}"; do
  read -r kind n directories <<<"$spec"
  tree="$work/$kind"
  echo "== $kind tree: $n documents: generating"
  made="$("$build/velor_make_tree" "$tree" "$n" "$directories" "$kind" "${corpus_arg[@]}")"
  read -r reported bytes large large_bytes <<<"$made"
  install_velor "$tree" "$tree/GEOWORKS"
  cd "$tree/DOCS"
  # A run that reports every document, or the figures mean nothing.
  shown="$("${detach[@]}" "$prog/velor" /S /K </dev/null 2>/dev/null | grep -c 'GWEv' || true)"
  if [ "$shown" != "$reported" ]; then
    echo "bench/run.sh: velor reported $shown of the $reported documents" >&2
    exit 1
  fi
  measure "$kind" "$n" "$bytes" "$large" "$large_bytes"
  cd "$top"
  [ "${KEEP:-0}" = 1 ] || rm -rf "$tree"
done

if [ -n "${REAL_TREE:-}" ]; then
  real="$(cd "$REAL_TREE" && pwd)"
  geos="${REAL_GEOS:-$(dirname "$real")/GEOWORKS}"
  echo "== real documents in $real (installation $geos)"
  install_velor "$work/real" "$geos"
  cd "$real"
  read -r files bytes large large_bytes <<<"$(find . -type f -printf '%s\n' | awk '
    { n++; b += $1; if ($1 > 65536) { l++; lb += $1 } } END { print n, b + 0, l + 0, lb + 0 }')"
  shown="$("${detach[@]}" "$prog/velor" /S /K </dev/null 2>/dev/null | grep -c 'GWEv' || true)"
  echo "   velor reports $shown documents of $files files"
  measure real "$files" "$bytes" "$large" "$large_bytes"
  cd "$top"
fi

if [ "$trees" = 1 ] || [ -n "${REAL_TREE:-}" ]; then
echo
echo "== whole runs of velor /S /K (warm cache, medians of $runs rounds; times in ms;"
echo "   parallel floor: $threads threads; CPU N/1: CPU time on the processors this"
echo "   script may use over CPU time under taskset -c 0, medians of 3 runs each;"
echo "   floor N/1: the parallel floor's CPU time over the one-process floor's)"
printf '%-12s %6s %5s %5s %5s %8s %8s %8s %8s %6s %6s %6s %7s %7s %5s %5s %6s\n' tree files \
  MiB ">64K" MiB velor floor1 floorN rg v/1 v/N v/rg "CPU N" "CPU 1" CPU floor peak
printf '%-12s %6s %5s %5s %5s %8s %8s %8s %8s %6s %6s %6s %7s %7s %5s %5s %6s\n' "" "" "" \
  files ">64K" "" "" "" "" "" "" "" "" "" "N/1" "N/1" "MiB"
printf '%s\n' "${rows[@]}"
fi

# --- Memory over many files and directories ---------------------------------
if [ "$trees" = 1 ]; then
echo
echo "== peak memory over many documents and directories"
printf '%-32s %9s %11s %8s %9s\n' tree documents directories velor "peak MiB"
for spec in "tiny $flat 1 one-directory" "deep $deep 0 six-levels"; do
  read -r kind n directories label <<<"$spec"
  tree="$work/$kind"
  made="$("$build/velor_make_tree" "$tree" "$n" "$directories" "$kind")"
  read -r reported bytes large large_bytes <<<"$made"
  install_velor "$tree" "$tree/GEOWORKS"
  cd "$tree/DOCS"
  dirs="$(find . -mindepth 1 -type d | wc -l)"
  shown="$("${detach[@]}" "$prog/velor" /S /K </dev/null 2>/dev/null | grep -c 'GWEv' || true)"
  if [ "$shown" != "$reported" ]; then
    echo "bench/run.sh: velor reported $shown of the $reported documents" >&2
    exit 1
  fi
  wall="$(elapsed run_velor)"
  read -r cpu kib <<<"$(velor_usage)"
  cd "$top"
  [ "${KEEP:-0}" = 1 ] || rm -rf "$tree"
  awk -v label="$label" -v n="$n" -v d="$dirs" -v w="$wall" -v kib="$kib" 'BEGIN {
    printf "%-32s %9d %11d %6.0fms %9.1f\n", label, n, d, w / 1000, kib / 1024 }'
done
fi

# --- Containers ---------------------------------------------------------------
containers="${CONTAINERS:-1000 5000}"
if [ "$containers" != 0 ]; then
  # bsdtar (libarchive-tools), mkfs.fat (dosfstools) and mcopy (mtools): from
  # the machine's package sources when missing.
  missing=()
  command -v bsdtar >/dev/null 2>&1 || missing+=(libarchive-tools)
  command -v mkfs.fat >/dev/null 2>&1 || missing+=(dosfstools)
  command -v mcopy >/dev/null 2>&1 || missing+=(mtools)
  if ((${#missing[@]})) && command -v apt-get >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
    echo "== installing ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 || true
  fi
  if ! command -v bsdtar >/dev/null 2>&1 || ! command -v mkfs.fat >/dev/null 2>&1 ||
    ! command -v mcopy >/dev/null 2>&1; then
    echo "== bsdtar, mkfs.fat or mcopy is absent and could not be installed: no containers"
    containers=""
  fi
fi
if [ -n "$containers" ] && [ "$containers" != 0 ]; then
  run_velor_on() { "${detach[@]}" "$prog/velor" "$1" /S /K </dev/null >/dev/null 2>&1; }
  run_bsdtar() { bsdtar -xOf "$1" >/dev/null; }
  crows=()
  for n in $containers; do
    tree="$work/container-$n"
    echo "== containers of $n small documents: generating"
    made="$("$build/velor_make_tree" "$tree" "$n" 20 small)"
    read -r reported bytes large large_bytes <<<"$made"
    install_velor "$tree" "$tree/GEOWORKS"
    zip="$tree/docs.zip"
    image="$tree/docs.img"
    (cd "$tree/DOCS" && bsdtar -a -cf "$zip" -- *)
    files="$(find "$tree/DOCS" -type f | wc -l)"
    dirs="$(find "$tree/DOCS" -mindepth 1 -type d | wc -l)"
    # Room for the files in clusters of 2 KiB, their directories and the FATs.
    kib=$((bytes / 1024 * 3 / 2 + files * 2 + dirs * 8 + 4096))
    mkfs.fat -F 16 -C "$image" "$kib" >/dev/null
    (cd "$tree/DOCS" && mcopy -s -Q -i "$image" -- * ::/)
    cd "$tree/DOCS"
    for source in "$zip" "$image" .; do
      shown="$("${detach[@]}" "$prog/velor" "$source" /S /K </dev/null 2>/dev/null |
        grep -c 'GWEv' || true)"
      if [ "$shown" != "$reported" ]; then
        echo "bench/run.sh: velor reported $shown of the $reported documents in $source" >&2
        exit 1
      fi
    done
    run_velor_on "$zip"
    run_bsdtar "$zip"
    run_velor_on "$image"
    run_velor_on .
    echo "   measuring: $runs rounds, in turns"
    zip_us=() tar_us=() image_us=() host_us=()
    for ((r = 0; r < runs; r++)); do
      zip_us+=("$(elapsed run_velor_on "$zip")")
      tar_us+=("$(elapsed run_bsdtar "$zip")")
      image_us+=("$(elapsed run_velor_on "$image")")
      host_us+=("$(elapsed run_velor_on .)")
    done
    peaks=()
    for source in "$zip" "$image" .; do
      peak=0
      for ((r = 0; r < 3; r++)); do
        read -r cpu kib <<<"$("$build/velor_usage" "$prog/velor" "$source" /S /K)"
        ((kib > peak)) && peak=$kib
      done
      peaks+=("$peak")
    done
    cd "$top"
    crows+=("$(awk -v n="$n" -v bytes="$bytes" -v z="$(median "${zip_us[@]}")" \
      -v t="$(median "${tar_us[@]}")" -v i="$(median "${image_us[@]}")" \
      -v h="$(median "${host_us[@]}")" -v pz="${peaks[0]}" -v pi="${peaks[1]}" \
      -v ph="${peaks[2]}" 'BEGIN {
        printf "%6d %5.1f %8.1f %8.1f %6.2f %8.1f %8.1f %6.2f %7.1f %7.1f %7.1f\n",
          n, bytes / 1048576, z / 1000, t / 1000, z / t, i / 1000, h / 1000, i / h,
          pz / 1024, pi / 1024, ph / 1024 }')")
    [ "${KEEP:-0}" = 1 ] || rm -rf "$tree"
  done
  echo
  echo "== velor /S /K through containers (warm cache, medians of $runs rounds; times in ms;"
  echo "   zip/tar: velor over the ZIP over bsdtar -xOf of it; img/host: velor over the FAT16"
  echo "   image over velor over the same files in a host directory; peak memory in MiB)"
  printf '%6s %5s %8s %8s %6s %8s %8s %6s %7s %7s %7s\n' files MiB zip bsdtar zip/tar \
    image host img/hst "pk zip" "pk img" "pk host"
  printf '%s\n' "${crows[@]}"
fi
