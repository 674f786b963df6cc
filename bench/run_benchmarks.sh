#!/usr/bin/env bash
# run_benchmarks.sh [BUILD_DIR]: Bolvex's speed figures beside their references.
# Builds nothing: BUILD_DIR (default: the repository's build/, as ./check or
# ./play leave it) must hold the game's run folder and the bench programs.
# Needs Xvfb, xdotool and Debian's python3 with python3-pil, -xlib and -psutil;
# the sound figure needs a PulseAudio server and ALSA's plugin for it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
if [ ! -d "$build" ]; then
    echo "$0: no build folder $build" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
for need in run/bolvex run/img/welcome.bmp run/img/table.bmp bench/bolvex_frame_bench \
    bench/bolvex_display_bench bench/bolvex_reference_loop bench/bolvex_reference_idle \
    tests/bolvex_plain_picture tests/libbolvex_put_probe.so tests/libbolvex_sound_watch.so; do
    if [ ! -e "$build/$need" ]; then
        echo "$0: $build/$need is missing; build first (./check or ./play)" >&2
        exit 2
    fi
done
python=/usr/bin/python3
for tool in Xvfb xdotool "$python"; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is needed" >&2
        exit 2
    fi
done
export PYTHONPATH=$here/../tests
"$python" "$here/measure.py" "$build"
# Frames against steps and keys to the screen, read from the frames the game
# puts on the X server.
"$python" "$here/frame_pacing.py" "$build"
# Exit to the end of the Windows build's process, under Wine with a window manager.
"$python" "$here/wine_exit.py" "$build"
# A network match through a relay of 100 ms round trip and 5 % loss.
"$python" "$here/network.py" "$build"
# The same relay at 50 ms each way: back from a silence, and from a change of address.
"$python" "$here/staying.py" "$build"
# Finding a host on the same network: two machines behind one router (as root:
# the simulated internet's namespaces).
"$python" "$here/lan.py" "$build"
# The meeting server: answers, requests a second, a relayed session's cost.
if [ -x "$build/meet/bolvex-meet" ]; then
    "$python" "$here/meet_server.py" "$build"
    # What one server holds on one core: 100,000 hosts waiting, relays carrying matches.
    "$python" "$here/meet_scale.py" "$build" 100000 1000
    "$python" "$here/meet_scale.py" "$build" 100000 2000
    # A match met by code through its relay, 50 ms each way (as root: the
    # simulated internet's namespaces).
    "$python" "$here/meet_relay.py" "$build"
fi
# Joining by code through a swarm of DHT nodes, cold and with the saved nodes
# (as root: the simulated internet).
"$python" "$here/dht_join.py" "$build"
# A hit's frame to its sound, through a sound server: Allegro's own ALSA
# buffer beside the one the game's allegro.cfg sets.
if command -v pulseaudio >/dev/null && command -v pacat >/dev/null; then
    "$python" "$here/sound_latency.py" "$build"
else
    echo "sound latency: needs pulseaudio and pulseaudio-utils (and libasound2-plugins)"
fi
