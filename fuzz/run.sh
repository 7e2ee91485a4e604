#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS seconds (default 30).
# Findings and the corpus stay in build-fuzz/; a crash, a failed check, a leak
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
status=0
for target in fuzz_readline fuzz_wholefile fuzz_settings fuzz_wholenumber fuzz_dedupe_key fuzz_numbered_name; do
    [ -x "$BUILD/fuzz/$target" ] || continue
    corpus="$BUILD/fuzz/corpus-$target"
    mkdir -p "$corpus"
    echo "== $target: $SECONDS_EACH s"
    log="$BUILD/fuzz/$target.log"
    if ! (cd "$BUILD/fuzz" && "./$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
            -max_len=4096 -print_final_stats=1 "$corpus" >"$log" 2>&1); then
        echo "!! $target failed:"
        grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$log" | head -n 20
        status=1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" | tr '\n' ' '
    echo
    if ls "$BUILD/fuzz"/crash-* "$BUILD/fuzz"/leak-* "$BUILD/fuzz"/timeout-* >/dev/null 2>&1; then
        echo "!! $target left findings in $BUILD/fuzz"
        status=1
    fi
done
exit $status
