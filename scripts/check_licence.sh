#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every source file of the project names its licence in an SPDX
# line near its top; names each file without one and fails when there is one.
# With --fix it adds the line instead (after a #! line, inside an XML file's
# declaration, or first), in the comment style of the file's kind.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
readonly ID="SPDX-License-Identifier: GPL-3.0-or-later"

mapfile -d '' files < <(find src tests fuzz bench scripts packaging .ci CMakeLists.txt -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' -o -name '*.ui' -o -name 'CMakeLists.txt' \
       -o -name '*.cmake' -o -name '*.sh' -o -name '*.py' -o -name 'run' -o -name '*.xml' \
       -o -name '*.xml.in' -o -name '*.desktop.in' -o -name '*.1.in' \) -print0 | sort -z)

# The comment that carries the line in a file of that name.
comment() {
    case "$1" in
        *.cpp|*.h|*.h.in) echo "// $ID" ;;
        *.ui|*.xml|*.xml.in) echo "<!-- $ID -->" ;;
        *.1.in) echo ".\\\" $ID" ;;
        *) echo "# $ID" ;;
    esac
}

missing=()
for f in "${files[@]}"; do
    head -n 3 "$f" | grep -qF "$ID" && continue
    if [ "${1:-}" != "--fix" ]; then
        missing+=("$f")
        continue
    fi
    line="$(comment "$f")"
    first="$(head -n 1 "$f")"
    if [[ "$first" == '#!'* || "$first" == '<?xml'* ]]; then
        { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$f"; } > "$f.spdx"
    else
        { printf '%s\n' "$line"; cat "$f"; } > "$f.spdx"
    fi
    chmod --reference="$f" "$f.spdx"
    mv "$f.spdx" "$f"
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "No licence line (${#missing[@]} of ${#files[@]} files; scripts/check_licence.sh --fix adds it):"
    printf '  %s\n' "${missing[@]}"
    exit 1
fi
echo "All ${#files[@]} files name their licence."
