#!/bin/bash
# The recorded baseline (baseline.cpp): runs the program under a private X
# server into a fresh folder, with a settings folder of its own for the
# replays, and compares what it wrote with the recorded folder byte for byte.
# The step log's first line of each match names the game's version, which is
# written as "(version)" so that a new version records nothing new.
#   run_baseline.sh PROGRAM RECORDED_FOLDER           compare
#   run_baseline.sh PROGRAM RECORDED_FOLDER --record  record it afresh
set -euo pipefail
program=$1
recorded=$2
mode=${3:-compare}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/home/.config"
# Display numbers from 260 up: the screens tests take theirs from 250.
# The bound inside the X server's run, so that a program that hangs is
# stopped itself and its server goes with it.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
    xvfb-run -n 260 -a -s "-screen 0 640x480x24 -nolisten tcp -ardelay 60000" \
    timeout -k 5 180 "$program" "$work/out"
sed -i 's/^# Bolvex [^:]*: /# Bolvex (version): /' "$work/out/step_log.txt"
if [ "$mode" = --record ]; then
    rm -rf "$recorded"
    mkdir -p "$recorded"
    cp "$work/out"/* "$recorded/"
    echo "recorded into $recorded:"
    ls -l "$recorded"
    exit 0
fi
if ! diff -r "$recorded" "$work/out" >"$work/differences"; then
    echo "the baseline differs from the one recorded in $recorded:"
    head -40 "$work/differences"
    exit 1
fi
echo "the baseline is the one recorded: $(ls "$recorded" | tr '\n' ' ')"
