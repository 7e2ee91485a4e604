#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS seconds (default 30).
# Each starts from its seeds in fuzz/corpus/<target>/; findings and the corpus
# it grows stay in build-fuzz/; a crash, a failed check, a leak
# or a hang (over 10 s for one input) fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-30}"
BUILD="${FUZZ_BUILD:-$ROOT/build-fuzz}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUIPMILL_FUZZ=ON >/dev/null
fi
cmake --build "$BUILD" --target fuzz_all -j "$(nproc)"
# The targets as fuzz/CMakeLists.txt made them (every fuzz/fuzz_*.cpp).
mapfile -t TARGETS < "$BUILD/fuzz/targets.txt"
[ ${#TARGETS[@]} -gt 0 ] || { echo "no fuzz targets in $BUILD/fuzz/targets.txt"; exit 1; }

# run_one TARGET: runs one target in a folder of its own; its exit status is the fuzzer's.
run_one() {
    local target="$1" dir="$BUILD/fuzz/run-$1"
    mkdir -p "$BUILD/fuzz/corpus-$target" "$dir"
    rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*
    # New inputs go to the build folder's corpus; the seeds kept in the
    # repository (fuzz/corpus/<target>/) are read only.
    local seeds=()
    [ -d "$ROOT/fuzz/corpus/$target" ] && seeds=("$ROOT/fuzz/corpus/$target")
    (cd "$dir" && "../$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 "../corpus-$target" "${seeds[@]}" >"../$target.log" 2>&1)
}

# The targets run side by side when the machine has the cores for it.
pids=()
for target in "${TARGETS[@]}"; do
    if [ "$(nproc)" -ge 4 ]; then
        run_one "$target" &
        pids+=($!)
    else
        run_one "$target" && pids+=(0) || pids+=($?)
    fi
done

status=0
for i in "${!TARGETS[@]}"; do
    target="${TARGETS[$i]}"
    if [ "$(nproc)" -ge 4 ]; then
        wait "${pids[$i]}" && rc=0 || rc=$?
    else
        rc="${pids[$i]}"
    fi
    log="$BUILD/fuzz/$target.log"
    echo "== $target: $SECONDS_EACH s, $(grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" | tr -s ' ' | tr '\n' ' ')"
    if [ "$rc" -ne 0 ] || ls "$BUILD/fuzz/run-$target"/crash-* "$BUILD/fuzz/run-$target"/leak-* \
            "$BUILD/fuzz/run-$target"/timeout-* >/dev/null 2>&1; then
        echo "!! $target failed; findings in $BUILD/fuzz/run-$target:"
        grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$log" | head -n 20
        status=1
    fi
done
exit $status
