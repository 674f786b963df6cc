#!/usr/bin/env bash
# tests/third_party/dht_windows_compile.sh [WINDOWS_DIR]
# The DHT library and the game's node over it compile with the Windows
# build's compiler, as C and C++17, with no warning at -Wall -Wextra (the
# library's Windows branch: its own socket headers, no random()), and the
# library draws on no rand() of the C library. Given WINDOWS_DIR (the build's
# windows folder), libsodium is built there for Windows from its pinned
# source (tools/windows/build_sodium.sh, once) and the keys from a code are
# built and linked against it; under Wine, a Windows build's keys of a known
# code must be the Linux build's (tests/unit/dht_keys_test.cpp holds the
# same). Skipped (77) where mingw-w64 is not installed; the libsodium part is
# left out, and said so, where its source cannot be fetched.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
triple=x86_64-w64-mingw32
command -v $triple-gcc > /dev/null && command -v $triple-g++ > /dev/null ||
    { echo "no $triple-gcc or $triple-g++: not checked"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-O2 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN
    -I"$root/src" -I"$root/third_party")
$triple-gcc "${flags[@]}" -c "$root/third_party/dht/dht.c" -o "$out/dht.o"
for name in dht_node dht_saved_nodes dht_bootstrap worker_thread; do
    $triple-g++ -std=c++17 "${flags[@]}" -c "$root/src/net/$name.cpp" -o "$out/$name.o"
done
# The library's calls into the game are all there, and no random() or rand().
$triple-nm "$out/dht.o" > "$out/symbols"
for needed in dht_sendto dht_blacklisted dht_hash dht_random_bytes dht_gettimeofday; do
    grep -q " U $needed\$" "$out/symbols" || { echo "dht.o does not call $needed"; exit 1; }
done
if grep -E " U (random|rand|srand)\$" "$out/symbols"; then
    echo "dht.o draws from the C library's generator"
    exit 1
fi
$triple-nm "$out/dht_node.o" | grep -q " T dht_sendto\$" ||
    { echo "dht_node.o does not define dht_sendto"; exit 1; }
echo "dht.c and the node compiled for Windows"

[ $# -ge 1 ] || exit 0
mkdir -p "$1"
windows=$(cd "$1" && pwd)
if ! errors=$(bash "$root/tools/windows/build_sodium.sh" "$windows" 2>&1); then
    echo "$errors"
    if grep -q "could not be fetched" <<< "$errors"; then
        echo "libsodium's source could not be fetched: the keys were not built for Windows"
        exit 0
    fi
    exit 1
fi
sodium=$windows/sodium
exe=$out/dht_key_print.exe
$triple-g++ -std=c++17 "${flags[@]}" -DSODIUM_STATIC -I"$sodium/include" -static \
    "$root/tests/tools/dht_key_print.cpp" "$root/src/net/dht_keys.cpp" \
    "$root/src/net/dht_hooks.cpp" "$root/src/net/meet_code.cpp" \
    -L"$sodium/lib" -lsodium -lssp -o "$exe"
echo "the keys from a code built and linked for Windows with libsodium"
wine=${BOLVEX_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || { echo "no Wine at $wine: the Windows keys were not run"; exit 0; }
export WINEPREFIX=$out/prefix WINEDEBUG=-all
keys=$("$wine" "$exe" XK7M9P 2870000 2> /dev/null | tr -d '\r')
expected=$'a80a8acc097f962f2d82a7f86a2229d868da0e60\n95233e60bfba8a96a7b7768f2a758fbf28a2e703'
[ "$keys" = "$expected" ] ||
    { echo "the Windows build's keys of XK7M9P in window 2870000 are not Linux's: $keys"; exit 1; }
echo "the Windows build's keys are the Linux build's"
