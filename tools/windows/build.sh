#!/usr/bin/env bash
# build.sh [BUILD_DIR]    (BUILD_DIR defaults to build)
# Makes the Windows package BUILD_DIR/windows/bolvex-<version>-windows-x64.zip
# (installing what it needs first, like ./play):
# bolvex.exe, the img, snd and msc folders the Linux build generated into
# BUILD_DIR/run, and README.txt. Allegro for Windows is built once and kept in
# BUILD_DIR/windows; the game is cross-built in BUILD_DIR/windows/game.
# Prints the zip's path last.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source tools/setup.sh
ensure_packages "${game_packages[@]}" "${windows_packages[@]}" >&2
build=$(mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
out=$build/windows
triple=x86_64-w64-mingw32
version=$(sed -n 's/^project(bolvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "$0: no version in CMakeLists.txt's project()" >&2; exit 1; }

# The assets and the program's icon are made once, by the Linux build's generator.
if [ ! -f "$build/run/img/welcome.bmp" ] || [ ! -f "$build/icons/bolvex.ico" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$build" --target assets -j"$(nproc)" > /dev/null
fi

bash tools/windows/build_allegro.sh "$out"

cmake -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$root/tools/windows/toolchain-$triple.cmake" \
    -DBOLVEX_ALLEGRO_PREFIX="$out/allegro" -DCMAKE_BUILD_TYPE=Release \
    -DBOLVEX_WINDOWS_ICON="$build/icons/bolvex.ico" \
    -DBOLVEX_ASSETS=OFF -DBUILD_TESTING=OFF > /dev/null
cmake --build "$out/game" --target bolvex -j"$(nproc)" > /dev/null

stage=$out/package
zip=$out/bolvex-$version-windows-x64.zip
rm -rf "$stage" "$zip"
mkdir -p "$stage"
"$triple-strip" -o "$stage/bolvex.exe" "$out/game/run/bolvex.exe"
# The game's asset files, as the build lists them (src/present/asset_files.h).
while read -r asset; do
    mkdir -p "$stage/$(dirname "$asset")"
    cp "$build/run/$asset" "$stage/$asset"
done < "$build/asset_files.txt"
sed 's/$/\r/' tools/windows/README.txt > "$stage/README.txt"  # Windows line ends
(cd "$stage" && zip -q -X -r "$zip" bolvex.exe README.txt img snd msc)
echo "$zip"
