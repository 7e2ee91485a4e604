#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: the formatting of the sources and
# their licence lines, the fuzz targets for a short while each, the whole
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# whole suite of the normal build.
# QUICK=1 runs only the last. Both builds treat compiler warnings as errors.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
export QT_QPA_PLATFORM=offscreen
status=0

if [ -z "${QUICK:-}" ]; then
    echo "== formatting (clang-format --dry-run -Werror)"
    "$ROOT/scripts/check_format.sh" || status=1

    echo "== licence lines (SPDX)"
    "$ROOT/scripts/check_licence.sh" || status=1

    echo "== fuzz targets, ${FUZZ_SECONDS:-30} s each"
    "$ROOT/fuzz/run.sh" "${FUZZ_SECONDS:-30}" || status=1

    echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    build "$ROOT/build-asan" -DQUIPMILL_SANITIZE=ON -DQUIPMILL_WERROR=ON -DBUILD_TESTING=ON
    (cd "$ROOT/build-asan" && QUIPMILL_SANITIZED=1 ctest --output-on-failure -j "$(nproc)") || status=1
fi

echo "== the suite"
build "$BUILD" -DQUIPMILL_WERROR=ON -DBUILD_TESTING=ON
lay_starter_files
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)") || status=1
exit $status
