#!/usr/bin/env bash
# build.sh [BUILD_DIR]    (BUILD_DIR defaults to build)
# Makes the Windows package BUILD_DIR/windows/bolvex-<version>-windows-x64.zip
# (installing what it needs first, like ./play), everything in one folder
# bolvex-<version>: bolvex.exe, the img, snd and msc folders the Linux build generated into
# BUILD_DIR/run, README.txt and LICENSE.txt. Allegro, ENet, the router libraries
# and libsodium for Windows are built once and kept in BUILD_DIR/windows; the
# game is cross-built in BUILD_DIR/windows/game.
# The same sources and SOURCE_DATE_EPOCH (tools/setup.sh takes it from the last
# commit) give the same zip, byte for byte. Prints the zip's path last.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source tools/setup.sh
ensure_packages "${game_packages[@]}" "${windows_packages[@]}" >&2
build=$(mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
out=$build/windows
triple=x86_64-w64-mingw32

# The assets and the program's icon are made once, by the Linux build's generator.
if [ ! -f "$build/run/img/welcome.bmp" ] || [ ! -f "$build/icons/bolvex.ico" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$build" --target assets -j"$(nproc)" > /dev/null
fi

bash tools/windows/build_allegro.sh "$out"
bash tools/windows/build_enet.sh "$out"
# What a host asks its router for a port with (UPnP, NAT-PMP).
bash tools/windows/build_miniupnpc.sh "$out"
bash tools/windows/build_natpmp.sh "$out"
# The DHT's keys from a code (Argon2id), its hash and its random bytes.
bash tools/windows/build_sodium.sh "$out"

# The toolchain's flags reach CMake's cache only when a build folder is first
# configured: a changed toolchain starts the game's build folder afresh.
toolchain=$root/tools/windows/toolchain-$triple.cmake
toolchain_sum=$(sha256sum < "$toolchain")
if [ "$(cat "$out/game/toolchain.sha256" 2>/dev/null)" != "$toolchain_sum" ]; then
    rm -rf "$out/game"
fi
cmake -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DBOLVEX_ALLEGRO_PREFIX="$out/allegro" -DBOLVEX_ENET_PREFIX="$out/enet" \
    -DBOLVEX_ROUTER_LIBS_PREFIX="$out" -DBOLVEX_SODIUM_PREFIX="$out/sodium" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBOLVEX_WINDOWS_ICON="$build/icons/bolvex.ico" \
    -DBOLVEX_ASSETS=OFF -DBUILD_TESTING=OFF > /dev/null
echo "$toolchain_sum" > "$out/game/toolchain.sha256"
# With the DHT's test peer, which the Wine tests run (not put in the zip).
cmake --build "$out/game" --target bolvex bolvex_dht_peer -j"$(nproc)" > /dev/null

# The version CMake gave the exe names the zip.
version=$(sed -n 's/^#define BOLVEX_VERSION "\(.*\)"$/\1/p' "$out/game/generated/bolvex_version.h")
[ -n "$version" ] || { echo "$0: no version in $out/game/generated/bolvex_version.h" >&2; exit 1; }

# One top folder, so that unpacking it anywhere leaves one folder there.
top=bolvex-$version
stage=$out/package/$top
zip=$out/$top-windows-x64.zip
rm -rf "$out/package" "$out"/bolvex-*-windows-x64.zip
mkdir -p "$stage"
cp "$out/game/run/bolvex.exe" "$stage/bolvex.exe"  # linked stripped
# The game's asset files, as the build lists them (src/present/asset_files.h).
while read -r asset; do
    mkdir -p "$stage/$(dirname "$asset")"
    cp "$build/run/$asset" "$stage/$asset"
done < "$build/asset_files.txt"
# The licences of everything the link put into the exe, read from its link map.
/usr/bin/python3 tools/windows/licences.py --map "$out/game/bolvex.map" --own-build "$out/game" \
    --project-licence LICENSE --allegro-prefix "$out/allegro" --enet-prefix "$out/enet" \
    --built-library "$out/miniupnpc" --built-library "$out/natpmp" \
    --built-library "$out/sodium" --dht-library libbolvex_dht_library.a \
    --dht-licence third_party/dht/LICENCE --tools-prefix "$triple-" \
    --out "$out/LICENSE.txt"
# Windows line ends.
sed 's/$/\r/' tools/windows/README.txt > "$stage/README.txt"
sed 's/$/\r/' "$out/LICENSE.txt" > "$stage/LICENSE.txt"

# The same bytes from every build: fixed modes, every time SOURCE_DATE_EPOCH's
# (stored as UTC), entries in a fixed order, no extra attributes (owners,
# Unix times) and no folder entries. Outside a git checkout, with no
# SOURCE_DATE_EPOCH given, the time is now's, and the zip is not reproducible.
: "${SOURCE_DATE_EPOCH:=$(date +%s)}"
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/bolvex.exe"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$out/package" && find "$top" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$zip")
echo "$zip"
