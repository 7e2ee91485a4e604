#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quipmill /S against GNU sort -f on the same 1,000,000-line file.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
english_locale
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-5}"
SRC="$(corpus "$BENCH_LINES")"
DIR="$(program_folder)"
OUT="$WORK/sort-gnu.out"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"

# The program sorts in place, so every run starts again from the same bytes.
restore="cp '$SRC' '$DIR/tags.tag' && : > '$DIR/tags.bak'"
hyperfine -w 1 -r "$RUNS" --export-json "$WORK/sort-ours.json" --prepare "$restore" "'$DIR/quipmill' /S"
hyperfine -w 1 -r "$RUNS" --export-json "$WORK/sort-gnu.json" "sort -f '$SRC' -o '$OUT'"
# GNU sort on one thread, for information; SERIAL_SORT=0 leaves it out (it
# takes long on big files).
if [ "${SERIAL_SORT:-1}" = 1 ]; then
    hyperfine -w 1 -r "$RUNS" --export-json "$WORK/sort-gnu1.json" "sort -f --parallel=1 '$SRC' -o '$OUT'"
else
    cp "$WORK/sort-gnu.json" "$WORK/sort-gnu1.json"
fi

eval "$restore"
ours_kb=$(peak_kb "$DIR/quipmill" /S)
cmp -s "$SRC" "$DIR/tags.bak" || { echo "the backup file is not the previous file"; exit 1; }
[ "$(wc -l < "$DIR/tags.tag")" -eq "$(wc -l < "$SRC")" ] || { echo "the sorted file lost lines"; exit 1; }
gnu_kb=$(peak_kb sort -f "$SRC" -o "$OUT")
gnu1_kb=$gnu_kb
[ "${SERIAL_SORT:-1}" = 1 ] && gnu1_kb=$(peak_kb sort -f --parallel=1 "$SRC" -o "$OUT")
ours=$(median_of "$WORK/sort-ours.json")
gnu=$(median_of "$WORK/sort-gnu.json")
gnu1=$(median_of "$WORK/sort-gnu1.json")
echo
printf 'sort of %s lines (%s)\n' "$BENCH_LINES" "$LC_ALL"
printf '  quipmill /S                median %.3f s  peak %s KB\n' "$ours" "$ours_kb"
printf '  sort -f                    median %.3f s  peak %s KB\n' "$gnu" "$gnu_kb"
printf '  sort -f --parallel=1       median %.3f s  peak %s KB  (for information)\n' "$gnu1" "$gnu1_kb"
python3 - "$ours" "$gnu" "$gnu1" "$ours_kb" "$gnu_kb" <<'PY'
import sys
ours, gnu, gnu1 = map(float, sys.argv[1:4])
ours_kb, gnu_kb = map(int, sys.argv[4:6])
print('  time ratio (ours / sort -f): %.2f   (ours / --parallel=1: %.2f)' % (ours / gnu, ours / gnu1))
print('  memory ratio (ours / sort -f): %.2f' % (ours_kb / gnu_kb))
print('  required: time ratio <= 0.50 %s, memory <= GNU %s' % (
    'met' if ours <= 0.5 * gnu else 'MISSED', 'met' if ours_kb <= gnu_kb else 'MISSED'))
PY
report_row "/S, $BENCH_LINES lines" "$ours" "GNU sort -f" "$gnu" 0.15
