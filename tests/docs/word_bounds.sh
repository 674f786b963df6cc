#!/usr/bin/env bash
# The README is for players and stays short; each document of docs/ has a
# bound of its own, so that what is for operators and maintainers stays
# readable too. A new document needs its row here.
set -euo pipefail
top=${1:?usage: word_bounds.sh SOURCE_DIR}
bounds=(
    README.md 1300
    docs/benchmark.md 3600  # raised for the join by code: the DHT, the same network
    docs/benchmark_history.md 1400
    docs/building.md 850
    docs/dht.md 2800  # raised for how the game joins by code over the DHT, its two nodes kept apart
    docs/fuzzing.md 1100
    docs/layout.md 700  # raised for the match driver's row
    docs/match_step.md 400
    docs/meeting.md 2600
    docs/network.md 3400  # raised for the same network, the four ways and the host that moves
    docs/replays.md 900
    docs/running.md 950
    docs/testing.md 3200  # raised for the tests of the same network, the DHT and the turn
    docs/windows.md 2300
)
declare -A bound
for ((i = 0; i < ${#bounds[@]}; i += 2)); do bound[${bounds[i]}]=${bounds[i + 1]}; done
status=0
for file in README.md "$top"/docs/*.md; do
    name=${file#"$top"/}
    [ "$file" = README.md ] && { name=README.md; file=$top/README.md; }
    words=$(wc -w <"$file")
    if [ -z "${bound[$name]:-}" ]; then
        echo "$name has no word bound: give it a row in $0"
        status=1
    elif [ "$words" -gt "${bound[$name]}" ]; then
        echo "$name has $words words, over its bound of ${bound[$name]}"
        status=1
    fi
done
for name in "${!bound[@]}"; do
    [ -e "$top/$name" ] || { echo "$name has a bound but is not there"; status=1; }
done
exit $status
