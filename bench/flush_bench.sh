#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quipmill /S on the same 1,000,000-line file with its flushes to disk and with
# them made free (bench/free_flush.cpp, loaded with LD_PRELOAD, turns fsync and
# its kin into no-ops): what keeping the files safe on disk costs the sort.
# The aim: at most 1.15 times the run with free flushes.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
english_locale
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-5}"
SRC="$(corpus "$BENCH_LINES")"
DIR="$(program_folder)"
bench_driver free_flush >/dev/null
SHIM="$BENCH_ROOT/build-bench/bench/free_flush.so"
[ -f "$SHIM" ] || { echo "no $SHIM"; exit 1; }
mkdir -p "$WORK/runtime" && chmod 700 "$WORK/runtime"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/runtime"
case "$(stat -f -c %T "$DIR")" in
    tmpfs|ramfs) echo "note: $DIR is on $(stat -f -c %T "$DIR"), where a flush costs nothing anyway (WORK= a folder on a disk)" ;;
esac

# The program sorts in place, so every run starts again from the same bytes
# (and the backup from an empty file), written out first: each run's flushes
# write its own files only, the backup and the sorted file, as a user's would.
restore="cp '$SRC' '$DIR/tags.tag' && : > '$DIR/tags.bak' && sync"
hyperfine -w 1 -r "$RUNS" --prepare "$restore" \
    --export-json "$WORK/flush-real.json" "'$DIR/quipmill' /S"
hyperfine -w 1 -r "$RUNS" --prepare "$restore" \
    --export-json "$WORK/flush-free.json" "env LD_PRELOAD='$SHIM' '$DIR/quipmill' /S"

eval "$restore"
env LD_PRELOAD="$SHIM" "$DIR/quipmill" /S
cmp -s "$SRC" "$DIR/tags.bak" || { echo "the backup file is not the previous file"; exit 1; }
[ "$(wc -l < "$DIR/tags.tag")" -eq "$(wc -l < "$SRC")" ] || { echo "the sorted file lost lines"; exit 1; }
real=$(median_of "$WORK/flush-real.json")
free=$(median_of "$WORK/flush-free.json")
echo
printf '/S of %s lines, with and without flushes to disk (%s)\n' "$BENCH_LINES" "$(stat -f -c %T "$DIR")"
printf '  quipmill /S                  median %.3f s\n' "$real"
printf '  quipmill /S, flushes free    median %.3f s\n' "$free"
python3 - "$real" "$free" <<'PY'
import sys
real, free = map(float, sys.argv[1:3])
print('  ratio (flushed / free): %.2f   required: <= 1.15 %s' % (
    real / free, 'met' if real <= 1.15 * free else 'MISSED'))
PY
report_row "/S, $BENCH_LINES lines, flushed" "$real" "/S with free flushes" "$free" 1.15
