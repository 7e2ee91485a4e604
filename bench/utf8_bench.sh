#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# UTF-8 tagline files: quipmill /S and /D with CodePage=UTF-8 against GNU
# sort -f and sort -f -u on the same 1,000,000-line file, the cost of
# LineEnds=LF (the same lines with LF ends) over CR LF, and the sort of the
# Windows-1252 corpus in UTF-8 against the same corpus in Windows-1252.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
english_locale
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-5}"
UTF8_SCRIPT="$BENCH_ROOT/bench/make_utf8_corpus.py"
UTF8_SUM="$(cksum < "$UTF8_SCRIPT" | cut -d' ' -f1)"
utf8_corpus() {  # utf8_corpus crlf|lf
    local file="$WORK/utf8-$UTF8_SUM-$BENCH_LINES-$1.tag"
    [ -f "$file" ] || python3 "$UTF8_SCRIPT" "$BENCH_LINES" "$file" --line-ends "$1"
    echo "$file"
}
CRLF_SRC="$(utf8_corpus crlf)"
LF_SRC="$(utf8_corpus lf)"
DIR="$(program_folder)"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
chmod 700 "$WORK"
# settings LINEENDS [CODEPAGE]: the program folder's settings file (UTF-8 unless named).
settings() {
    printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n[Preferences]\r\nCodePage=%s\r\nLineEnds=%s\r\n' \
        "$DIR/tags.tag" "$DIR/tags.bak" "${2-UTF-8}" "$1" > "$DIR/QUIPMILL.INI"
}
WESTERN_1252="$(corpus "$BENCH_LINES")"
WESTERN_UTF8="$WORK/western-utf8-$CORPUS_SUM-$BENCH_LINES.tag"
[ -f "$WESTERN_UTF8" ] || iconv -f CP1252 -t UTF-8 "$WESTERN_1252" > "$WESTERN_UTF8"
# timed NAME SWITCH SOURCE: hyperfine of quipmill SWITCH, each run from SOURCE.
timed() {
    hyperfine -w 1 -r "$RUNS" --export-json "$WORK/utf8-$1.json" \
        --prepare "cp '$3' '$DIR/tags.tag' && : > '$DIR/tags.bak'" "'$DIR/quipmill' $2" >&2
    median_of "$WORK/utf8-$1.json"
}
peak_of() {  # peak_of SWITCH SOURCE
    cp "$2" "$DIR/tags.tag"; : > "$DIR/tags.bak"
    peak_kb "$DIR/quipmill" "$1"
}

# Each LF run comes right after its CR LF run, so a change of the machine's
# load between them counts as little as it can.
settings CRLF
sort_s=$(timed sort /S "$CRLF_SRC"); sort_kb=$(peak_of /S "$CRLF_SRC")
cmp -s "$CRLF_SRC" "$DIR/tags.bak" || { echo "the backup file is not the previous file"; exit 1; }
[ "$(wc -l < "$DIR/tags.tag")" -eq "$BENCH_LINES" ] || { echo "the sorted file lost lines"; exit 1; }
settings LF
sort_lf=$(timed sort-lf /S "$LF_SRC")
grep -q $'\r' "$DIR/tags.tag" && { echo "LF file written with CRs"; exit 1; }
settings CRLF
dedupe_s=$(timed dedupe /D "$CRLF_SRC"); dedupe_kb=$(peak_of /D "$CRLF_SRC")
ours_removed=$(( BENCH_LINES - $(wc -l < "$DIR/tags.tag") ))
settings LF
dedupe_lf=$(timed dedupe-lf /D "$LF_SRC")
settings CRLF
western_utf8=$(timed western-utf8 /S "$WESTERN_UTF8")
settings CRLF ""
western_1252=$(timed western-1252 /S "$WESTERN_1252")

hyperfine -w 1 -r "$RUNS" --export-json "$WORK/utf8-gnu-sort.json" "sort -f '$CRLF_SRC' -o '$WORK/gnu.out'" >&2
gnu_sort_kb=$(peak_kb sort -f "$CRLF_SRC" -o "$WORK/gnu.out")
hyperfine -w 1 -r "$RUNS" --export-json "$WORK/utf8-gnu-dedupe.json" "sort -f -u '$CRLF_SRC' -o '$WORK/gnu.out'" >&2
gnu_dedupe_kb=$(peak_kb sort -f -u "$CRLF_SRC" -o "$WORK/gnu.out")
gnu_removed=$(( BENCH_LINES - $(wc -l < "$WORK/gnu.out") ))
gnu_sort=$(median_of "$WORK/utf8-gnu-sort.json")
gnu_dedupe=$(median_of "$WORK/utf8-gnu-dedupe.json")

echo
printf 'UTF-8 file of %s lines (%s)\n' "$BENCH_LINES" "$LC_ALL"
printf '  quipmill /S (CR LF)   median %.3f s  peak %s KB\n' "$sort_s" "$sort_kb"
printf '  sort -f               median %.3f s  peak %s KB\n' "$gnu_sort" "$gnu_sort_kb"
printf '  quipmill /D (CR LF)   median %.3f s  peak %s KB  removed %s lines\n' "$dedupe_s" "$dedupe_kb" "$ours_removed"
printf '  sort -f -u            median %.3f s  peak %s KB  removed %s lines\n' "$gnu_dedupe" "$gnu_dedupe_kb" "$gnu_removed"
printf '  quipmill /S (LF)      median %.3f s\n' "$sort_lf"
printf '  quipmill /D (LF)      median %.3f s\n' "$dedupe_lf"
printf '  quipmill /S, make_corpus.py lines in UTF-8        median %.3f s\n' "$western_utf8"
printf '  quipmill /S, make_corpus.py lines in Windows-1252 median %.3f s\n' "$western_1252"
python3 - "$sort_s" "$gnu_sort" "$sort_kb" "$gnu_sort_kb" "$dedupe_s" "$gnu_dedupe" "$dedupe_kb" \
    "$gnu_dedupe_kb" "$sort_lf" "$dedupe_lf" "$western_utf8" "$western_1252" <<'PY'
import sys
s, gs, skb, gskb, d, gd, dkb, gdkb, slf, dlf, wu, w1 = map(float, sys.argv[1:])
def verdict(ok):
    return 'met' if ok else 'MISSED'
print('  sort:    time ratio (ours / sort -f) %.2f, memory ratio %.2f   required <= 0.50 %s, memory <= GNU %s'
      % (s / gs, skb / gskb, verdict(s <= 0.5 * gs), verdict(skb <= gskb)))
print('  de-dupe: time ratio (ours / sort -f -u) %.2f, memory ratio %.2f   (sort aim <= 0.50 %s, memory <= GNU %s)'
      % (d / gd, dkb / gdkb, verdict(d <= 0.5 * gd), verdict(dkb <= gdkb)))
print('  LineEnds=LF over CR LF: /S %+.1f %%, /D %+.1f %%   required <= +5 %% %s'
      % (100 * (slf / s - 1), 100 * (dlf / d - 1), verdict(slf <= 1.05 * s and dlf <= 1.05 * d)))
print('  the same lines in UTF-8 over Windows-1252: /S %.2f x' % (wu / w1))
PY
