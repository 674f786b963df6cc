#!/usr/bin/env bash
# build_enet.sh OUTDIR
# Builds ENet for Windows (static, 64-bit) into OUTDIR/enet: headers, the
# library, its licence and a libenet.pc for the game's CMake. Debian's own
# enet source package has no tarball to be had any more; the source package of
# the LOVE framework (love) carries ENet's C sources, and only those are
# unpacked and built. The source comes only from the machine's Debian archive,
# and is pinned: its tarball must have the name and SHA-256 that
# enet-source.sha256 (beside this script) gives. A tarball already in
# OUTDIR/source that matches is used without fetching.
# A second run with the same recipe does nothing.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
source "$here/pinned_source.sh"
toolchain=$here/toolchain-x86_64-w64-mingw32.cmake
pin=$here/enet-source.sha256
mkdir -p "$1"
out=$(cd "$1" && pwd)
prefix=$out/enet
read -r tarball_sha256 tarball < "$pin"
# The tarball's top folder, and ENet's folder inside it.
top=love-11.4
libenet=$top/src/libraries/enet/libenet

# The recipe is this script, the toolchain and the pinned source: change one
# and it builds again.
recipe=$(cat "$0" "$here/pinned_source.sh" "$toolchain" "$pin" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi

echo "Building ENet for Windows from Debian's source package love, once (kept in $prefix)" >&2

fail() {
    echo "$0: $*" >&2
    exit 1
}

# --- the source, through apt with a deb-src entry of our own (the system's lists stay as they
# are); what counts is the tarball and its checksum, not apt's exit code.
fetch_pinned_source love "$tarball" "$tarball_sha256" "$out/source"

# --- ENet's folder alone, and the licence notice

src=$out/enet-src
rm -rf "$src"
mkdir -p "$src"
tar -xzf "$out/source/$tarball" -C "$src" --strip-components=5 "$libenet" ||
    fail "no $libenet in $tarball"
tar -xzf "$out/source/$tarball" -C "$src" --strip-components=1 "$top/license.txt" ||
    fail "no $top/license.txt in $tarball"
# Windows' own sockets: win32.c, not unix.c.
sources=(callbacks compress host list packet peer protocol win32)
for name in "${sources[@]}"; do
    [ -f "$src/$name.c" ] || fail "no $name.c in $libenet"
done
[ -f "$src/include/enet/enet.h" ] || fail "no include/enet/enet.h in $libenet"
# license.txt lists every library LOVE carries, each with its copyright
# line and the name of its licence, then each licence's text once: ENet's
# notice is its copyright line with the MIT/Expat text. (The file has DOS
# line ends; the text's lines are indented by a tab.)
notice=$(tr -d '\r' < "$src/license.txt" | awk '
    /^ - / { entry = ($0 == " - ENet") }
    entry && /^\tCopyright/ { sub(/^\t/, ""); copyright = $0 }
    /^[^ \t]/ { text = ($0 == "MIT/Expat") ; next }
    text { sub(/^\t/, ""); body = body $0 "\n" }
    END { if (copyright != "" && body != "") printf "%s\n\n%s", copyright, body }')
grep -q '^Copyright (c) 2002-20[0-9][0-9] Lee Salzman$' <<< "$notice" &&
    grep -q '^Permission is hereby granted' <<< "$notice" ||
    fail "ENet's copyright and MIT notice were not found in $top/license.txt"

# --- static library, with the game's toolchain and its flags

cat > "$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.18)
project(enet C)
add_library(enet STATIC $(printf '%s.c ' "${sources[@]}"))
target_include_directories(enet PRIVATE include)
install(TARGETS enet ARCHIVE DESTINATION lib)
install(DIRECTORY include/enet DESTINATION include)
CMAKE
rm -rf "$out/enet-build" "$prefix"
CFLAGS="-ffile-prefix-map=$out=windows" \
cmake -S "$src" -B "$out/enet-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    > "$out/enet-configure.log" 2>&1 || fail "configuring ENet failed: $out/enet-configure.log"
cmake --build "$out/enet-build" > "$out/enet-build.log" 2>&1 ||
    fail "building ENet failed: $out/enet-build.log"
cmake --install "$out/enet-build" > /dev/null
# The notice travels with the library, for the zip's LICENSE.txt.
printf '%s\n' "$notice" > "$prefix/license.txt"

# ENet's sockets are Windows' (ws2_32), its clock the multimedia timer's (winmm).
mkdir -p "$prefix/lib/pkgconfig"
cat > "$prefix/lib/pkgconfig/libenet.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libenet
Description: ENet reliable UDP networking library, static, for Windows
Version: 1.3.13
Libs: -L\${libdir} -lenet -lws2_32 -lwinmm
Cflags: -I\${includedir}
PC
echo "$recipe" > "$prefix/recipe"
