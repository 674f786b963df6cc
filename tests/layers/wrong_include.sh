#!/usr/bin/env bash
# The layer check must catch what it is there for: a copy of the source with
# one include from a folder above, and one with Allegro in the engine, must
# each fail it, naming the file; the source as it is must pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/tools/check_layers.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$check" "$root/src" || { echo "the source itself breaks the layers"; exit 1; }

expect_caught() {  # FILE LINE: the line added to a fresh copy must fail the check
    rm -rf "$scratch/src"
    cp -r "$root/src" "$scratch/src"
    sed -i "1a $2" "$scratch/src/$1"
    if out=$("$check" "$scratch/src"); then
        echo "not caught: $2 in $1"
        exit 1
    fi
    grep -q "$1" <<< "$out" || { echo "caught, but $1 not named: $out"; exit 1; }
}
expect_caught engine/rebound.cpp '#include "screens/menus.h"'
expect_caught core/waits.cpp '#include "app/program_flow.h"'
expect_caught present/frame.cpp '#include "screens/screen_text.h"'
expect_caught engine/random.cpp '#include <allegro.h>'
echo "the layer check passes the source and catches each wrong include"
