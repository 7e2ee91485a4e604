#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quipmill /D against GNU sort -f -u on the same 1,000,000-line file.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
english_locale
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
SRC="$(corpus "$BENCH_LINES")"
DIR="$(program_folder)"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"

hyperfine -w 1 -r "${RUNS:-5}" --export-json "$WORK/dedupe-ours.json" \
    --prepare "cp '$SRC' '$DIR/tags.tag'" "'$DIR/quipmill' /D"
hyperfine -w 1 -r "${RUNS:-5}" --export-json "$WORK/dedupe-gnu.json" \
    "sort -f -u '$SRC' -o '$WORK/gnu.out'"

cp "$SRC" "$DIR/tags.tag"
ours_kb=$(peak_kb "$DIR/quipmill" /D)
ours_removed=$(( $(wc -l < "$SRC") - $(wc -l < "$DIR/tags.tag") ))
gnu_kb=$(peak_kb sort -f -u "$SRC" -o "$WORK/gnu.out")
gnu_removed=$(( $(wc -l < "$SRC") - $(wc -l < "$WORK/gnu.out") ))
ours=$(median_of "$WORK/dedupe-ours.json"); gnu=$(median_of "$WORK/dedupe-gnu.json")
echo
printf 'de-dupe of %s lines\n' "$BENCH_LINES"
printf '  quipmill /D     median %.3f s  peak %s KB  removed %s lines\n' "$ours" "$ours_kb" "$ours_removed"
printf '  sort -f -u      median %.3f s  peak %s KB  removed %s lines\n' "$gnu" "$gnu_kb" "$gnu_removed"
python3 -c "import sys; print('  ratio (ours / GNU): %.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$ours" "$gnu"
report_row "/D, $BENCH_LINES lines" "$ours" "GNU sort -f -u" "$gnu" 0.20
