#!/usr/bin/env bash
# compare_builds.sh FIRST SECOND
# The same file from two builds: prints the SHA-256 of each, and exits 0 when
# they are the same bytes; else diffoscope says where they differ (its first
# 200 lines) and it exits 1.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
    echo "usage: $0 FIRST SECOND (two files)" >&2
    exit 2
fi
echo "$(basename "$1"):"
for file in "$1" "$2"; do
    echo "  $(sha256sum < "$file" | cut -d' ' -f1)  $file"
done
if cmp -s "$1" "$2"; then
    exit 0
fi
echo "  DIFFERENT; diffoscope:"
diffoscope --no-progress --text - "$1" "$2" 2>&1 | head -n 200 | sed 's/^/    /' || true
exit 1
