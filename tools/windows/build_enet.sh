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
recipe=$(cat "$0" "$toolchain" "$pin" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi

echo "Building ENet for Windows from Debian's source package love, once (kept in $prefix)" >&2

fail() {
    echo "$0: $*" >&2
    exit 1
}

# --- the source, through apt with a deb-src entry of our own (the system's lists stay as they are)

matches_pin() {
    [ -f "$1" ] && [ "$(sha256sum < "$1" | cut -d' ' -f1)" = "$tarball_sha256" ]
}

fetch_source() {
    local source=$out/source
    matches_pin "$source/$tarball" && return 0
    mkdir -p "$source/apt-love/lists/partial" "$source/apt-love/cache/archives/partial"
    local archive
    archive=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' \
        'Component: main' 'Origin: Debian' 'Label: Debian' | sort -u | head -n1)
    [ -n "$archive" ] || fail "no Debian archive in the machine's apt sources"
    cat > "$source/apt-love/love-source.sources" <<SOURCES
Types: deb-src
URIs: ${archive% *}
Suites: ${archive#* }
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    local apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null
        -o "Dir::Etc::SourceParts=$source/apt-love" -o "Dir::State::Lists=$source/apt-love/lists"
        -o "Dir::Cache=$source/apt-love/cache")
    rm -f "$source"/love_*.dsc "$source/$tarball"
    # What counts is the tarball and its checksum, not apt's exit code: a
    # part of the source package the build does not need may be missing.
    ("${apt[@]}" update && cd "$source" && "${apt[@]}" source --download-only love) \
        > "$source/apt-love.log" 2>&1 || true
    if [ ! -f "$source/$tarball" ]; then
        tail -n 5 "$source/apt-love.log" >&2
        fail "ENet's source (Debian source package love, $tarball) could not be fetched;" \
            "apt's log: $source/apt-love.log"
    fi
    if ! matches_pin "$source/$tarball"; then
        local got
        got=$(sha256sum < "$source/$tarball" | cut -d' ' -f1)
        rm -f "$source/$tarball"
        fail "the SHA-256 of $tarball is $got, but $(basename "$pin") pins $tarball_sha256:" \
            "not building from it"
    fi
}

fetch_source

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
