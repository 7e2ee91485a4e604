#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A split export of 100,000 lines from the results window, 100 lines a part,
# through the real export dialog, against GNU split -l 100 of the same lines.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need split coreutils
BENCH_LINES="${QUIPMILL_BENCH_LINES:-100000}"
PART="${PART:-100}"
RUNS="${RUNS:-7}"
SRC="$(corpus "$BENCH_LINES")"
# A program folder for the driver: a settings file naming a backup file.
DIR="$WORK/export-program"
mkdir -p "$DIR"
: > "$DIR/tags.bak"
printf '[Backup]\r\nBackupFile=%s\r\n' "$DIR/tags.bak" > "$DIR/QUIPMILL.INI"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"

DRIVER="$(bench_driver export_driver)"
OURS="$WORK/export-ours"
GNU="$WORK/export-gnu"

# The driver's own clock covers the export alone (OK to the end), not the
# start of the program or the filling of the results window.
ours_ms=()
for _ in $(seq "$RUNS"); do
    rm -rf "$OURS" && mkdir -p "$OURS"
    ms=$("$DRIVER" "$DIR" "$SRC" "$OURS/OUT.TXT" "$PART" 2>&1 >/dev/null | sed -n 's/^export \([0-9.]*\) ms$/\1/p')
    [ -n "$ms" ] || { echo "the export failed"; exit 1; }
    ours_ms+=("$ms")
done
parts=$(find "$OURS" -type f | wc -l)
exported=$(cat "$OURS"/OUT.* | grep -c -v -e '^Taglines Exported By' -e '^.$' -e '^\[Begin Tags\].$' -e '^\[End Tags\].$' || true)

rm -rf "$GNU" && mkdir -p "$GNU"
hyperfine -w 1 -r "$RUNS" --export-json "$WORK/export-gnu.json" \
    --prepare "rm -f '$GNU'/x*" "split -l '$PART' '$SRC' '$GNU/x'"
gnu=$(median_of "$WORK/export-gnu.json")

echo
printf 'split export of %s lines, %s a part\n' "$BENCH_LINES" "$PART"
ours=$(python3 -c 'import statistics, sys; print(statistics.median(float(ms) for ms in sys.argv[1:]) / 1000)' "${ours_ms[@]}")
python3 - "$gnu" "$parts" "$exported" "${ours_ms[@]}" <<'PY'
import statistics, sys
gnu = float(sys.argv[1])
parts, exported = int(sys.argv[2]), int(sys.argv[3])
ours = statistics.median(float(ms) for ms in sys.argv[4:]) / 1000
print('  quipmill export    median %.3f s  (%d files, %d taglines)' % (ours, parts, exported))
print('  split -l           median %.3f s' % gnu)
print('  ratio (ours / split): %.2f   required <= 3.00 %s, aim <= 1.50 %s' % (
    ours / gnu, 'met' if ours <= 3 * gnu else 'MISSED', 'met' if ours <= 1.5 * gnu else 'missed'))
PY
report_row "split export of $BENCH_LINES lines, $PART a part" "$ours" "split -l $PART" "$gnu" 1.3
