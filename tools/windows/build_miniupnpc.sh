#!/usr/bin/env bash
# build_miniupnpc.sh OUTDIR
# Builds miniupnpc 2.2.4 (the UPnP IGD client) for Windows, static and 64-bit,
# from Debian's own source package into OUTDIR/miniupnpc: its headers under
# include/miniupnpc, libminiupnpc.a, a miniupnpc.pc for the game's CMake and
# the library's licence. The tarball is pinned in router-sources.sha256.
# A second run with the same recipe does nothing.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pinned_source.sh"
triple=x86_64-w64-mingw32
mkdir -p "$1"
out=$(cd "$1" && pwd)
prefix=$out/miniupnpc
tarball=miniupnpc_2.2.4.orig.tar.gz
recipe=$(cat "$0" "$here/pinned_source.sh" "$here/router-sources.sha256" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi
echo "Building miniupnpc for Windows from Debian's source package, once (kept in $prefix)" >&2
fetch_pinned_source miniupnpc "$tarball" "$(pinned_sha256 "$tarball")" "$out/source"

src=$out/miniupnpc-src
rm -rf "$src" "$prefix"
mkdir -p "$src"
tar -xzf "$out/source/$tarball" -C "$src" --strip-components=1
# The prefix only once the source unpacked: a failed build leaves none.
mkdir -p "$prefix/include/miniupnpc" "$prefix/lib/pkgconfig"
# The strings the library sends in its requests: no build machine's name in them.
sed -e 's|OS/version|Windows|' -e 's|"version"|"2.2.4"|' "$src/miniupnpcstrings.h.in" \
    > "$src/src/miniupnpcstrings.h"
# The library's own sources, without its test programs and clients; Windows
# XP's socket calls (inet_addr where Vista's inet_pton would do).
objects=()
for name in igd_desc_parse miniupnpc minixml minisoap minissdpc miniwget upnpcommands upnpdev \
    upnpreplyparse upnperrors connecthostport portlistingparse receivedata addr_is_reserved; do
    "$triple-gcc" -O2 -DNDEBUG -DMINIUPNP_STATICLIB -D_WIN32_WINNT=0x0501 \
        -ffile-prefix-map="$out"=windows -I"$src/include" -I"$src/src" \
        -c "$src/src/$name.c" -o "$src/$name.o" 2>> "$out/miniupnpc-build.log" ||
        pinned_fail "building miniupnpc failed: $out/miniupnpc-build.log"
    objects+=("$src/$name.o")
done
rm -f "$prefix/lib/libminiupnpc.a"
"$triple-ar" rcsD "$prefix/lib/libminiupnpc.a" "${objects[@]}"
cp "$src"/include/*.h "$prefix/include/miniupnpc/"
cp "$src/LICENSE" "$prefix/license.txt"
printf "Built from Debian's source package miniupnpc (%s,\nits version strings filled in) by Bolvex's\ntools/windows/build_miniupnpc.sh.\n" \
    "$tarball" > "$prefix/source.txt"
cat > "$prefix/lib/pkgconfig/miniupnpc.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: miniupnpc
Description: miniupnpc 2.2.4, the UPnP IGD client library, static, for Windows
Version: 2.2.4
Libs: -L\${libdir} -lminiupnpc -lws2_32 -liphlpapi
Cflags: -I\${includedir} -DMINIUPNP_STATICLIB
PC
echo "$recipe" > "$prefix/recipe"
