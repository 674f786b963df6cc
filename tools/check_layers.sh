#!/usr/bin/env bash
# tools/check_layers.sh [SRC_DIR]        checks the includes of the source folders
# tools/check_layers.sh --table          prints the table below, a folder a line
# Each source folder may include its own headers and those of the folders its
# row below names, and no other folder's: a folder may not use what the
# folders it uses may use, so each row says all it allows. The rows are the
# "may use" column of docs/layout.md (the layer test holds the two to each
# other). The one header the build makes, bolvex_version.h, any folder may
# include; and the engine includes no Allegro header, so it runs without a
# display, a keyboard or a sound card. Every folder of the source needs a
# row. Prints each include that breaks this and exits 1 if there is one.
set -euo pipefail

declare -A may_use=(
    [app]="match screens present net engine core input"
    [match]="screens present net engine core input"
    [screens]="present net engine core input"
    [present]="engine core"
    [net]="engine core"
    [engine]=""
    [core]="input"
    [input]=""
    [meet]="net"
)

if [ "${1-}" = --table ]; then
    for folder in "${!may_use[@]}"; do
        echo "$folder: ${may_use[$folder]}"
    done | sort
    exit 0
fi
src=${1:-$(dirname "$0")/../src}

allowed() {  # FOLDER USED: whether FOLDER may include a header of USED
    [ "$1" = "$2" ] && return 0
    local use
    for use in ${may_use[$1]}; do
        [ "$use" != "$2" ] || return 0
    done
    return 1
}

broken=0
for folder in $(printf '%s\n' "${!may_use[@]}" | sort); do
    [ -d "$src/$folder" ] || { echo "no folder $src/$folder" >&2; exit 1; }
    while IFS=: read -r file line included; do
        [ "$included" != bolvex_version.h ] || continue
        used=${included%%/*}
        if [ "$used" = "$included" ] || [ -z "${may_use[$used]+known}" ]; then
            echo "$file:$line: $folder includes $included, from no folder of the game"
            broken=1
        elif ! allowed "$folder" "$used"; then
            echo "$file:$line: $folder includes $included;" \
                "$folder may use only: ${may_use[$folder]:-none}"
            broken=1
        fi
    done < <(grep -HnoE '^#include "[^"]+"' "$src/$folder"/* | sed -E 's/#include "([^"]+)"$/\1/')
done
for folder in "$src"/*/; do
    folder=$(basename "$folder")
    [ -n "${may_use[$folder]+known}" ] ||
        { echo "$src/$folder: a folder with no row in tools/check_layers.sh"; broken=1; }
done
if grep -HnE '^#include <(allegro|alleg)[^>]*>' "$src"/engine/*; then
    echo "the engine includes Allegro"
    broken=1
fi
exit $broken
