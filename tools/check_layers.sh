#!/usr/bin/env bash
# tools/check_layers.sh [SRC_DIR]
# The source folders call one way, from the top down:
#   app -> screens -> present -> net -> engine -> core -> input
# Each folder may include headers of its own and of the folders below it,
# never of a folder above; and the engine includes no Allegro header, so it
# runs without a display, a keyboard or a sound card. The one header the
# build makes, bolvex_version.h, stands below them all. Prints each include
# that breaks this and exits 1 if there is one.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
layers=(input core engine net present screens app)  # bottom first

rank_of() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" != "$1" ] || { echo "$i"; return; }
    done
    echo -1
}

broken=0
for folder in "${layers[@]}"; do
    own=$(rank_of "$folder")
    [ -d "$src/$folder" ] || { echo "no folder $src/$folder" >&2; exit 1; }
    while IFS=: read -r file line included; do
        [ "$included" != bolvex_version.h ] || continue
        target=$(rank_of "${included%%/*}")
        if [ "$target" -gt "$own" ]; then
            echo "$file:$line: $folder includes $included, from a folder above it"
            broken=1
        elif [ "$target" -lt 0 ]; then
            echo "$file:$line: $folder includes $included, from no folder of the game"
            broken=1
        fi
    done < <(grep -HnoE '^#include "[^"]+"' "$src/$folder"/* | sed -E 's/#include "([^"]+)"$/\1/')
done
if grep -HnE '^#include <(allegro|alleg)[^>]*>' "$src"/engine/*; then
    echo "the engine includes Allegro"
    broken=1
fi
exit $broken
