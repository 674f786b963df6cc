#!/usr/bin/env bash
# The DHT library and the game's files over it that need no libsodium
# compile with the Windows build's compiler, as C and C++17, with no warning
# at -Wall -Wextra (the library's Windows branch: its own socket headers, no
# random()). Skipped (77) where mingw-w64 is not installed.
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
for needed in dht_sendto dht_blacklisted dht_hash dht_random_bytes; do
    grep -q " U $needed\$" "$out/symbols" || { echo "dht.o does not call $needed"; exit 1; }
done
if grep -E " U (random|rand|srand)\$" "$out/symbols"; then
    echo "dht.o draws from the C library's generator"
    exit 1
fi
$triple-nm "$out/dht_node.o" | grep -q " T dht_sendto\$" ||
    { echo "dht_node.o does not define dht_sendto"; exit 1; }
echo "dht.c and the node compiled for Windows"
