# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the benchmark scripts: the build, a corpus, an English locale.
set -euo pipefail
BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$BENCH_ROOT/build}"
WORK="${WORK:-/tmp/quipmill-bench}"
CORPUS_SCRIPT="$BENCH_ROOT/bench/make_corpus.py"
# Made files carry the corpus maker's checksum: a changed maker makes them anew.
CORPUS_SUM="$(cksum < "$CORPUS_SCRIPT" | cut -d' ' -f1)"
mkdir -p "$WORK"

need() { command -v "$1" >/dev/null || { echo "needs $1 (apt-get install $2)"; exit 1; }; }
need hyperfine hyperfine
need python3 python3

# An English UTF-8 locale for GNU sort and for our collation alike.
english_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
        if [ "$(id -u)" -eq 0 ]; then
            command -v localedef >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq locales >/dev/null
            localedef -i en_US -f UTF-8 en_US.UTF-8
        else
            echo "needs the en_US.UTF-8 locale (localedef -i en_US -f UTF-8 en_US.UTF-8)"; exit 1
        fi
    fi
    export LC_ALL=en_US.UTF-8
}

# corpus COUNT [SEED]: the path of a corpus of COUNT lines (of seed SEED,
# default 1), made once.
corpus() {
    local file="$WORK/corpus-$CORPUS_SUM-$1-${2:-1}.tag"
    [ -f "$file" ] || python3 "$CORPUS_SCRIPT" "$1" "$file" --seed "${2:-1}"
    echo "$file"
}

# A program folder with the real binary and a settings file for tags.tag.
# The program is built first, so a benchmark never times an older binary.
program_folder() {
    local dir="$WORK/program"
    mkdir -p "$dir"
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S "$BENCH_ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$BUILD" --target quipmill -j "$(nproc)" >/dev/null
    cp "$BUILD/src/quipmill" "$dir/quipmill"
    printf '[Defaults]\r\nTagFile=%s\r\n[Backup]\r\nBackupFile=%s\r\n' "$dir/tags.tag" "$dir/tags.bak" > "$dir/QUIPMILL.INI"
    : > "$dir/tags.bak"
    echo "$dir"
}

# bench_driver NAME: builds a driver of bench/ (in build-bench/) and gives its path.
bench_driver() {
    local dir="$BENCH_ROOT/build-bench"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$BENCH_ROOT" -B "$dir" -DQUIPMILL_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$dir" --target "$1" -j "$(nproc)" >/dev/null
    echo "$dir/bench/$1"
}

# peak_kb CMD...: the peak resident memory of one run, in KB.
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

# median_of JSON: the median time in seconds from a hyperfine export.
median_of() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$1"; }

# report_row JOB OURS ANCHOR_NAME ANCHOR AIM: one row of the table that
# bench/all.sh prints (times in seconds, the aim a ratio), kept in
# $WORK/table.txt when SUMMARY is set.
report_row() {
    [ -n "${SUMMARY:-}" ] || return 0
    printf '%s\t%s\t%s\t%s\t%s\n' "$@" >> "$SUMMARY"
}
