#!/usr/bin/env bash
# run_benchmarks.sh [BUILD_DIR]: Bolvex's speed figures beside their references.
# Builds nothing: BUILD_DIR (default: the repository's build/) must hold the
# game's run folder and the bench programs. Needs Xvfb, xdotool and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
if [ ! -d "$build" ]; then
    echo "$0: no build folder $build" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
for need in run/bolvex run/img/welcome.bmp run/img/table.bmp bench/bolvex_frame_bench \
    bench/bolvex_reference_loop bench/bolvex_reference_idle; do
    if [ ! -e "$build/$need" ]; then
        echo "$0: $build/$need is missing; build with bench/ added to the project first" >&2
        exit 2
    fi
done
for tool in Xvfb xdotool python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is needed" >&2
        exit 2
    fi
done
exec python3 "$here/measure.py" "$build"
