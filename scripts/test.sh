#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: the formatting of the sources and
# their licence lines; everything built, not run, as Release with GCC (-O3,
# where GCC 12 warns of things -O2 does not) and with clang, then clang-tidy
# over src/ (.clang-tidy); the fuzz targets for a short while each; the whole
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer; then the
# whole suite of the normal build.
# QUICK=1 runs only the last. Every build treats compiler warnings as errors.
# JOBS sets the jobs at once (one a processor unless set).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
export QT_QPA_PLATFORM=offscreen
status=0

if [ -z "${QUICK:-}" ]; then
    echo "== formatting (clang-format --dry-run -Werror)"
    "$ROOT/scripts/check_format.sh" || status=1

    echo "== licence lines (SPDX)"
    "$ROOT/scripts/check_licence.sh" || status=1

    # Each of these three goes on to the next step when it fails.
    echo "== everything built as Release (GCC, -O3)"
    build "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release -DQUIPMILL_WERROR=ON \
        -DBUILD_TESTING=ON -DQUIPMILL_BENCH=ON || status=1

    echo "== everything built with clang"
    CXX=clang++ build "$ROOT/build-clang" -DCMAKE_BUILD_TYPE=Release -DQUIPMILL_WERROR=ON \
        -DBUILD_TESTING=ON -DQUIPMILL_BENCH=ON || status=1

    echo "== clang-tidy over src/ (.clang-tidy)"
    "$ROOT/scripts/clang_tidy.sh" "$ROOT/build-clang" || status=1

    echo "== fuzz targets, ${FUZZ_SECONDS:-30} s each"
    "$ROOT/fuzz/run.sh" "${FUZZ_SECONDS:-30}" || status=1

    echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    build "$ROOT/build-asan" -DQUIPMILL_SANITIZE=ON -DQUIPMILL_WERROR=ON -DBUILD_TESTING=ON
    (cd "$ROOT/build-asan" && QUIPMILL_SANITIZED=1 ctest --output-on-failure -j "$JOBS") || status=1
fi

echo "== the suite"
build "$BUILD" -DQUIPMILL_WERROR=ON -DBUILD_TESTING=ON
lay_starter_files
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS") || status=1
exit $status
