#!/usr/bin/env bash
# Sets up, builds and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build
lay_starter_files
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
