#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The search window, run offscreen through the real windows (Search, the text
# typed, OK, the box answered), against grep -F -i -c for the same text, on the
# same 1,000,000-line file.
#
#   bench/search_bench.sh            TEXT=tagline RUNS=10 QUIPMILL_BENCH_LINES=1000000
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
TEXT="${TEXT:-tagline}"
RUNS="${RUNS:-10}"
DRIVER="$(bench_driver search_driver)"
SRC="$(corpus "$BENCH_LINES")"

DIR="$WORK/search"
mkdir -p "$DIR"
printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n' "$SRC" "$DIR/tags.bak" > "$DIR/QUIPMILL.INI"
: > "$DIR/tags.bak"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
chmod 700 "$WORK"
# grep in the English UTF-8 locale the other benchmarks use; its time in the
# C locale (where -i folds a to z only, as the search does) is shown too.
english_locale

ours_found=$("$DRIVER" "$DIR" "$TEXT" 2>/dev/null)
gnu_found=$(grep -F -i -c -- "$TEXT" "$SRC")
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/search-ours.json" \
    "$DRIVER $DIR '$TEXT'"
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/search-gnu.json" \
    "grep -F -i -c -- '$TEXT' $SRC"
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/search-gnu-c.json" \
    "env LC_ALL=C grep -F -i -c -- '$TEXT' $SRC"

# The parts of the whole driver: its start and end alone (the same windows over
# an empty tagline file), and the reading and matching alone (a text that
# occurs nowhere, so the results window takes no line).
EMPTY="$WORK/search-empty"
mkdir -p "$EMPTY"
: > "$EMPTY/tags.tag"
: > "$EMPTY/tags.bak"
printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n' "$EMPTY/tags.tag" "$EMPTY/tags.bak" > "$EMPTY/QUIPMILL.INI"
NOWHERE="${NOWHERE:-zqxjv}"
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/search-empty.json" \
    "$DRIVER $EMPTY '$TEXT'"
hyperfine -N -w 2 -r "$RUNS" --output=pipe --export-json "$WORK/search-nowhere.json" \
    "$DRIVER $DIR '$NOWHERE'"

# The search alone, from OK to the box, as the driver measures it.
inside=()
for _ in $(seq "$RUNS"); do
    inside+=("$("$DRIVER" "$DIR" "$TEXT" 2>&1 >/dev/null | sed -n 's/^search \([0-9.]*\) ms$/\1/p')")
done
inside_median=$(printf '%s\n' "${inside[@]}" | sort -n | python3 -c 'import sys,statistics; print(statistics.median(float(x) for x in sys.stdin))')

ours=$(median_of "$WORK/search-ours.json"); gnu=$(median_of "$WORK/search-gnu.json")
gnu_c=$(median_of "$WORK/search-gnu-c.json")
empty=$(median_of "$WORK/search-empty.json"); nowhere=$(median_of "$WORK/search-nowhere.json")
alone=$(python3 -c "import sys; print(float(sys.argv[1]) / 1000)" "$inside_median")
echo
printf 'search for "%s" in %s lines\n' "$TEXT" "$BENCH_LINES"
printf '  search window, OK to the box   median %.3f s  %s\n' "$alone" "$ours_found"
printf '  the driver process in all      median %.3f s  (Qt start-up and end included)\n' "$ours"
printf '  grep -F -i -c (%s)    median %.3f s  %s lines\n' "$LC_ALL" "$gnu" "$gnu_found"
printf '  grep -F -i -c (C locale)       median %.3f s\n' "$gnu_c"
printf '  the driver over an empty file  median %.3f s  (start and end alone)\n' "$empty"
printf '  the driver, "%s" (no hit)   median %.3f s  (reading and matching, no window lines)\n' "$NOWHERE" "$nowhere"
python3 - "$alone" "$ours" "$gnu" "$gnu_c" "$empty" "$nowhere" <<'PY'
import sys
alone, whole, gnu, gnu_c, empty, nowhere = map(float, sys.argv[1:])
print('  ratio (search / grep): %.2f   whole process / grep: %.2f   search / grep in C: %.2f'
      % (alone / gnu, whole / gnu, alone / gnu_c))
# grep -c shows no line; the search puts every hit into the results window.
print('  like with like: reading and matching (no hit, less start and end) / grep: %.2f;'
      ' the window\'s lines: %.3f s' % ((nowhere - empty) / gnu, whole - nowhere))
PY
report_row "search \"$TEXT\", $BENCH_LINES lines, whole driver" "$ours" "grep -F -i -c" "$gnu" 1.3
