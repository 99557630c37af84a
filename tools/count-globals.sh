#!/bin/sh
# Counts the program-wide mutable globals: every `extern` declaration in a
# header under src/ that is not `extern const` (nor an `extern "C"` block).
# Prints the count per header and the total.
#   tools/count-globals.sh            counts in the tree it lives in
#   tools/count-globals.sh -l         also lists every declaration
set -eu
cd "$(dirname "$0")/.."
list=$(grep -rn --include='*.h' -E '^[[:space:]]*extern[[:space:]]' src \
    | grep -v -E 'extern[[:space:]]+(const|constexpr)[[:space:]]' \
    | grep -v -E 'extern[[:space:]]+"C"' || true)
if [ "${1:-}" = "-l" ]; then
    printf '%s\n' "$list"
    echo
fi
printf '%s\n' "$list" | cut -d: -f1 | sort | uniq -c
printf 'total %s\n' "$(printf '%s\n' "$list" | grep -c . || true)"
