#!/usr/bin/env bash
# Whole-program benchmark: the figures of the speed goals, measured side by side in one run, each
# the best of three, printed as ratios.
#
#   bench/run_bench.sh [BUILD_DIR]          (default: build-bench beside this folder's parent)
#   STAMP_BENCH_CPUS=0,1 bench/run_bench.sh  runs every program on those cores only (taskset)
#
# The design: a 24 x 18 in stamp page at 1209 dpi (29016 x 21762 pixels): a border, lines of
# text of 4 mm, discs, rings, diamonds and slanted bars, written as an SVG for `stamp` and turned
# into its PDF twin by rsvg-convert for Ghostscript's 1-bit render (gs -sDEVICE=pbmraw -r1209).
# Shoulders 25 mils and widening 1 (D = 31), raster power 80, every row engraved (the profile's
# "Fenced" switch off), raw rows unless said otherwise, the band consumer on the hardware's
# threads unless said otherwise. Output that is "discarded" goes to a device that drops it
# (/dev/null, or /dev/zero where /dev/null is not one).
#
# Benchmark-only Debian packages: ghostscript, librsvg2-bin, time, and libopencv-imgproc-dev for
# the OpenCV line (make bench-deps installs them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-$source_dir/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/zero
fi
targets="stamp stamp_io_baseline stamp_consumer_time stamp_bench"
if ninja -C "$build" -t query stamp_distance_compare > /dev/zero 2>&1; then
  targets="$targets stamp_distance_compare"
fi
ninja -C "$build" -j4 $targets > /dev/zero
stamp=$build/src/app/stamp
for tool in gs rsvg-convert; do
  command -v "$tool" > /dev/zero ||
    { echo "run_bench.sh: $tool is missing (make bench-deps)" >&2; exit 1; }
done

pin=()
if [ -n "${STAMP_BENCH_CPUS:-}" ]; then pin=(taskset -c "$STAMP_BENCH_CPUS"); fi
discard=/dev/null
[ -c /dev/null ] || discard=/dev/zero

work=$(mktemp -d /tmp/stamp-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '[Rubber]\nFenced=0\n' > "$work/win.ini"

# ---- The design, as SVG ----
make_svg() {
  local w=29016 h=21762 b=60 out=$1
  local words=("TESSAN STAMP" "Rubber Lane 12" "Inkville" "Fine lines &amp; bold type"
               "0123456789" "Stamp pads, ink and seals" "abcdefghijklmnopqrstuvwxyz")
  {
    echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24in\" height=\"18in\" viewBox=\"0 0 $w $h\">"
    echo "<rect x=\"0\" y=\"0\" width=\"$w\" height=\"$h\" fill=\"white\"/>"
    echo "<rect x=\"0\" y=\"0\" width=\"$w\" height=\"$b\"/><rect x=\"0\" y=\"$((h - b))\" width=\"$w\" height=\"$b\"/>"
    echo "<rect x=\"0\" y=\"0\" width=\"$b\" height=\"$h\"/><rect x=\"$((w - b))\" y=\"0\" width=\"$b\" height=\"$h\"/>"
    local y=$((b + 200)) line=0 chars=$(((w - 2 * b - 400) / 110))
    while [ $((y + 600)) -lt "$h" ]; do
      local text=""
      while [ ${#text} -lt "$chars" ]; do text="$text${words[$(((line + ${#text}) % ${#words[@]}))]}  "; done
      echo "<text x=\"$((b + 200))\" y=\"$((y + 190))\" font-family=\"DejaVu Sans\" font-size=\"190\">${text:0:$chars}</text>"
      y=$((y + 300))
      line=$((line + 1))
      if [ $((line % 4)) -eq 0 ] && [ $((y + 600)) -lt "$h" ]; then
        local sx=$((b + 200))
        while [ $((sx + 400)) -lt $((w - b)) ]; do
          case $(((sx / 400) % 4)) in
            0) echo "<circle cx=\"$((sx + 125))\" cy=\"$((y + 125))\" r=\"125\"/>" ;;
            1) echo "<circle cx=\"$((sx + 125))\" cy=\"$((y + 125))\" r=\"125\"/><circle cx=\"$((sx + 125))\" cy=\"$((y + 125))\" r=\"85\" fill=\"white\"/>" ;;
            2) echo "<polygon points=\"$((sx + 125)),$y $((sx + 250)),$((y + 125)) $((sx + 125)),$((y + 250)) $sx,$((y + 125))\"/>" ;;
            3) echo "<polygon points=\"$sx,$((y + 250)) $((sx + 30)),$((y + 250)) $((sx + 250)),$y $((sx + 220)),$y\"/>" ;;
          esac
          sx=$((sx + 400))
        done
        y=$((y + 400))
      fi
    done
    echo "</svg>"
  } > "$out"
}

