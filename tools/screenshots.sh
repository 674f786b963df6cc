#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR]: plays the built game under a private X server
# and writes the README's pictures: the welcome screen, a match frame and a
# lives message, as small palette PNG files in docs/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
build=$(cd "$build" && pwd)
for need in run/bolvex run/img/welcome.bmp tests/bolvex_plain_picture; do
    if [ ! -e "$build/$need" ]; then
        echo "$0: $build/$need is missing; build first (./check or ./play)" >&2
        exit 2
    fi
done
export PYTHONPATH=$here/../tests
exec /usr/bin/python3 "$here/screenshots.py" "$build" "$here/../docs"
