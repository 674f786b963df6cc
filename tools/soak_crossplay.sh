#!/usr/bin/env bash
# soak_crossplay.sh N [BUILD_DIR]: plays the two cross-play matches of the
# Wine tests (a Linux host and a Windows guest, and the other way round,
# through the relay's bad link) N times in all, one at a time (a Wine match
# takes two cores), and counts the matches played to their end and the links
# lost; for each match, the longest wait between two copies of a reliable
# message each way, from the relay's capture (tools/capture_waits.py). Each run's folders (both step logs, the relay's capture of every
# datagram, the games' --verbose lines) are kept under BUILD_DIR/soak-crossplay/
# for a run that failed, and removed for one that passed (kept too with
# BOLVEX_SOAK_KEEP_ALL=1).
#
# Builds nothing: the build must hold the Windows zip and the Wine prefix
# (./check, or tools/windows/build.sh and cmake -DBOLVEX_WINDOWS_ZIP=...).
# Exit code 0 when every match was played to its end.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
    echo "usage: $0 N [BUILD_DIR]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
runs=$1
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
build=${2:-$here/../build}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "$0: $build holds no tests" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
cases=(wine_network.a_linux_host_and_a_windows_guest_play_a_match_to_its_end
       wine_network.a_windows_host_and_a_linux_guest_play_a_match_to_its_end)
if ! ctest --test-dir "$build" -N -R "^${cases[0]}\$" | grep -q ": ${cases[0]}\$"; then
    echo "$0: $build has no Wine tests (no Windows zip given to cmake?)" >&2
    exit 2
fi
logs=$build/soak-crossplay
mkdir -p "$logs"

played=0
lost=0
other=0
summary() {
    echo
    echo "cross-play soak: $((played + lost + other)) of $runs matches, $played played to" \
        "their end, $lost links lost, $other failed otherwise"
    echo "kept: $logs"
}
trap 'summary; exit 130' INT TERM
# Started in the background, the shell ignores INT: stop it with TERM.

for ((run = 1; run <= runs; run++)); do
    name=${cases[run % 2]}
    folder=$logs/run-$run
    rm -rf "$folder"
    mkdir -p "$folder"
    start=$(date +%s)
    # The test's own folders go under the run's, and stay there.
    TMPDIR=$folder BOLVEX_KEEP_RUNS=1 ctest --test-dir "$build" -R "^$name\$" \
        --output-on-failure --timeout 600 > "$folder/ctest.log" 2>&1
    code=$?
    took=$(($(date +%s) - start))
    # How long a reliable message waited between two copies, each way.
    for capture in "$folder"/*/relay-*.log; do
        [ -f "$capture" ] && /usr/bin/python3 "$here/capture_waits.py" "$capture" |
            sed 's/^.*relay-[0-9]*\.log: /    /'
    done
    if ((code == 0)); then
        played=$((played + 1))
        [ -n "${BOLVEX_SOAK_KEEP_ALL:-}" ] || rm -rf "$folder"
        echo "match $run/$runs (${name#wine_network.}): played to its end, $took s"
    elif grep -q "connection to the other player was lost" "$folder/ctest.log"; then
        lost=$((lost + 1))
        echo "match $run/$runs (${name#wine_network.}): LINK LOST, $took s, kept in $folder"
    else
        other=$((other + 1))
        echo "match $run/$runs (${name#wine_network.}): failed, $took s, kept in $folder"
    fi
done

summary
((played == runs))
