#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks every .cpp and .h of src/, tests/, fuzz/ and bench/ against the root
# .clang-format without changing them; names each file that differs and fails
# when there is one. `cmake --build build --target format` rewrites them.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
command -v clang-format >/dev/null || { echo "needs clang-format (apt-get install clang-format)"; exit 1; }

mapfile -d '' files < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
offending=()
for f in "${files[@]}"; do
    clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || offending+=("$f")
done
if [ ${#offending[@]} -gt 0 ]; then
    echo "Not formatted (${#offending[@]} of ${#files[@]} files):"
    printf '  %s\n' "${offending[@]}"
    exit 1
fi
echo "All ${#files[@]} files formatted."
