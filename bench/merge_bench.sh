#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The merge, run offscreen through the real Merge button, against cp of the
# tagline file to the backup plus cat of the picked files onto it plus sync of
# those two files (the merge puts both on disk before it reports): ten picked
# files of about 4.5 MB into the 1,000,000-line file. The aim: the whole
# driver process within 2 x that.
#
#   bench/merge_bench.sh             RUNS=10 QUIPMILL_BENCH_LINES=1000000
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-10}"
DRIVER="$(bench_driver merge_bench_driver)"
SRC="$(corpus "$BENCH_LINES")"

# Ten files of 104,000 corpus lines each (about 4.5 MB), each of its own seed.
PICKED=()
for i in $(seq 1 10); do
    PICKED+=("$(corpus 104000 "$((i + 1))")")
done

DIR="$WORK/merge"
mkdir -p "$DIR"
printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n' "$DIR/tags.tag" "$DIR/tags.bak" > "$DIR/QUIPMILL.INI"
: > "$DIR/tags.bak"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
chmod 700 "$WORK"

# Both ways give the same bytes.
cp "$SRC" "$DIR/tags.tag"
"$DRIVER" "$DIR" "${PICKED[@]}" >/dev/null
cp "$DIR/tags.tag" "$WORK/merge-ours.out"; cp "$DIR/tags.bak" "$WORK/merge-ours.bak"
cp "$SRC" "$DIR/tags.tag"
cp "$DIR/tags.tag" "$DIR/tags.bak" && cat "${PICKED[@]}" >> "$DIR/tags.tag"
cmp -s "$WORK/merge-ours.out" "$DIR/tags.tag" && cmp -s "$WORK/merge-ours.bak" "$DIR/tags.bak" \
    && same="identical" || same="DIFFERENT"

hyperfine -N -w 1 -r "$RUNS" --export-json "$WORK/merge-ours.json" \
    --prepare "cp $SRC $DIR/tags.tag" "$DRIVER $DIR ${PICKED[*]}"
hyperfine -w 1 -r "$RUNS" --export-json "$WORK/merge-gnu.json" \
    --prepare "cp $SRC $DIR/tags.tag" \
    "cp $DIR/tags.tag $DIR/tags.bak && cat ${PICKED[*]} >> $DIR/tags.tag && sync $DIR/tags.tag $DIR/tags.bak"

# The merge alone, from the Merge button to the box, as the driver measures it.
inside=()
for _ in $(seq "$RUNS"); do
    cp "$SRC" "$DIR/tags.tag"
    inside+=("$("$DRIVER" "$DIR" "${PICKED[@]}" 2>&1 >/dev/null | sed -n 's/^merge \([0-9.]*\) ms$/\1/p')")
done
alone=$(printf '%s\n' "${inside[@]}" | python3 -c 'import sys,statistics; print(statistics.median(float(x) for x in sys.stdin) / 1000)')

# What the merge waits for the disk: its fsyncs (one run, wall-clock time
# inside the calls).
fsyncs="(strace missing)"
if command -v strace >/dev/null; then
    cp "$SRC" "$DIR/tags.tag"
    strace -f -w -c -e trace=fsync,fdatasync -o "$WORK/merge-fsync.txt" \
        "$DRIVER" "$DIR" "${PICKED[@]}" >/dev/null 2>&1
    fsyncs=$(awk '$NF == "fsync" || $NF == "fdatasync" { s += $2; n += $4 } END { printf "%d calls, %.3f s", n, s }' "$WORK/merge-fsync.txt")
fi

ours=$(median_of "$WORK/merge-ours.json"); gnu=$(median_of "$WORK/merge-gnu.json")
picked_mb=$(du -cm "${PICKED[@]}" | tail -n 1 | cut -f1)
echo
printf 'merge of 10 files (%s MB in all) into %s lines; results %s\n' "$picked_mb" "$BENCH_LINES" "$same"
printf '  merge, button to the box   median %.3f s\n' "$alone"
printf '  the driver process in all  median %.3f s  (Qt start-up and end included)\n' "$ours"
printf '  cp + cat >> + sync         median %.3f s\n' "$gnu"
printf '  the merge'"'"'s fsyncs          %s\n' "$fsyncs"
python3 -c "import sys; a,o,g=map(float,sys.argv[1:]); print('  ratio (merge / cp + cat + sync): %.2f   whole process / cp + cat + sync: %.2f (aim: at most 2)' % (a/g, o/g))" "$alone" "$ours" "$gnu"
report_row "merge 10 files into $BENCH_LINES lines, whole driver" "$ours" "cp + cat >> + sync" "$gnu" 2
