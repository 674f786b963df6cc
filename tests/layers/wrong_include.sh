#!/usr/bin/env bash
# The layer check must catch what it is there for: a copy of the source with
# one include its folder may not use, or with Allegro in the engine, must
# fail it, naming the file; an include the folder's row allows must pass; the
# source as it is must pass; and the check's table must be the "may use"
# column of docs/layout.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/tools/check_layers.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$check" "$root/src" || { echo "the source itself breaks the layers"; exit 1; }

# The documented column, a folder a line as the check prints its table: the
# folders named in backquotes in the third cell of each src/ row.
documented=$(grep -E '^\| `src/[a-z]+` \|' "$root/docs/layout.md" |
    awk -F'|' '{ folder = $2; gsub(/[ `]|src\//, "", folder)
                 uses = ""; n = split($4, words, "`")
                 for (i = 2; i <= n; i += 2) uses = uses " " words[i]
                 print folder ":" uses }' | sort)
printed=$("$check" --table | sed -E 's/ +$//')
[ "$documented" = "$printed" ] ||
    { echo "docs/layout.md's \"may use\" column is not the check's table:"
      diff <(echo "$documented") <(echo "$printed") || true; exit 1; }

fresh_copy_with() {  # FILE LINE: a copy of the source with the line added to FILE
    rm -rf "$scratch/src"
    cp -r "$root/src" "$scratch/src"
    sed -i "1a $2" "$scratch/src/$1"
}
expect_caught() {  # FILE LINE: the line added to a fresh copy must fail the check
    fresh_copy_with "$1" "$2"
    if out=$("$check" "$scratch/src"); then
        echo "not caught: $2 in $1"
        exit 1
    fi
    grep -q "$1" <<< "$out" || { echo "caught, but $1 not named: $out"; exit 1; }
}
expect_passed() {  # FILE LINE: the line added to a fresh copy must pass the check
    fresh_copy_with "$1" "$2"
    out=$("$check" "$scratch/src") || { echo "refused, though allowed: $2 in $1: $out"; exit 1; }
}
# From a folder above.
expect_caught engine/rebound.cpp '#include "screens/menus.h"'
expect_caught core/waits.cpp '#include "app/program_flow.h"'
expect_caught present/frame.cpp '#include "screens/screen_text.h"'
# From a folder below that the row does not name: each of these passed a
# check that only ranked the folders in a line.
expect_caught engine/rebound.cpp '#include "input/input.h"'
expect_caught present/frame.cpp '#include "input/input.h"'
expect_caught net/messages.cpp '#include "input/input.h"'
# From no folder of the game, and Allegro in the engine.
expect_caught screens/menus.cpp '#include "menus.h"'
expect_caught engine/random.cpp '#include <allegro.h>'
# What the rows allow, a folder further down among them.
expect_passed screens/pause_notice.cpp '#include "input/input.h"'
expect_passed screens/pause_notice.cpp '#include "present/frame.h"'
expect_passed app/shut_down.cpp '#include "input/pads.h"'
expect_passed engine/random.cpp '#include "bolvex_version.h"'
# A new folder needs a row of its own.
mkdir -p "$scratch/src/replay"
echo '#include "engine/match_state.h"' > "$scratch/src/replay/replay.cpp"
if out=$("$check" "$scratch/src"); then
    echo "not caught: a folder with no row"
    exit 1
fi
grep -q "src/replay" <<< "$out" || { echo "caught, but src/replay not named: $out"; exit 1; }
echo "the layer check passes the source, follows each folder's row and catches each wrong include"
