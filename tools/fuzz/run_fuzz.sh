#!/usr/bin/env bash
# run_fuzz.sh [--build DIR] [--smoke | --seconds N] [KIND...]
#
# Runs the fuzz targets (picture, sound, music, message, datagram, replay,
# meet_request, meet_reply, meet_server, dht, lan; all by default)
# one after the other, each from the generated assets and the hand-made cases.
#   --seconds N  each target for N seconds (default 1800); the corpus it grows
#                is kept in DIR/corpus/KIND for the next run. Builds DIR first
#                (clang-14; CXX overrides) unless --no-build is given.
#   --smoke      a short, fixed number of runs in a fresh scratch corpus, with
#                nothing built: what ./check runs.
#   --build DIR  the fuzz build folder (default: build-fuzz in the repository).
# An input that crashes, leaks, or makes a reader allocate more than its
# budget is saved in DIR/findings/KIND/, and the script fails. After each run
# every input it kept is replayed under valgrind, which also sees Allegro's
# own reads and writes; an error there fails the script too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-fuzz
seconds=1800
smoke=false
build_first=true
kinds=()
while (($#)); do
    case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --smoke) smoke=true; build_first=false; shift ;;
    --no-build) build_first=false; shift ;;
    picture | sound | music | message | datagram | replay | meet_request | meet_reply | meet_server | dht | lan) kinds+=("$1"); shift ;;
    *) echo "usage: $0 [--build DIR] [--smoke | --seconds N] [--no-build] [picture|sound|music|message|datagram|replay|meet_request|meet_reply|meet_server|dht|lan]..." >&2; exit 2 ;;
    esac
done
((${#kinds[@]})) || kinds=(picture sound music message datagram replay meet_request meet_reply meet_server dht lan)

if $build_first; then
    CXX=${CXX:-clang++-14} cmake -S "$root" -B "$build" -DBOLVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)"
fi
build=$(cd "$build" && pwd)

seed_dirs() {
    case $1 in
    picture) echo "$build/seeds/assets/img $build/seeds/cases/picture" ;;
    sound) echo "$build/seeds/assets/snd $build/seeds/cases/sound" ;;
    music) echo "$build/seeds/assets/msc $build/seeds/cases/music" ;;
    message) echo "$build/seeds/cases/message" ;;
    datagram) echo "$build/seeds/cases/datagram" ;;
    replay) echo "$build/seeds/cases/replay" ;;
    meet_request) echo "$build/seeds/cases/meet_request" ;;
    meet_reply) echo "$build/seeds/cases/meet_reply" ;;
    meet_server) echo "$build/seeds/cases/meet_server" ;;
    dht) echo "$build/seeds/cases/dht" ;;
    lan) echo "$build/seeds/cases/lan" ;;
    esac
}

# Runs per smoke test: a few seconds each on the development machine.
smoke_runs() {
    case $1 in
    picture) echo 50000 ;;
    sound) echo 100000 ;;
    music) echo 100000 ;;
    message) echo 200000 ;;
    datagram) echo 200000 ;;
    replay) echo 200000 ;;
    meet_request | meet_reply) echo 200000 ;;
    meet_server) echo 50000 ;;
    dht) echo 200000 ;;
    lan) echo 200000 ;;
    esac
}

failed=()
for kind in "${kinds[@]}"; do
    target=$build/tests/fuzz/fuzz_$kind
    [ -x "$target" ] || { echo "$0: $target is not built" >&2; exit 2; }
    findings=$build/findings/$kind
    mkdir -p "$findings"
    # A single allocation past 512 MiB is a finding as well as the targets' own budgets.
    options=(-malloc_limit_mb=512 -rss_limit_mb=2048 -timeout=10 -max_len=65536
        -print_final_stats=1 "-artifact_prefix=$findings/")
    if $smoke; then
        corpus=$build/smoke/$kind
        log=$build/smoke/$kind.log
        rm -rf "$corpus"
        options+=(-runs="$(smoke_runs "$kind")" -seed=1)
    else
        corpus=$build/corpus/$kind
        log=$build/logs/$kind.log
        options+=(-max_total_time="$seconds")
        echo "fuzz_$kind: $seconds s, log in $log"
    fi
    mkdir -p "$corpus" "$(dirname "$log")"
    # shellcheck disable=SC2046  # the seed folders are plain paths
    "$target" "${options[@]}" "$corpus" $(seed_dirs "$kind") >"$log" 2>&1 && status=0 || status=$?
    if [ "$status" = 0 ]; then
        grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|^stat::peak_rss_mb' "$log"
        # Allegro is not built with the sanitizers: valgrind watches its reads
        # and writes on every input the run kept.
        # shellcheck disable=SC2046
        valgrind -q --error-exitcode=1 "$build/tests/fuzz/replay_$kind" "$corpus" $(seed_dirs "$kind") \
            >"$log.valgrind" 2>&1 && status=0 || status=$?
        if [ "$status" = 0 ]; then
            echo "valgrind: $(tail -n 1 "$log.valgrind"), no error"
        else
            tail -n 40 "$log.valgrind"
        fi
    else
        tail -n 40 "$log"
    fi
    if [ "$status" != 0 ]; then
        failed+=("$kind")
        echo "fuzz_$kind: FINDING (exit $status), inputs in $findings" >&2
    fi
done
((${#failed[@]} == 0)) || exit 1
