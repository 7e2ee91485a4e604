#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Collections from elsewhere, each against the same job without the new part:
#   - the merge of a 1,000,000-line UTF-8 file into a Windows-1252 tagline
#     file (converted as it is merged) against the merge of the same lines
#     already in Windows-1252 (aim: at most 2 x);
#   - quipmill --fortune on 1,000,000 lines against strfile of the same
#     fortune text (aim: at most 2 x);
#   - quipmill /D with DeDupeOrder=File against the sorted /D (aim: at most 1 x).
#
#   bench/collections_bench.sh        RUNS=5 QUIPMILL_BENCH_LINES=1000000
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
english_locale
need strfile fortune-mod
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-5}"
SRC="$(corpus "$BENCH_LINES")"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
chmod 700 "$WORK"
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
median() { python3 -c 'import sys,statistics; print(statistics.median(float(x) for x in sys.stdin) / 1000)'; }

# The picked file: other lines of the corpus, once in Windows-1252 and once the
# same text in UTF-8 (the five bytes Windows-1252 leaves open as the C1
# controls of their value, as the program reads them).
PICKED="$(corpus "$BENCH_LINES" 2)"
PICKED_UTF8="$WORK/picked-utf8-$CORPUS_SUM-$BENCH_LINES.txt"
[ -f "$PICKED_UTF8" ] || python3 - "$PICKED" "$PICKED_UTF8" <<'PY'
import sys
table = []
for b in range(256):
    try:
        table.append(bytes([b]).decode('cp1252'))
    except UnicodeDecodeError:
        table.append(chr(b))
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(''.join(table[b] for b in data).encode('utf-8'))
PY

DRIVER="$(bench_driver merge_bench_driver)"
DIR="$WORK/collections"
mkdir -p "$DIR"
printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n' "$DIR/tags.tag" "$DIR/tags.bak" > "$DIR/QUIPMILL.INI"
: > "$DIR/tags.bak"
merge_times() {  # PICKED: the merge alone, button to box, RUNS times
    for _ in $(seq "$RUNS"); do
        cp "$SRC" "$DIR/tags.tag"
        "$DRIVER" "$DIR" "$1" 2>&1 >/dev/null | sed -n 's/^merge \([0-9.]*\) ms$/\1/p'
    done
}
# Both give the same bytes: the UTF-8 text comes in as the Windows-1252 one.
cp "$SRC" "$DIR/tags.tag"; "$DRIVER" "$DIR" "$PICKED" >/dev/null; cp "$DIR/tags.tag" "$WORK/plain.out"
cp "$SRC" "$DIR/tags.tag"; "$DRIVER" "$DIR" "$PICKED_UTF8" >/dev/null
cmp -s "$WORK/plain.out" "$DIR/tags.tag" && same="identical" || same="DIFFERENT"
plain=$(merge_times "$PICKED" | median)
converted=$(merge_times "$PICKED_UTF8" | median)

# --fortune against strfile of the text it writes.
PROGRAM="$(program_folder)"
cp "$SRC" "$PROGRAM/tags.tag"
"$PROGRAM/quipmill" --fortune "$WORK/fortune.out"
strfile -s "$WORK/fortune.out" "$WORK/fortune.ref"
cmp -s "$WORK/fortune.out.dat" "$WORK/fortune.ref" && index="strfile's own" || index="DIFFERENT"
hyperfine -N -w 1 -r "$RUNS" --export-json "$WORK/fortune-ours.json" \
    "$PROGRAM/quipmill --fortune $WORK/fortune.out"
hyperfine -N -w 1 -r "$RUNS" --export-json "$WORK/fortune-strfile.json" \
    "strfile -s $WORK/fortune.out $WORK/fortune.ref"
fortune_ours=$(median_of "$WORK/fortune-ours.json"); fortune_ref=$(median_of "$WORK/fortune-strfile.json")
fortune_kb=$(peak_kb "$PROGRAM/quipmill" --fortune "$WORK/fortune.out")

# /D in file order against the sorted /D, the same file.
dedupe_with() {  # ORDER
    printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n[Preferences]\r\nDeDupeOrder=%s\r\n' \
        "$PROGRAM/tags.tag" "$PROGRAM/tags.bak" "$1" > "$PROGRAM/QUIPMILL.INI"
    hyperfine -N -w 1 -r "$RUNS" --export-json "$WORK/dedupe-$1.json" \
        --prepare "cp $SRC $PROGRAM/tags.tag" "$PROGRAM/quipmill /D"
    cp "$SRC" "$PROGRAM/tags.tag"
    peak_kb "$PROGRAM/quipmill" /D > "$WORK/dedupe-$1.kb"
    echo $(( $(wc -l < "$SRC") - $(wc -l < "$PROGRAM/tags.tag") )) > "$WORK/dedupe-$1.removed"
}
dedupe_with Sorted
dedupe_with File
sorted=$(median_of "$WORK/dedupe-Sorted.json"); inorder=$(median_of "$WORK/dedupe-File.json")

echo
printf 'collections, %s lines\n' "$BENCH_LINES"
printf '  merge, UTF-8 file converted      median %.3f s  (results %s)\n' "$converted" "$same"
printf '  merge, the same in Windows-1252  median %.3f s   ratio %s (aim <= 2)\n' "$plain" "$(ratio "$converted" "$plain")"
printf '  quipmill --fortune               median %.3f s  peak %s KB  (index %s)\n' "$fortune_ours" "$fortune_kb" "$index"
printf '  strfile -s                       median %.3f s   ratio %s (aim <= 2)\n' "$fortune_ref" "$(ratio "$fortune_ours" "$fortune_ref")"
printf '  /D, DeDupeOrder=File             median %.3f s  peak %s KB  removed %s lines\n' "$inorder" "$(cat "$WORK/dedupe-File.kb")" "$(cat "$WORK/dedupe-File.removed")"
printf '  /D, sorted                       median %.3f s  peak %s KB  removed %s lines   ratio %s (aim <= 1)\n' "$sorted" "$(cat "$WORK/dedupe-Sorted.kb")" "$(cat "$WORK/dedupe-Sorted.removed")" "$(ratio "$inorder" "$sorted")"
report_row "merge of $BENCH_LINES UTF-8 lines into Windows-1252" "$converted" "the same merge unconverted" "$plain" 2
report_row "--fortune, $BENCH_LINES lines" "$fortune_ours" "strfile -s" "$fortune_ref" 2
report_row "/D in file order, $BENCH_LINES lines" "$inorder" "sorted /D" "$sorted" 1
