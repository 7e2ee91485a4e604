#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quipmill --pick, --pick --cycle and the filters, each the whole process, on
# the same file as shuf -n 1 and fortune (on the same lines made into a
# fortune file by strfile), and the peak memory of each on the file and on one
# a tenth its size: a pick holds the same memory whatever the file's length.
# The aim: at most 0.1 s each on 1,000,000 lines.
#
#   bench/pick_bench.sh              RUNS=20 QUIPMILL_BENCH_LINES=1000000
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BENCH_LINES="${QUIPMILL_BENCH_LINES:-1000000}"
RUNS="${RUNS:-20}"
FORTUNE="$(command -v fortune || echo /usr/games/fortune)"
[ -x "$FORTUNE" ] || { echo "needs fortune and strfile (apt-get install fortune-mod)"; exit 1; }
STRFILE="$(command -v strfile || echo /usr/bin/strfile)"
# The program folder's own binary, built first: --pick on named files needs no
# settings, and the cycle's state goes beside its settings file.
PROGRAM="$(program_folder)/quipmill"
BIG="$(corpus "$BENCH_LINES")"
SMALL="$(corpus "$((BENCH_LINES / 10))")"
# No display: --pick needs none. The output in the locale's character set.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export LC_ALL=C.UTF-8

# The same lines as a fortune file: each line one fortune, "%" between.
fortunes() {
    local file="$WORK/$(basename "$1" .tag).fortunes"
    if [ ! -f "$file.dat" ]; then
        tr -d '\r' < "$1" | sed 's/^%/ %/; a %' > "$file"
        "$STRFILE" -s "$file" "$file.dat"
    fi
    echo "$file"
}
BIG_FORTUNES="$(fortunes "$BIG")"
SMALL_FORTUNES="$(fortunes "$SMALL")"

median() {  # median NAME COMMAND...: hyperfine's median of the command, in seconds
    local name="$1"
    shift
    hyperfine -N -w 2 -r "$RUNS" --export-json "$WORK/pick-$name.json" "$*" >/dev/null
    median_of "$WORK/pick-$name.json"
}
state() { rm -f "$(dirname "$PROGRAM")"/cycle-*; }

declare -A jobs=(
    [pick]="--pick"
    [cycle]="--pick --cycle"
    [length]="--pick --max-length 40"
    [match]="--pick --match love"
    [raw]="--pick --raw"
)
order=(pick cycle length match raw)
declare -A times big_kb small_kb
for job in "${order[@]}"; do
    times[$job]=$(median "$job" "$PROGRAM ${jobs[$job]} $BIG")
    big_kb[$job]=$(peak_kb $PROGRAM ${jobs[$job]} "$BIG")
    small_kb[$job]=$(peak_kb $PROGRAM ${jobs[$job]} "$SMALL")
done
# The first pick of a cycle also counts the file: the state made anew each run.
hyperfine -w 2 -r "$RUNS" --prepare "rm -f $(dirname "$PROGRAM")/cycle-*" \
    --export-json "$WORK/pick-newcycle.json" "$PROGRAM --pick --cycle $BIG" >/dev/null
newcycle=$(median_of "$WORK/pick-newcycle.json")
state
printf 'One\r\n' > "$WORK/pick-one.tag"
start=$(median start "$PROGRAM --pick $WORK/pick-one.tag")
shuf=$(median shuf "shuf -n 1 $BIG")
fortune=$(median fortune "$FORTUNE $BIG_FORTUNES")
shuf_kb=$(peak_kb shuf -n 1 "$BIG")
fortune_kb=$(peak_kb "$FORTUNE" "$BIG_FORTUNES")
fortune_small_kb=$(peak_kb "$FORTUNE" "$SMALL_FORTUNES")

echo
printf 'one tagline picked from %s lines (%s MB), %s runs each, whole process\n' \
    "$BENCH_LINES" "$(du -m "$BIG" | cut -f1)" "$RUNS"
printf '  %-40s %8s   %s\n' "" "median" "peak memory, $BENCH_LINES / $((BENCH_LINES / 10)) lines"
for job in "${order[@]}"; do
    printf '  quipmill %-31s %7.3f s   %s KB / %s KB\n' "${jobs[$job]}" "${times[$job]}" \
        "${big_kb[$job]}" "${small_kb[$job]}"
done
printf '  quipmill %-31s %7.3f s\n' "--pick --cycle, a new cycle" "$newcycle"
printf '  quipmill %-31s %7.3f s\n' "--pick, a file of one line" "$start"
printf '  %-40s %7.3f s   %s KB\n' "shuf -n 1" "$shuf" "$shuf_kb"
printf '  %-40s %7.3f s   %s KB / %s KB\n' "fortune (strfile'd, same lines)" "$fortune" \
    "$fortune_kb" "$fortune_small_kb"
worst=$(printf '%s\n' "${times[@]}" "$newcycle" | sort -g | tail -n 1)
printf 'pick: slowest of the jobs %.3f s (aim at most 0.100 s)\n' "$worst"
report_row "--pick, $BENCH_LINES lines" "${times[pick]}" "shuf -n 1" "$shuf" 2.0
