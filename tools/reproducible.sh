#!/usr/bin/env bash
# reproducible.sh [BUILD_DIR]    (BUILD_DIR defaults to build)
# Builds the Debian package and the Windows zip a second time, from a copy of
# the sources in another folder (BUILD_DIR/again/src: the files git would
# commit, as they are now), and compares them byte for byte with the ones
# already in BUILD_DIR/package and BUILD_DIR/windows. Both builds take
# SOURCE_DATE_EPOCH from the last commit (tools/setup.sh). Prints the SHA-256
# of each from both builds; where they differ, diffoscope says how, the second
# build is kept for a look, and it exits 1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/setup.sh
build=$(cd "${1:-build}" && pwd)
again=$build/again

only_one() {
    local found=("$@")
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        echo "$0: expected one file, found: ${found[*]}" >&2
        exit 1
    fi
    echo "${found[0]}"
}
first_deb=$(only_one "$build"/package/*.deb)
first_zip=$(only_one "$build"/windows/bolvex-*-windows-x64.zip)
git rev-parse --git-dir > /dev/null 2>&1 ||
    { echo "$0: needs a git checkout, to know which files are the sources" >&2; exit 1; }

rm -rf "$again"
mkdir -p "$again/src"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$again/src"

echo "Building the package and the zip again in $again/src" >&2
(
    cd "$again/src"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
    # Built first on every core: cpack would build what it needs on one.
    cmake --build build -j"$(nproc)" > build/build.log 2>&1 || { tail -n 30 build/build.log >&2; exit 1; }
    cpack --config build/CPackConfig.cmake -B build/package > build/cpack.log 2>&1 ||
        { tail -n 30 build/cpack.log >&2; exit 1; }
    # The pinned sources (Allegro's, ENet's, the router libraries', libsodium's),
    # already fetched and checked: no second download.
    mkdir -p build/windows/source
    for pin in tools/windows/*-source.sha256 tools/windows/*-sources.sha256; do
        while read -r _ tarball; do
            [ -z "$tarball" ] || cp "$build/windows/source/$tarball" build/windows/source/
        done < "$pin"
    done
    bash tools/windows/build.sh build > build/windows.log 2>&1 ||
        { tail -n 30 build/windows.log >&2; exit 1; }
)
second_deb=$(only_one "$again"/src/build/package/*.deb)
second_zip=$(only_one "$again"/src/build/windows/bolvex-*-windows-x64.zip)

same=yes
bash tools/compare_builds.sh "$first_deb" "$second_deb" || same=no
bash tools/compare_builds.sh "$first_zip" "$second_zip" || same=no
if [ "$same" = no ]; then
    echo "$0: the two builds differ (the second is kept in $again)" >&2
    exit 1
fi
rm -rf "$again"
echo "Both builds gave the same package and zip, byte for byte."
