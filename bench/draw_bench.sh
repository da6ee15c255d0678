#!/usr/bin/env bash
# Times `lumbrel sort` and then `lumbrel draw` (with all three exports) on a generated survey
# list of about 950,000 raw rows, beside the file floor: unzipping the sorted workbook to a
# folder and zipping it back. Wall time and peak memory come from GNU time.
#
#   bench/draw_bench.sh [BUILD_DIR]     (default build/, configured Release if it has no lumbrel yet)
#
# The raw list is generated once into $LUMBREL_BENCH_DIR (default /tmp/lumbrel-draw-bench),
# where the sorted and drawn files stay for a look; LUMBREL_BENCH_SECTIONS=N changes the size
# (95000 sections by default).
#
# It prints the draw against that floor, with the peak memory of each command, and sets no
# target: the targets of the sort and the draw, each with the floor of its own files measured in
# the same run, are what bench/xlsx_bench.py prints.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
sections=${LUMBREL_BENCH_SECTIONS:-95000}  # 10 points each: about 950,000 raw rows

if [ ! -x "$build/cli/lumbrel" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMBREL_BENCH=OFF >/dev/null
  cmake --build "$build" --target lumbrel -j"$(nproc)" >/dev/null
fi
case $build in
  /*) lumbrel=$build/cli/lumbrel ;;
  *) lumbrel=$root/$build/cli/lumbrel ;;
esac

work=${LUMBREL_BENCH_DIR:-/tmp/lumbrel-draw-bench}/$sections
mkdir -p "$work"

# Runs a command under GNU time; prints "<label>: <wall> s, <peak> MiB".
measure() {
  local label=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$work/time.txt")
  printf '%-34s %8.2f s %7s MiB\n' "$label:" "$wall" "$peak"
  echo "$wall" >"$work/last-wall"
}

if [ ! -f "$work/raw.xlsx" ]; then
  echo "generating $sections cross-sections of 10 points into $work ..."
  scripts/gen-survey --sections "$sections" --points 10 --spacing 10 "$work/raw-part.xlsx" >/dev/null
  mv "$work/raw-part.xlsx" "$work/raw.xlsx"
fi
ls -l "$work/raw.xlsx" | awk '{printf "raw list: %.1f MB\n", $5 / 1e6}'

measure "lumbrel sort" "$lumbrel" sort "$work/raw.xlsx" -o "$work/sorted.xlsx"
ls -l "$work/sorted.xlsx" | awk '{printf "sorted list: %.1f MB\n", $5 / 1e6}'

# The floor: what it costs just to take the package apart and put it together again.
unzip_zip() {
  rm -rf "$work/unzipped" "$work/rezipped.xlsx"
  mkdir "$work/unzipped"
  (cd "$work/unzipped" && unzip -q "$work/sorted.xlsx" && zip -q -r "$work/rezipped.xlsx" .)
}
export -f unzip_zip
export work
measure "floor (unzip + zip -r)" bash -c unzip_zip
floor=$(cat "$work/last-wall")

measure "lumbrel draw (xlsx only)" "$lumbrel" draw "$work/sorted.xlsx" -o "$work/drawn-only.xlsx"
measure "lumbrel draw (+ txt, dxf, svg)" "$lumbrel" draw "$work/sorted.xlsx" -o "$work/drawn.xlsx" \
  --commands "$work/drawn.txt" --dxf "$work/drawn.dxf" --svg "$work/drawn.svg"
draw=$(cat "$work/last-wall")
for f in drawn.xlsx drawn.txt drawn.dxf drawn.svg; do
  ls -l "$work/$f" | awk -v f="$f" '{printf "  %-12s %7.1f MB\n", f, $5 / 1e6}'
done
awk -v d="$draw" -v f="$floor" 'BEGIN { printf "draw / floor: %.2f (the targets: bench/xlsx_bench.py)\n", d / f }'
