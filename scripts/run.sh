#!/usr/bin/env bash
# Sets up, builds and starts Quipmill on the starter files beside the executable.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build
lay_starter_files
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: run it under a virtual screen, e.g. 'xvfb-run -a scripts/run.sh', or with QT_QPA_PLATFORM=offscreen."
    exit 1
fi
exec "$BUILD/src/quipmill" "$@"
