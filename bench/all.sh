#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every benchmark in one run, then one table: each job of the program beside
# the tool it is measured against, the ratio of their medians in this run and
# the aim for that ratio. The sort and the de-dupe run on 1,000,000 and on
# 5,000,000 lines, the search, the merge, the pick and the sort against itself
# with free flushes on 1,000,000, the export on 100,000. Nothing is asserted:
# the table is for reading.
#
#   bench/all.sh                 RUNS=5 (fewer for a quick look: RUNS=2)
#   LINES=1000000 BIG_LINES=5000000 EXPORT_LINES=100000   the sizes
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
HERE="$(dirname "${BASH_SOURCE[0]}")"
export SUMMARY="$WORK/table.txt"
: > "$SUMMARY"
LOG="$WORK/all.log"
: > "$LOG"
export RUNS="${RUNS:-5}"

run() {
    echo "== $*" | tee -a "$LOG"
    env "$@" >> "$LOG" 2>&1 || echo "   failed: see $LOG"
}
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/sort_bench.sh"
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/flush_bench.sh"
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/dedupe_bench.sh"
run QUIPMILL_BENCH_LINES="${BIG_LINES:-5000000}" SERIAL_SORT=0 "$HERE/sort_bench.sh"
run QUIPMILL_BENCH_LINES="${BIG_LINES:-5000000}" "$HERE/dedupe_bench.sh"
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/search_bench.sh"
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/merge_bench.sh"
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/collections_bench.sh"
run QUIPMILL_BENCH_LINES="${EXPORT_LINES:-100000}" "$HERE/export_bench.sh"
run QUIPMILL_BENCH_LINES=100000 "$HERE/results_bench.sh"
run QUIPMILL_BENCH_LINES="${LINES:-1000000}" "$HERE/pick_bench.sh"

echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
python3 - "$SUMMARY" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
print("| job | Quipmill | anchor | ratio | aim |")
print("|---|---|---|---|---|")
for job, ours, anchor_name, anchor, aim in rows:
    ours, anchor, aim = float(ours), float(anchor), float(aim)
    ratio = ours / anchor
    print("| %s | %.3f s | %s %.3f s | %.2f | <= %.2f %s |" % (
        job, ours, anchor_name, anchor, ratio, aim, "met" if ratio <= aim else "not met"))
PY
# The results window has no anchor: its aim is 100,000 lines in under 0.2 s.
# The pick's aim is its own too: each job at most 0.1 s whole process.
sed -n "s/^pick: slowest of the jobs \([0-9.]*\) s.*\$/--pick, --cycle and the filters on ${LINES:-1000000} lines, the slowest: \1 s (aim at most 0.1 s)/p" "$LOG"
sed -n 's/^  appending, first line to last repaint *median \([0-9.]*\) s$/results window, 100,000 lines appended: \1 s (aim under 0.2 s)/p' "$LOG"
