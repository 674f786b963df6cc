#!/usr/bin/env bash
# build_natpmp.sh OUTDIR
# Builds libnatpmp 20150609 (the NAT-PMP client) for Windows, static and
# 64-bit, from Debian's own source package into OUTDIR/natpmp: natpmp.h and
# the declspec.h it includes, libnatpmp.a, a natpmp.pc for the game's CMake
# and the library's licence. This version checks WIN32 and STATICLIB (not
# _WIN32 or NATPMP_STATICLIB): both are set here and in natpmp.pc. The
# tarball is pinned in router-sources.sha256. A second run with the same
# recipe does nothing.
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
prefix=$out/natpmp
tarball=libnatpmp_20150609.orig.tar.gz
recipe=$(cat "$0" "$here/pinned_source.sh" "$here/router-sources.sha256" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi
echo "Building libnatpmp for Windows from Debian's source package, once (kept in $prefix)" >&2
fetch_pinned_source libnatpmp "$tarball" "$(pinned_sha256 "$tarball")" "$out/source"

src=$out/natpmp-src
rm -rf "$src" "$prefix"
mkdir -p "$src"
tar -xzf "$out/source/$tarball" -C "$src" --strip-components=1
# The prefix only once the source unpacked: a failed build leaves none.
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
objects=()
for name in natpmp getgateway wingettimeofday; do
    "$triple-gcc" -O2 -DNDEBUG -DWIN32 -DSTATICLIB -DENABLE_STRNATPMPERR \
        -ffile-prefix-map="$out"=windows -I"$src" \
        -c "$src/$name.c" -o "$src/$name.o" 2>> "$out/natpmp-build.log" ||
        pinned_fail "building libnatpmp failed: $out/natpmp-build.log"
    objects+=("$src/$name.o")
done
rm -f "$prefix/lib/libnatpmp.a"
"$triple-ar" rcsD "$prefix/lib/libnatpmp.a" "${objects[@]}"
cp "$src/natpmp.h" "$src/declspec.h" "$prefix/include/"
cp "$src/LICENSE" "$prefix/license.txt"
printf "Built from Debian's source package libnatpmp (%s,\nunchanged) by Bolvex's\ntools/windows/build_natpmp.sh.\n" \
    "$tarball" > "$prefix/source.txt"
cat > "$prefix/lib/pkgconfig/natpmp.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libnatpmp
Description: libnatpmp 20150609, the NAT-PMP client library, static, for Windows
Version: 20150609
Libs: -L\${libdir} -lnatpmp -lws2_32 -liphlpapi
Cflags: -I\${includedir} -DWIN32 -DSTATICLIB
PC
echo "$recipe" > "$prefix/recipe"
