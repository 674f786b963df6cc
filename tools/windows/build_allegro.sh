#!/usr/bin/env bash
# build_allegro.sh OUTDIR
# Builds Allegro 4.4 for Windows (static, 64-bit) from Debian's own source
# package of the library into OUTDIR/allegro: headers, the library and an
# allegro.pc for the game's CMake. The source comes only from the machine's
# Debian archive, and is pinned: its tarball must have the name and SHA-256 that
# allegro-source.sha256 (beside this script) gives. A tarball already in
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
pin=$here/allegro-source.sha256
mkdir -p "$1"
out=$(cd "$1" && pwd)
prefix=$out/allegro
read -r tarball_sha256 tarball < "$pin"

# The recipe is this script, the toolchain and the pinned source: change one
# and it builds again.
recipe=$(cat "$0" "$here/pinned_source.sh" "$toolchain" "$pin" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/recipe" ] && [ "$(cat "$prefix/recipe")" = "$recipe" ]; then
    exit 0
fi

echo "Building Allegro for Windows from Debian's source package, once (kept in $prefix)" >&2

fail() {
    echo "$0: $*" >&2
    exit 1
}

# --- the source, through apt with a deb-src entry of our own (the system's lists stay as they
# are). The archive has no Debian changes tarball for this version any more, so apt reports a
# failure even when the source tarball arrived: what counts is the tarball, and its checksum.
fetch_pinned_source allegro4.4 "$tarball" "$tarball_sha256" "$out/source"

# --- the edits Allegro needs to run under Wine

src=$out/allegro-src
rm -rf "$src"
mkdir -p "$src"
tar -xzf "$out/source/$tarball" -C "$src" --strip-components=1

# Keyboard and mouse: the emulated DirectInput devices (GUID_SysKeyboardEm2,
# GUID_SysMouseEm2) do not exist under Wine, so install_keyboard fails there;
# the ordinary devices are the same keyboard and mouse on Windows.
sed -i 's/GUID_SysKeyboardEm2/GUID_SysKeyboard/' "$src/src/win/wkeybd.c"
sed -i 's/GUID_SysMouseEm2/GUID_SysMouse/' "$src/src/win/wmouse.c"
# Window thread: peeking without removing and then calling GetMessage can block
# under Wine with input waiting (a black screen at start-up); take each message
# with PeekMessage(PM_REMOVE) and leave the thread on WM_QUIT instead.
sed -i -e 's/\(PeekMessage(&msg, NULL, 0, 0, PM_\)NOREMOVE)/\1REMOVE)/' \
    -e 's/if (GetMessage(&msg, NULL, 0, 0)) {/if (msg.message != WM_QUIT) {/' "$src/src/win/wwnd.c"

# Shutdown of the windowed display: Allegro restyles its window and has the
# window thread release DirectDraw (both wait for the window thread) while it
# still holds its graphics lock. A window deactivated meanwhile (under a window
# manager, by that very restyle) sends the window thread into its switch-out
# handler, which waits for the same lock: the process then hangs at exit for
# a minute or more. The driver is already disconnected by then, so the lock is
# let go before that part.
perl -0pi -e 's/(\n   )gfx_directx_exit\(NULL\);\n\n   _exit_gfx_critical\(\);\n\}/$1_exit_gfx_critical();\n\n   gfx_directx_exit(NULL);\n}/' \
    "$src/src/win/wddwin.c"

# 64-bit Windows keeps long at 32 bits: a few drawing and fallback-driver
# routines hold a pixel address in an unsigned long, which cuts it short once
# memory lies above 4 GB (text drawing among them). Hold those as uintptr_t.
sed -i 's/unsigned long addr;/uintptr_t addr;/' "$src/src/glyph.c" "$src/src/flood.c"
sed -i 's/bmp_read24((unsigned long)/bmp_read24((uintptr_t)/' "$src/src/gsprite.c"
sed -i 's/(unsigned long)screen_surf/(uintptr_t)screen_surf/' "$src/src/win/wgdi.c"
sed -i 's/\(_mix_some_samples(\)(unsigned long) /\1(uintptr_t) /' "$src/src/win/wsndwo.c"

if grep -q 'Em2' "$src/src/win/wkeybd.c" "$src/src/win/wmouse.c" ||
    grep -q 'GetMessage\|PM_NOREMOVE' "$src/src/win/wwnd.c" ||
    ! grep -q 'msg.message != WM_QUIT' "$src/src/win/wwnd.c" ||
    ! grep -Pzq '_exit_gfx_critical\(\);\n\n   gfx_directx_exit\(NULL\);\n\}' "$src/src/win/wddwin.c" ||
    grep -q 'unsigned long addr;' "$src/src/glyph.c" "$src/src/flood.c" ||
    grep -q '(unsigned long) *\(screen_surf\|digiwobufdata\|(digiwobufdata\|(sprite\)' \
        "$src/src/win/wgdi.c" "$src/src/win/wsndwo.c" "$src/src/gsprite.c"; then
    fail "the edits above no longer match Allegro's source in $src"
fi

# --- static library, without the add-ons, examples, tools and tests the game does not use

rm -rf "$out/allegro-build" "$prefix"
# The toolchain maps the checkout's folder away in what the compiler records;
# this maps OUTDIR too, for an OUTDIR outside the checkout.
CFLAGS="-ffile-prefix-map=$out=windows" \
cmake -S "$src" -B "$out/allegro-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSHARED=off -DWANT_ALLEGROGL=off -DWANT_LOADPNG=off -DWANT_LOGG=off -DWANT_JPGALLEG=off \
    -DWANT_EXAMPLES=off -DWANT_TOOLS=off -DWANT_TESTS=off -DWANT_DOCS=off \
    > "$out/allegro-configure.log" 2>&1 ||
    fail "configuring Allegro failed: $out/allegro-configure.log"
cmake --build "$out/allegro-build" -j"$(nproc)" > "$out/allegro-build.log" 2>&1 ||
    fail "building Allegro failed: $out/allegro-build.log"
# An address cut short anywhere else would show as a pointer made from a
# shorter integer; only the GUI list box's small count kept in a pointer may.
if grep 'Wint-to-pointer-cast' "$out/allegro-build.log" | grep -v '/src/guiproc\.c:'; then
    fail "Allegro makes pointers from shorter integers (above); see $out/allegro-build.log"
fi
cmake --install "$out/allegro-build" > /dev/null
# The library's licence travels with it, for the zip's LICENSE.txt.
cp "$src/docs/txt/license.txt" "$prefix/license.txt"

# Allegro installs no pkg-config file for Windows; the game finds the library
# through this one. The Windows system libraries are what the static library's
# display, input and sound drivers call.
mkdir -p "$prefix/lib/pkgconfig"
cat > "$prefix/lib/pkgconfig/allegro.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: allegro
Description: Allegro 4.4 game library, static, for Windows
Version: 4.4.3.1
Libs: -L\${libdir} -lalleg -lgdi32 -lcomdlg32 -lole32 -ldinput -lddraw -ldxguid -lwinmm -ldsound
Cflags: -I\${includedir} -DALLEGRO_STATICLINK
PC
echo "$recipe" > "$prefix/recipe"
