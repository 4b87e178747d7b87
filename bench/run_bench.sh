#!/usr/bin/env bash
# Whole-program benchmark: `stamp print` of a 6 x 4 in and of a 24 x 18 in stamp page at 1209 dpi
# with the fast band consumer and with the painter reference, against OpenCV's Chebyshev distance
# transform with a lookup table over the same bitmap, a memcpy of the job's size and writing the
# job's bytes to a file. Every figure is also given as a ratio to the fast `stamp print`.
#
#   bench/run_bench.sh [BUILD_DIR]          (default: build-bench beside this folder's parent)
#
# Needs /usr/bin/time (Debian package "time"); the OpenCV lines need libopencv-dev at build time.
# Shoulder 25 mils and widening 1 at 1209 dpi (D = 31), and 50 mils and 6 (D = 66), raster power
# 80, raw rows, every row engraved (the profile's "Fenced" switch off), single thread. The fast
# and the painter jobs are compared byte for byte on the way.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-$source_dir/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
targets="stamp stamp_io_baseline"
# The OpenCV comparison exists only when CMake found OpenCV.
if ninja -C "$build" -t query stamp_distance_compare > /dev/null 2>&1; then
  targets="$targets stamp_distance_compare"
fi
ninja -C "$build" -j4 $targets > /dev/null
stamp=$build/src/app/stamp
if [ ! -x /usr/bin/time ]; then
  echo "run_bench.sh: /usr/bin/time is missing (Debian package \"time\")" >&2
  exit 1
fi

work=$(mktemp -d /tmp/stamp-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '[Rubber]\nFenced=0\n' > "$work/win.ini"

# A stamp page of W x H pixels: a border, lines of text of 4 mm, filled discs and rings, a row of
# diamonds and slanted bars, drawn black on white (page pixels at 1209 dpi).
make_page() {
  local w=$1 h=$2 out=$3
  {
    echo "pen null 0 #000000"
    echo "brush solid #000000"
    local b=60
    echo "rectangle 0 0 $w $b"
    echo "rectangle 0 $((h - b)) $w $h"
    echo "rectangle 0 0 $b $h"
    echo "rectangle $((w - b)) 0 $w $h"
    local y=$((b + 200)) line=0
    local words=("TESSAN STAMP" "Rubber Lane 12" "Inkville" "Fine lines & bold type"
                 "0123456789" "Stamp pads, ink and seals" "abcdefghijklmnopqrstuvwxyz")
    while [ $((y + 600)) -lt "$h" ]; do
      local x=$((b + 200)) text=""
      while [ ${#text} -lt $(((w - 2 * b - 400) / 110)) ]; do
        text="$text${words[$(((line + ${#text}) % ${#words[@]}))]}  "
      done
      echo "text $x $y 190 \"${text:0:$(((w - 2 * b - 400) / 110))}\""
      y=$((y + 300))
      line=$((line + 1))
      if [ $((line % 4)) -eq 0 ] && [ $((y + 600)) -lt "$h" ]; then
        # A row of shapes: discs, rings (a disc with a white disc inside), diamonds, slants.
        local sx=$((b + 200))
        while [ $((sx + 400)) -lt $((w - b)) ]; do
          case $(((sx / 400) % 4)) in
            0) echo "ellipse $sx $y $((sx + 250)) $((y + 250))" ;;
            1) echo "ellipse $sx $y $((sx + 250)) $((y + 250))"
               echo "brush solid #FFFFFF"
               echo "ellipse $((sx + 40)) $((y + 40)) $((sx + 210)) $((y + 210))"
               echo "brush solid #000000" ;;
            2) echo "polygon alt $((sx + 125)) $y $((sx + 250)) $((y + 125)) $((sx + 125)) $((y + 250)) $sx $((y + 125))" ;;
            3) echo "polygon alt $sx $((y + 250)) $((sx + 30)) $((y + 250)) $((sx + 250)) $y $((sx + 220)) $y" ;;
          esac
          sx=$((sx + 400))
        done
        y=$((y + 400))
      fi
    done
  } > "$out"
}

