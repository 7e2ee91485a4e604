#!/usr/bin/env bash
# quipmill --pick (one tagline at random, read in one pass) against shuf -n 1
# on the same file, and the peak memory of --pick on the file and on one a
# tenth its size: a pick holds the same memory whatever the file's length.
#
#   bench/pick_bench.sh              RUNS=20 QUIPMILL_BENCH_LINES=1000000
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-20}"
[ -x "$BUILD/src/quipmill" ] || { echo "build the program first (scripts/run.sh or cmake --build build)"; exit 1; }
BIG="$(corpus "$BENCH_LINES")"
SMALL="$(corpus "$((BENCH_LINES / 10))")"
# The build's own program: --pick on a named file needs no settings.
PROGRAM="$BUILD/src/quipmill"
# No display: --pick needs none.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

hyperfine -N -w 2 -r "$RUNS" --export-json "$WORK/pick-ours.json" "$PROGRAM --pick $BIG"
hyperfine -N -w 2 -r "$RUNS" --export-json "$WORK/pick-shuf.json" "shuf -n 1 $BIG"

ours=$(median_of "$WORK/pick-ours.json"); shuf=$(median_of "$WORK/pick-shuf.json")
# The program's own start and end: --pick on a file of one line.
printf 'One\r\n' > "$WORK/pick-one.tag"
hyperfine -N -w 2 -r "$RUNS" --export-json "$WORK/pick-start.json" "$PROGRAM --pick $WORK/pick-one.tag" >/dev/null
start=$(median_of "$WORK/pick-start.json")
big_kb=$(peak_kb "$PROGRAM" --pick "$BIG")
small_kb=$(peak_kb "$PROGRAM" --pick "$SMALL")
shuf_kb=$(peak_kb shuf -n 1 "$BIG")
echo
printf 'one tagline picked from %s lines (%s MB)\n' "$BENCH_LINES" "$(du -m "$BIG" | cut -f1)"
printf '  quipmill --pick   median %.3f s   (a one-line file: %.3f s)\n' "$ours" "$start"
printf '  shuf -n 1         median %.3f s\n' "$shuf"
python3 -c "import sys; o,s=map(float,sys.argv[1:]); print('  ratio (--pick / shuf): %.2f' % (o/s))" "$ours" "$shuf"
printf '  peak memory: --pick %s KB on %s lines, %s KB on %s lines; shuf -n 1 %s KB\n' \
    "$big_kb" "$BENCH_LINES" "$small_kb" "$((BENCH_LINES / 10))" "$shuf_kb"
