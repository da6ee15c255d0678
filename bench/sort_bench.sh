#!/usr/bin/env bash
# `lumbrel sort` end to end (read, sort, write) on a raw list that the separators bring close
# to the sheet's limit: 950,000 raw rows, 10 points per section, 1,044,999 rows once sorted.
# Beside it the floor of the same file: unpacking its parts and packing them again.
#
#   bench/sort_bench.sh [BUILD_DIR]     (default build/, a Release build of the lumbrel target)
#
# The raw list is generated once into $LUMBREL_BENCH_DIR (default /tmp/lumbrel-sort-bench).
#
# It prints the ratio of the two and sets no target: the targets of the sort and the draw, with
# their floors measured in the same run, are what bench/xlsx_bench.py prints.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${LUMBREL_BENCH_DIR:-/tmp/lumbrel-sort-bench}"
lumbrel="$build/cli/lumbrel"
[ -x "$lumbrel" ] || { echo "sort_bench: no $lumbrel; build the lumbrel target (Release) first" >&2; exit 2; }
mkdir -p "$work"
raw="$work/raw.xlsx"
if [ ! -f "$raw" ]; then
  "$root/scripts/gen-survey" --sections 95000 --points 10 --spacing 10 "$raw"
fi

measure() {  # label, command...: prints wall seconds and peak resident memory
  local label="$1"; shift
  /usr/bin/time -f "$label: %e s wall, %M KiB peak" "$@" 2>&1 >/dev/null | tail -n 1
}

rm -rf "$work/floor" "$work/floor.xlsx" "$work/sorted.xlsx"
start=$(date +%s.%N)
measure "floor, unzip" unzip -q "$raw" -d "$work/floor"
(cd "$work/floor" && measure "floor, zip -r" zip -qr ../floor.xlsx .)
end=$(date +%s.%N)
start_sort=$(date +%s.%N)
measure "lumbrel sort" "$lumbrel" sort "$raw" -o "$work/sorted.xlsx"
end_sort=$(date +%s.%N)
awk -v f="$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')" -v s="$(awk -v a="$start_sort" -v b="$end_sort" 'BEGIN{print b-a}')" \
  'BEGIN{printf "floor %.2f s, sort %.2f s: %.2f x the floor (the targets: bench/xlsx_bench.py)\n", f, s, s/f}'
