#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy with the root .clang-tidy over every .cpp of src/ (and the
# headers of src/ they include), with the compile_commands.json of a build
# folder: the one named, else build-clang/ (the clang build of scripts/test.sh);
# a GCC build folder serves as well. The folder must be built, for the forms'
# headers Qt generates. Names every finding and fails when there is one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DIR="${1:-$ROOT/build-clang}"
command -v run-clang-tidy >/dev/null || { echo "needs run-clang-tidy (apt-get install clang-tidy)"; exit 1; }
[ -f "$DIR/compile_commands.json" ] || { echo "no compile_commands.json in $DIR: configure and build it first"; exit 1; }
# The sources of src/ only: the build folder's own (Qt's moc, the resources) are left out.
run-clang-tidy -quiet -j "${JOBS:-$(nproc)}" -p "$DIR" -header-filter "^$ROOT/src/" \
    "^$ROOT/src/.*\.cpp$" >"$DIR/clang-tidy.log" 2>&1 && rc=0 || rc=$?
files=$(grep -c '^clang-tidy' "$DIR/clang-tidy.log" || true)
if [ "$rc" -ne 0 ]; then
    sed 's/\x1b\[[0-9;]*m//g' "$DIR/clang-tidy.log" | grep -E '(warning|error):' | sort -u
    echo "clang-tidy found the above in the $files files of src/ (all of its output: $DIR/clang-tidy.log)"
    exit 1
fi
echo "clang-tidy: nothing found in the $files files of src/."