peak_mb_of() { awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$1"; }

# stamp print under /usr/bin/time -v (peak memory); the time is taken around it in nanoseconds.
# Sets last_seconds, last_peak_mb, last_bytes.
print_page() {
  local page=$1 width=$2 length=$3 job=$4 consumer=$5 shoulders=$6 bits=$7
  local start end
  start=$(date +%s%N)
  STAMP_BAND_CONSUMER=$consumer /usr/bin/time -v -o "$work/time.txt" \
    "$stamp" --profile "$work/win.ini" print "$page" -o "$job" \
    --set PrintQuality=1209 --set PaperType=0 --set PieceWidth="$width" --set PieceLength="$length" \
    --set Stamp.Shoulders="$shoulders" --set Stamp.Bits="$bits" --set RasterPower=80 \
    --set Compression=7 > "$work/print.log" 2>&1 || { cat "$work/print.log" >&2; exit 1; }
  end=$(date +%s%N)
  last_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  last_peak_mb=$(peak_mb_of "$work/time.txt")
  last_bytes=$(stat -c %s "$job")
}

row() { printf '%-44s %10.3f s %9s %10s\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$4" 'BEGIN { printf "%.2f x", a / b }')"; }

echo "stamp print at 1209 dpi, raster power 80, raw rows, every row engraved; ratios to the fast print"
echo "D = 31: shoulder 25 mils + widening 1;  D = 66: shoulder 50 mils + widening 6"
for size in "6x4:1524:1016:7254:4836" "24x18:6096:4572:29016:21762"; do
  IFS=: read -r name width length w h <<< "$size"
  page=$work/$name.page
  make_page "$w" "$h" "$page"
  print_page "$page" "$width" "$length" "$work/fast.prn" fast 25 1
  fast=$last_seconds fast_mb=$last_peak_mb bytes=$last_bytes
  print_page "$page" "$width" "$length" "$work/painter.prn" painter 25 1
  painter=$last_seconds painter_mb=$last_peak_mb
  cmp -s "$work/fast.prn" "$work/painter.prn" ||
    { echo "run_bench.sh: the fast and the painter jobs differ ($name, D = 31)" >&2; exit 1; }
  print_page "$page" "$width" "$length" "$work/fast66.prn" fast 50 6
  fast66=$last_seconds fast66_mb=$last_peak_mb
  print_page "$page" "$width" "$length" "$work/painter.prn" painter 50 6
  painter66=$last_seconds painter66_mb=$last_peak_mb
  cmp -s "$work/fast66.prn" "$work/painter.prn" ||
    { echo "run_bench.sh: the fast and the painter jobs differ ($name, D = 66)" >&2; exit 1; }
  rm -f "$work/painter.prn" "$work/fast66.prn"
  memcpy=$("$build/bench/stamp_io_baseline" memcpy "$bytes" | awk '{print $2}')
  write=$("$build/bench/stamp_io_baseline" write "$bytes" "$work/copy.prn" | awk '{print $2}')
  rm -f "$work/copy.prn"
  echo
  echo "$name in page ($w x $h pixels, job $((bytes / 1000000)) MB):"
  printf '%-44s %12s %9s %10s\n' "" "time" "peak MB" "ratio"
  row "stamp print, fast consumer, D = 31" "$fast" "$fast_mb" "$fast"
  row "stamp print, painter reference, D = 31" "$painter" "$painter_mb" "$fast"
  row "stamp print, fast consumer, D = 66" "$fast66" "$fast66_mb" "$fast"
  row "stamp print, painter reference, D = 66" "$painter66" "$painter66_mb" "$fast"
  if [ -x "$build/bench/stamp_distance_compare" ]; then
    # The bitmap: the same page printed without widening, whose level-0 pixels are the image.
    print_page "$page" "$width" "$length" "$work/bitmap.prn" fast 25 0
    read -r opencv consumer < <("$build/bench/stamp_distance_compare" "$work/bitmap.prn" 30 1 80 |
      awk '/opencv_seconds/ {o = $2} /fast_seconds/ {f = $2} END {print o, f}')
    rm -f "$work/bitmap.prn"
    row "  fast consumer alone, same bitmap, D = 31" "$consumer" "" "$fast"
    row "  OpenCV distanceTransform DIST_C + LUT" "$opencv" "" "$fast"
    printf '%-44s %10.1f x\n' "  OpenCV over the fast consumer alone" \
      "$(awk -v a="$opencv" -v b="$consumer" 'BEGIN { print a / b }')"
  fi
  row "memcpy of the job's size" "$memcpy" "" "$fast"
  row "writing the job's bytes to a file" "$write" "" "$fast"
  rm -f "$work/fast.prn"
done
