#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The results window of the real main window, offscreen: 100,000 lines
# appended as an operation appends them, against the same driver appending
# none (the program's start and end alone). The lines are those of the
# benchmark corpus.
#
#   bench/results_bench.sh            RUNS=10 QUIPMILL_BENCH_LINES=100000
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BENCH_LINES="${QUIPMILL_BENCH_LINES:-100000}"
RUNS="${RUNS:-10}"
DRIVER="$(bench_driver results_driver)"
SRC="$(corpus "$BENCH_LINES")"

DIR="$WORK/results"
mkdir -p "$DIR"
printf '[Backup]\r\nBackupFile=%s\r\n' "$DIR/tags.bak" > "$DIR/QUIPMILL.INI"
: > "$DIR/tags.bak"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
chmod 700 "$WORK"

shown=$("$DRIVER" "$DIR" "$SRC" 2>/dev/null)
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/results-lines.json" \
    "$DRIVER $DIR $SRC"
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/results-none.json" \
    "$DRIVER $DIR $SRC 0"

# The appending alone, from the first line to the last repaint, as the driver measures it.
inside=()
for _ in $(seq "$RUNS"); do
    inside+=("$("$DRIVER" "$DIR" "$SRC" 2>&1 >/dev/null | sed -n 's/^results \([0-9.]*\) ms$/\1/p')")
done
inside_median=$(printf '%s\n' "${inside[@]}" | python3 -c 'import sys,statistics; print(statistics.median(float(x) for x in sys.stdin) / 1000)')
kb=$(peak_kb "$DRIVER" "$DIR" "$SRC")
kb_none=$(peak_kb "$DRIVER" "$DIR" "$SRC" 0)

lines=$(median_of "$WORK/results-lines.json"); none=$(median_of "$WORK/results-none.json")
echo
printf '%s lines into the results window (%s)\n' "$BENCH_LINES" "$shown"
printf '  appending, first line to last repaint   median %.3f s\n' "$inside_median"
printf '  driver with the lines                    median %.3f s  peak %s KB\n' "$lines" "$kb"
printf '  driver without lines                     median %.3f s  peak %s KB\n' "$none" "$kb_none"
python3 -c "import sys; a,b=map(float,sys.argv[1:]); print('  difference (lines read and appended):    %.3f s' % (a-b))" "$lines" "$none"
