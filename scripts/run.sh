#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts Quipmill on the starter files beside the executable.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Only what the program needs: a build folder made here builds no tests
# (BUILD_TESTING=OFF) until test.sh turns them on, and only the program is built.
install_packages "${PROGRAM_PACKAGES[@]}"
new=()
[ -f "$BUILD/CMakeCache.txt" ] || new=(-DBUILD_TESTING=OFF)
BUILD_TARGET=quipmill build "$BUILD" "${new[@]}"
lay_starter_files
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: run it under a virtual screen, e.g. 'xvfb-run -a scripts/run.sh', or with QT_QPA_PLATFORM=offscreen."
    exit 1
fi
exec "$BUILD/src/quipmill" "$@"
