#!/bin/sh
# The README's DOSBox block follows the measured table: its frame-rate table is the summary
# scripts/release writes into the NFO, and its cycles line is the count DOSBOX.CONF sets.
#   check_readme.sh SOURCE_DIR
set -eu
cd "$1"
summary() { awk -v what="$1" -f packaging/dos/speed-summary.awk docs/dos-speed.txt; }
expected=$(summary table | sed 's/^  /    /')
cycles=$(summary cycles)
readme=$(sed -n '/^### In your own DOSBox/,/^## /p' README.md)
printf '%s\n' "$readme" | grep -qx "    cycles=fixed $cycles" ||
    { echo "README's DOSBox block does not set cycles=fixed $cycles, the count docs/dos-speed.txt gives"; exit 1; }
table=$(printf '%s\n' "$readme" | grep -A "$(printf '%s\n' "$expected" | wc -l)" -m 1 -- "$(printf '%s\n' "$expected" | head -n 1)" | head -n "$(printf '%s\n' "$expected" | wc -l)")
if [ "$table" != "$expected" ]; then
    echo "README's frame-rate table is not the one docs/dos-speed.txt gives; it should read:"
    printf '%s\n' "$expected"
    exit 1
fi
echo "README's DOSBox block: cycles=fixed $cycles and the table of docs/dos-speed.txt"
