#!/usr/bin/env bash
# Both ways of starting the game, ./play and the installed bolvex command,
# pass the player's arguments on untouched, start the game in its data folder
# and name the folder the player was in (BOLVEX_STARTED_IN), so that a
# relative file among the arguments still means what the player typed. Each
# runs here with a stand-in game that reports what it was given.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in game: its working folder, the variable, then one line per argument.
stand_in() {
    mkdir -p "$(dirname "$1")"
    printf '#!/bin/sh\npwd -P\necho "started in: ${BOLVEX_STARTED_IN-unset}"\n' > "$1"
    printf 'for a in "$@"; do echo "arg: [$a]"; done\n' >> "$1"
    chmod +x "$1"
}

# ./play in a copy of the tree whose set-up installs and builds nothing.
mkdir -p "$scratch/tree/tools" "$scratch/tree/build/run/img"
cp "$root/play" "$scratch/tree/play"
printf 'game_packages=()\nensure_packages() { :; }\nbuild_game() { :; }\n' \
    > "$scratch/tree/tools/setup.sh"
stand_in "$scratch/tree/build/run/bolvex"

# The installed command, laid out as the package lays it out.
mkdir -p "$scratch/usr/games" "$scratch/usr/share/games/bolvex"
sed -e 's|@launcher_to_data@|../share/games/bolvex|' \
    -e 's|@launcher_to_game@|../lib/games/bolvex/bolvex|' \
    "$root/packaging/bolvex.in" > "$scratch/usr/games/bolvex"
chmod +x "$scratch/usr/games/bolvex"
stand_in "$scratch/usr/lib/games/bolvex/bolvex"
ln -s "$scratch/usr/games/bolvex" "$scratch/linked-bolvex"  # as a menu entry or PATH might

mkdir -p "$scratch/player/logs"
ln -s "$scratch/player/logs" "$scratch/logs-link"  # started in a linked folder
failed=0
check() {  # LAUNCHER DATA_FOLDER STARTED_IN ARGS...: runs it from STARTED_IN
    local launcher=$1 data=$2 from=$3
    shift 3
    local wanted got
    wanted=$(cd "$data" && pwd -P
             echo "started in: $(cd "$from" && pwd -P)"
             for a in "$@"; do echo "arg: [$a]"; done)
    if ! got=$(cd "$from" && "$launcher" "$@"); then
        echo "$launcher failed from $from"
        failed=1
        return
    fi
    if [ "$got" != "$wanted" ]; then
        echo "$launcher $* from $from:"
        diff <(echo "$wanted") <(echo "$got") || true
        failed=1
    fi
}
for launcher in "$scratch/tree/play" "$scratch/usr/games/bolvex" "$scratch/linked-bolvex"; do
    case $launcher in
        */play) data=$scratch/tree/build/run ;;
        *) data=$scratch/usr/share/games/bolvex ;;
    esac
    check "$launcher" "$data" "$scratch/player"
    check "$launcher" "$data" "$scratch/player" --host --step-log log.txt
    check "$launcher" "$data" "$scratch/logs-link" --step-log ../log.txt --scale 2
    check "$launcher" "$data" "$scratch/player" --step-log "a log with spaces.txt" "" '$HOME' '*'
done
[ "$failed" = 0 ] || exit 1
echo "both launchers pass the arguments on, run in the data folder and say where the player was"
