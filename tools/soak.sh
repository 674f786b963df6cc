#!/usr/bin/env bash
# soak.sh N [BUILD_DIR]: runs every test of BUILD_DIR (default: the repository's
# build/) N times in a row, with the ctest arguments ./check uses, whatever
# each run gives, then prints a summary: runs, green runs, each failing test
# with how many runs it failed in, and the shortest, median and longest run.
#
# Builds nothing: run ./check once first (it builds the game, the Debian
# package, the Windows zip and the Wine prefix the tests take). Each run's
# output is kept in BUILD_DIR/soak/. Exit code 0 when every run was green.
# Ctrl-C stops after printing the summary of the runs done so far.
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
    echo "$0: $build holds no tests; run ./check first" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
logs=$build/soak
mkdir -p "$logs"
rm -f "$logs"/run-*.log

done_runs=0
green=0
seconds=()
declare -A failed=()

summary() {
    echo
    echo "soak of $build: $done_runs of $runs runs done, $green green"
    if ((${#failed[@]})); then
        echo "failing tests (runs failed in):"
        for name in "${!failed[@]}"; do
            printf '  %3d  %s\n' "${failed[$name]}" "$name"
        done | sort -k1,1nr -k2
    fi
    if ((done_runs)); then
        sorted=($(printf '%s\n' "${seconds[@]}" | sort -n))
        n=${#sorted[@]}
        if ((n % 2)); then
            median=${sorted[n / 2]}
        else
            median=$(((sorted[n / 2 - 1] + sorted[n / 2]) / 2))
        fi
        echo "time per run: min ${sorted[0]} s, median $median s, max ${sorted[n - 1]} s"
    fi
    echo "logs: $logs/run-*.log"
}

trap 'summary; exit 130' INT TERM

for ((run = 1; run <= runs; run++)); do
    log=$logs/run-$run.log
    start=$(date +%s)
    # The same arguments as ./check's test run.
    ctest --test-dir "$build" --output-on-failure --timeout 900 -j8 > "$log" 2>&1
    code=$?
    took=$(($(date +%s) - start))
    seconds+=("$took")
    done_runs=$run
    # ctest lists what failed as "<tab> 49 - name (Failed)" after this line.
    names=$(sed -n '/^The following tests FAILED:/,$p' "$log" |
        sed -n 's/^[[:space:]]*[0-9]\{1,\} - \(.*\) (\(.*\))[[:space:]]*$/\1 (\2)/p')
    if ((code == 0)) && [ -z "$names" ]; then
        green=$((green + 1))
        echo "run $run/$runs: green, $took s"
    else
        [ -n "$names" ] || names="ctest itself (exit code $code)"
        while IFS= read -r name; do
            failed[$name]=$((${failed[$name]:-0} + 1))
        done <<< "$names"
        echo "run $run/$runs: $(wc -l <<< "$names") failed, $took s: $(paste -sd, <<< "$names" | sed 's/,/, /g')"
    fi
done

summary
((green == runs))
