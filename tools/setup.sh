# Shared by ./play and ./check: install what is missing, then build.
# Sourced, not run.

# Builds take their one date from the last commit, so that the same commit gives
# the same package and zip byte for byte; a date set by the caller stands.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] &&
    commit_time=$(git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$commit_time
fi

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_game() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j"$(nproc)"
}

# The fuzz targets, in a build folder of their own: clang's libFuzzer and sanitizers.
build_fuzz() {
    CXX=clang++-14 cmake -S . -B build-fuzz -DBOLVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-fuzz -j"$(nproc)"
}

# Makes the Debian package into build/package, for the package test.
build_package() {
    rm -rf build/package
    cpack --config build/CPackConfig.cmake -B build/package > build/cpack.log 2>&1 ||
        { cat build/cpack.log >&2; return 1; }
}

# Makes the meeting server's own package into build/package-meet, for its test.
build_meet_package() {
    rm -rf build/package-meet
    cpack --config build/CPackMeetConfig.cmake -B build/package-meet > build/cpack-meet.log 2>&1 ||
        { cat build/cpack-meet.log >&2; return 1; }
}

# Makes the Windows zip (tools/windows/build.sh) and sets windows_zip to its path.
build_windows() {
    windows_zip=$(bash tools/windows/build.sh build | tail -n1)
}

# A second package and zip, built from a copy of the sources in another folder,
# must equal the ones just made byte for byte (tools/reproducible.sh).
check_reproducible() {
    bash tools/reproducible.sh build
}

# The Wine prefix the Wine tests copy, made once in build/windows/wine.
make_wine_prefix() {
    BOLVEX_WINE=/usr/lib/wine/wine64 BOLVEX_WINE_DIR=build/windows/wine \
        PYTHONPATH=tests:tests/wine /usr/bin/python3 \
        -c "import wine_harness; wine_harness.template_prefix()"
}

# dpkg-dev: dpkg-buildflags gives the build Debian's hardening flags. libenet-dev:
# ENet, the network match's UDP connection. libminiupnpc-dev and libnatpmp-dev:
# the host asks its router to forward the port (UPnP IGD, NAT-PMP). libsodium-dev:
# the DHT's keys from a code (Argon2id), its tokens' hash and its random bytes.
game_packages=(g++ cmake make pkg-config dpkg-dev liballegro4-dev libx11-dev libpng-dev freepats
               libenet-dev libminiupnpc-dev libnatpmp-dev libsodium-dev)
# python3-mido reads the music for its test. libasound2-plugins lets the sound
# benchmark play the game through a PulseAudio server, as a desktop does.
# dpkg-dev, file and lintian make and check the Debian package; appstream,
# desktop-file-utils, devscripts (hardening-check) and python3-debian (its
# copyright file) check what it holds; diffoscope-minimal names what differs
# between two builds. clang's libFuzzer and sanitizers build the fuzz targets.
# iproute2, nftables and miniupnpd-nftables make the simulated internet of the
# router tests (network namespaces, home routers, a UPnP and NAT-PMP daemon);
# miniupnpc's upnpc and natpmpc look at a router's mappings from a home.
# systemd's systemd-analyze checks the meeting server's service unit.
# python3-libtorrent runs the DHT swarm of the DHT tests in the simulated internet.
test_packages=(libgtest-dev valgrind xvfb xauth xdotool python3 python3-pil python3-xlib
               python3-psutil python3-mido dpkg-dev file lintian appstream desktop-file-utils
               devscripts python3-debian diffoscope-minimal clang-14 libclang-rt-14-dev llvm-14
               libasound2-plugins iproute2 nftables miniupnpd-nftables miniupnpc natpmpc systemd
               python3-libtorrent)
# The Windows zip: the 64-bit mingw-w64 cross compiler, zip, and python3-debian
# to read the licences of what is linked in from Debian's copyright files. Its
# tests: 64-bit Wine (the X libraries its display driver loads, OpenGL for
# DirectDraw), a PulseAudio server to record what it plays, icoutils to read
# the exe's resources, openbox to switch displays under a window manager, and
# iproute2 for the network namespace in which the host's address is shown.
# autoconf, automake and libtool make libsodium's configure script (its Debian
# source has none) for tools/windows/build_sodium.sh.
windows_packages=(g++-mingw-w64-x86-64 zip python3 python3-debian autoconf automake libtool)
windows_test_packages=(wine64 libgl1 libgl1-mesa-dri libxcursor1 libxi6 libxrandr2 libxrender1
    libxinerama1 libxcomposite1 libxxf86vm1 libxfixes3 pulseaudio pulseaudio-utils icoutils
    openbox iproute2)
