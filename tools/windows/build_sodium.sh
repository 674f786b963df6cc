#!/usr/bin/env bash
# build_sodium.sh OUTDIR
# Builds libsodium 1.0.18 for Windows, static and 64-bit, from Debian's own
# source package into OUTDIR/sodium: its headers, libsodium.a, a libsodium.pc
# for the game's CMake (with SODIUM_STATIC, which its headers want for a
# static library on Windows) and its licence. Debian's patches to it (its
# debian/patches/series, a security fix) are applied first. The source has no
# configure script: autogen.sh makes it with autoconf, automake and libtool,
# told not to fetch config.guess and config.sub (automake's own are used).
# Both tarballs, the original and Debian's part, are pinned in
# sodium-source.sha256. A second run with the same recipe does nothing.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pinned_source.sh"
triple=x86_64-w64-mingw32
pin=$here/sodium-source.sha256
mkdir -p "$1"
out=$(cd "$1" && pwd)
prefix=$out/sodium
read_pin() {  # PATTERN: "SUM NAME" of the pinned tarball whose name matches
    grep -E "^[0-9a-f]{64}  $1\$" "$pin" || pinned_fail "no pin for $1 in $pin"
}
read -r orig_sha256 orig < <(read_pin 'libsodium_[^ ]*\.orig\.tar\.gz')
read -r debian_sha256 debian < <(read_pin 'libsodium_[^ ]*\.debian\.tar\.xz')
recipe=$(cat "$0" "$here/pinned_source.sh" "$pin" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi
for tool in autoconf automake libtoolize make "$triple-gcc"; do
    command -v "$tool" > /dev/null || pinned_fail "building libsodium needs $tool"
done
echo "Building libsodium for Windows from Debian's source package, once (kept in $prefix)" >&2
# One "apt-get source" brings both; the original is the one fetched and
# checked, Debian's part must then match its own pin.
matches_sha256 "$out/source/$debian" "$debian_sha256" || rm -f "$out/source/$orig"
fetch_pinned_source libsodium "$orig" "$orig_sha256" "$out/source"
matches_sha256 "$out/source/$debian" "$debian_sha256" ||
    pinned_fail "$debian is missing or its SHA-256 is not the pinned $debian_sha256"

src=$out/sodium-src
rm -rf "$src" "$prefix"
mkdir -p "$src"
tar -xzf "$out/source/$orig" -C "$src" --strip-components=1
tar -xJf "$out/source/$debian" -C "$src" debian/patches
while read -r patch; do
    case $patch in '' | '#'*) continue ;; esac
    (cd "$src" && patch -p1 -s --no-backup-if-mismatch < "debian/patches/$patch") ||
        pinned_fail "Debian's $patch does not apply"
done < "$src/debian/patches/series"
[ -f "$src/LICENSE" ] || pinned_fail "no LICENSE in $orig"

log=$out/sodium-build.log
(
    cd "$src"
    DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh
    ./configure --host="$triple" --prefix="$prefix" --disable-shared --enable-static \
        --disable-dependency-tracking \
        CFLAGS="-O2 -ffile-prefix-map=$out=windows -fstack-protector-strong -D_FORTIFY_SOURCE=2"
    make -j6
    make install
) > "$log" 2>&1 || { rm -rf "$prefix"; pinned_fail "building libsodium failed: $log"; }
cp "$src/LICENSE" "$prefix/license.txt"
printf "Built from Debian's source package libsodium (%s with\n%s's patches) by Bolvex's\ntools/windows/build_sodium.sh.\n" \
    "$orig" "$debian" > "$prefix/source.txt"
# Its own .pc file names no SODIUM_STATIC; this one does.
cat > "$prefix/lib/pkgconfig/libsodium.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libsodium
Description: libsodium 1.0.18, static, for Windows
Version: 1.0.18
Libs: -L\${libdir} -lsodium -lssp
Cflags: -I\${includedir} -DSODIUM_STATIC
PC
rm -f "$prefix/lib/libsodium.la"
echo "$recipe" > "$prefix/recipe"
