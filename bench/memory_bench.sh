#!/usr/bin/env bash
# Peak memory against file size: `lumbrel calc` (read the sheet, compute it, write it back) on
# the layouts of bench/memory_layouts.py, the ones that make a reader spend the most memory for
# the bytes it reads. For each: the file, its unpacked size (all parts), the peak resident
# memory of the whole process (GNU time), their ratio, the wall time and the exit status.
#
#   bench/memory_bench.sh [BUILD_DIR] [LAYOUT ...]   (default build-release/, configured Release
#                                                     if it has no lumbrel yet)
#
# The files are generated once into $LUMBREL_BENCH_DIR (default /tmp/lumbrel-memory-bench);
# LUMBREL_CALC_ARGS adds options to every run (`--threads 1`: the sheet read and written on
# one thread, without the pieces and buffers of the others).
# The ratio is the peak above that of the same command on a one-cell file (about 9 MiB, the
# program and its libraries) to the unpacked size.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-release}
shift || true

if [ ! -x "$build/cli/lumbrel" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMBREL_BENCH=OFF >/dev/null
  cmake --build "$build" --target lumbrel -j8 >/dev/null
fi
case $build in
  /*) lumbrel=$build/cli/lumbrel ;;
  *) lumbrel=$root/$build/cli/lumbrel ;;
esac

work=${LUMBREL_BENCH_DIR:-/tmp/lumbrel-memory-bench}
mkdir -p "$work/out"
layouts=("$@")
if [ ${#layouts[@]} -eq 0 ]; then
  layouts=(scattered diagonal wide-row-csv wide-rows every-column array-block distinct-formulas
           distinct-texts survey-column)
fi
for layout in "${layouts[@]}"; do
  if [ ! -f "$work/$layout.xlsx" ] && [ ! -f "$work/$layout.csv" ]; then
    bench/memory_layouts.py "$work" "$layout"
  fi
done

peak_of() {  # the peak resident KiB of the last run
  awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt"
}
printf '1\r\n' >"$work/one-cell.csv"
# shellcheck disable=SC2086
/usr/bin/time -v -o "$work/time.txt" "$lumbrel" calc "$work/one-cell.csv" -o "$work/out/one-cell.csv" ${LUMBREL_CALC_ARGS:-}
idle_kib=$(peak_of)
awk -v i="$idle_kib" 'BEGIN { printf "a one-cell file: %.1f MiB\n", i / 1024 }'

printf '%-18s %10s %11s %9s %7s %8s %s\n' layout file unpacked "peak MiB" ratio "wall s" exit
for layout in "${layouts[@]}"; do
  input=$work/$layout.xlsx
  [ -f "$input" ] || input=$work/$layout.csv
  bytes=$(stat -c %s "$input")
  case $input in
    *.xlsx) unpacked=$(unzip -l "$input" | tail -1 | awk '{print $1}') ;;
    *) unpacked=$bytes ;;
  esac
  set +e
  # shellcheck disable=SC2086  # the options are words
  /usr/bin/time -v -o "$work/time.txt" "$lumbrel" calc "$input" -o "$work/out/$(basename "$input")" \
    ${LUMBREL_CALC_ARGS:-} >/dev/null 2>"$work/stderr.txt"
  status=$?
  set -e
  peak_kib=$(peak_of)
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  awk -v l="$layout" -v b="$bytes" -v u="$unpacked" -v p="$peak_kib" -v i="$idle_kib" -v w="$wall" -v s="$status" 'BEGIN {
    printf "%-18s %10d %11d %9.1f %7.1f %8.2f %d\n", l, b, u, p / 1024, (p - i) * 1024 / u, w, s }'
  if [ "$status" -ne 0 ]; then sed 's/^/    /' "$work/stderr.txt"; fi
done