# A page of N cut rectangles (hairlines) in rows, for the capture and ordering figures.
make_cuts() {
  local n=$1 out=$2
  awk -v n="$n" 'BEGIN {
    print "pen solid 0 #000000"; print "brush hollow"
    for (i = 0; i < n; i++) { x = (i % 200) * 140 + 20; y = int(i / 200) * 60 + 20
      printf "rectangle %d %d %d %d\n", x, y, x + 100, y + 50 } }' > "$out"
}

# ---- Timing ----
now() { date +%s%N; }
# best_of CMD...: the best wall time of three runs, in seconds, into $best.
best_of() {
  local b="" start end t
  for _ in 1 2 3; do
    start=$(now)
    "$@"
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  best=$b
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

print_design() {   # print_design OUT THREADS COMPRESSION
  "${pin[@]}" "$stamp" --profile "$work/win.ini" print "$work/design.svg" -o "$1" --threads "$2" \
    --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572 \
    --set Stamp.Shoulders=25 --set Stamp.Bits=1 --set RasterPower=80 --set Compression="$3" \
    2> "$work/print.log" || { cat "$work/print.log" >&2; exit 1; }
}
print_design_out() { print_design - "$1" "$2" > "$discard"; }
# The same print without the check for features too fine to stand (--no-check): the check's share
# of the whole print.
print_unchecked_out() {
  "${pin[@]}" "$stamp" --profile "$work/win.ini" print "$work/design.svg" -o - --no-check --threads "$1" \
    --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572 \
    --set Stamp.Shoulders=25 --set Stamp.Bits=1 --set RasterPower=80 --set Compression=7 \
    2> "$work/print.log" > "$discard" || { cat "$work/print.log" >&2; exit 1; }
}
gs_render() {
  "${pin[@]}" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r1209 -sOutputFile=- \
    "$work/design.pdf" > "$discard"
}

make_svg "$work/design.svg"
rsvg-convert -f pdf -o "$work/design.pdf" "$work/design.svg"

echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'))${STAMP_BENCH_CPUS:+, run on cores $STAMP_BENCH_CPUS}"
echo "design: 24 x 18 in at 1209 dpi, 29016 x 21762 pixels, D = 31, raw rows; best of three runs"
echo

# 1. The whole print against Ghostscript's render of the PDF twin.
best_of gs_render; gs_s=$best
best_of print_design_out 0 7; print_s=$best
best_of print_design_out 1 7; print1_s=$best
best_of print_unchecked_out 0; unchecked_s=$best
best_of print_unchecked_out 1; unchecked1_s=$best

# 2. Into a file, against writing and syncing the same number of bytes.
best_of print_design "$work/job.prn" 0 7; file_s=$best
bytes=$(stat -c %s "$work/job.prn")
# The job is the same on one thread and with the painter reference, byte for byte.
print_design "$work/job1.prn" 1 7
cmp -s "$work/job.prn" "$work/job1.prn" ||
  { echo "run_bench.sh: the jobs of the default threads and of one thread differ" >&2; exit 1; }
STAMP_BAND_CONSUMER=painter print_design "$work/job1.prn" 1 7
cmp -s "$work/job.prn" "$work/job1.prn" ||
  { echo "run_bench.sh: the job differs from the painter reference's" >&2; exit 1; }
rm -f "$work/job1.prn"
write_s=1e30
for _ in 1 2 3; do
  t=$("${pin[@]}" "$build/bench/stamp_io_baseline" write "$bytes" "$work/copy.prn" | awk '{print $2}')
  write_s=$(awk -v t="$t" -v b="$write_s" 'BEGIN { print (t < b ? t : b) }')
done
rm -f "$work/copy.prn"

# 3. The band consumer alone at D = 66 and D = 1, on the design's bitmap (the page printed with
#    shoulders of 1 mil and no widening: its level-0 pixels are the image).
"${pin[@]}" "$stamp" --profile "$work/win.ini" print "$work/design.svg" -o "$work/bitmap.prn" \
  --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572 \
  --set Stamp.Shoulders=1 --set Stamp.Bits=0 --set RasterPower=80 --set Compression=7 > /dev/zero 2>&1
read -r _ d1_s _ d66_s < <("${pin[@]}" "$build/bench/stamp_consumer_time" "$work/bitmap.prn" 0 1 0 60 6 | tr '\n' ' ') || true
read -r _ d1_1 _ d66_1 < <("${pin[@]}" "$build/bench/stamp_consumer_time" "$work/bitmap.prn" 1 1 0 60 6 | tr '\n' ' ') || true

# 4. Segment-encoded rows against raw rows.
best_of print_design_out 0 1; seg_s=$best
best_of print_design_out 1 1; seg1_s=$best

# 5. The job reader, from memory, and inspect and preview of the design's segment-encoded job.
read -r reader_raw reader_seg < <("${pin[@]}" "$build/bench/stamp_bench" --benchmark_filter='BM_ReadJob' \
  --benchmark_min_time=0.5 2>/dev/zero | awk '/BM_ReadJobRaw/ {for (i = 1; i <= NF; i++) if ($i ~ /bytes_per_second/) r = $i}
    /BM_ReadJobSegments/ {for (i = 1; i <= NF; i++) if ($i ~ /bytes_per_second/) s = $i}
    END {sub("bytes_per_second=", "", r); sub("bytes_per_second=", "", s); print r, s}')
print_design "$work/seg.prn" 0 1
inspect_run() { "${pin[@]}" "$stamp" inspect "$1" > "$discard"; }
preview_run() { "${pin[@]}" "$stamp" preview "$1" -o "$work/preview.png" > "$discard" 2>&1; }
best_of inspect_run "$work/seg.prn"; inspect_seg=$best
best_of preview_run "$work/seg.prn"; preview_seg=$best
best_of inspect_run "$work/job.prn"; inspect_raw=$best
seg_bytes=$(stat -c %s "$work/seg.prn")
rm -f "$work/seg.prn" "$work/preview.png"

# 6. Capture and ordering of cut figures (a vector-only job: nothing but the figures).
cuts_run() {
  "${pin[@]}" "$stamp" --profile "$work/win.ini" print "$1" -o - --set JobType=1 \
    --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572 \
    > "$discard" 2> "$work/cuts.log" || { cat "$work/cuts.log" >&2; exit 1; }
}
make_cuts 20000 "$work/cuts20k.page"; best_of cuts_run "$work/cuts20k.page"; cuts20=$best
make_cuts 60000 "$work/cuts60k.page"; best_of cuts_run "$work/cuts60k.page"; cuts60=$best
make_cuts 70000 "$work/cuts70k.page"
limit=$("${pin[@]}" "$stamp" --profile "$work/win.ini" print "$work/cuts70k.page" -o - --set JobType=1 \
  --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572 2>&1 > /dev/zero | head -1 || true)

printf '%-62s %-34s %s\n' "work" "reached" "goal"
row() { printf '%-62s %-34s %s\n' "$1" "$2" "$3"; }
row "whole print to stdout, discarded ÷ Ghostscript 1-bit render" \
  "$(ratio "$print_s" "$gs_s") x ($print_s s ÷ $gs_s s)" "<= 1.0 x"
row "  the same on one thread" "$(ratio "$print1_s" "$gs_s") x ($print1_s s ÷ $gs_s s)" ""
row "  fine-feature check: print ÷ print --no-check" \
  "$(ratio "$print_s" "$unchecked_s") x ($print_s s ÷ $unchecked_s s)" ""
row "  the same on one thread" "$(ratio "$print1_s" "$unchecked1_s") x ($print1_s s ÷ $unchecked1_s s)" ""
row "print -o FILE ÷ writing and syncing as many bytes" \
  "$(ratio "$file_s" "$write_s") x ($file_s s ÷ $write_s s)" "<= 1.2 x"
row "band consumer at D = 66 ÷ D = 1 (every thread)" \
  "$(ratio "$d66_s" "$d1_s") x ($d66_s s ÷ $d1_s s)" "<= 1.2 x"
row "  the same on one thread" "$(ratio "$d66_1" "$d1_1") x ($d66_1 s ÷ $d1_1 s)" ""
row "whole print, segment-encoded ÷ raw rows" \
  "$(ratio "$seg_s" "$print_s") x ($seg_s s ÷ $print_s s)" "<= 1.5 x"
row "  the same on one thread" "$(ratio "$seg1_s" "$print1_s") x ($seg1_s s ÷ $print1_s s)" ""
row "job reader, segment-encoded job (from memory)" "$reader_seg" ">= 500 MB/s"
row "  inspect, preview of the design's segment job ($((seg_bytes / 1000000)) MB)" \
  "$inspect_seg s, $preview_seg s" "<= 2 s each"
row "job reader, raw job (from memory)" "$reader_raw" ">= 1.5 GB/s"
row "  inspect of the design's raw job ($((bytes / 1000000)) MB)" "$inspect_raw s" ""
row "capture and ordering, 20 000 / 60 000 cut figures (whole print)" "$cuts20 s / $cuts60 s" \
  "<= 0.2 s / <= 1 s"
row "  70 000 cut figures" "${limit:-printed}" "a clear error"
if [ -x "$build/bench/stamp_distance_compare" ]; then
  "${pin[@]}" "$stamp" --profile "$work/win.ini" print "$work/design.svg" -o "$work/bitmap0.prn" \
    --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=6096 --set PieceLength=4572 \
    --set Stamp.Shoulders=25 --set Stamp.Bits=0 --set RasterPower=80 --set Compression=7 > /dev/zero 2>&1
  read -r opencv fast threaded < <("${pin[@]}" "$build/bench/stamp_distance_compare" "$work/bitmap0.prn" 30 1 80 |
    awk '/opencv_seconds/ {o = $2} /fast_seconds/ {f = $2} /threaded_seconds/ {t = $2} END {print o, f, t}')
  row "OpenCV distanceTransform + LUT (one allocation) ÷ consumer" \
    "$(ratio "$opencv" "$fast") x one thread, $(ratio "$opencv" "$threaded") x all" \
    "($opencv s, $fast s, $threaded s)"
fi
