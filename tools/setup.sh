# Shared by ./play and ./check: install what is missing, then build.
# Sourced, not run.

# Builds take their one date from the last commit, so that the same commit gives
# the same package and zip byte for byte; a date set by the caller stands.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] &&
    commit_time=$(git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$commit_time
fi

# Everything the set-up's tools print goes to this log, begun afresh at each
# run's first step; the player sees one line for each step that has work to
# do, and on a failure the log's last lines and where the whole log is.
setup_log=build/setup.log
setup_log_begun=0

# What a build or its configuring prints when it has nothing to do.
nothing_done='^(\[ *[0-9]+%\] Built target |-- (Configuring|Generating) done|-- Build files have been written|Consolidate compiler generated)'

# The step's line, once its tool does something; on a terminal the build's
# progress ("[ 45%] ...") on that line as it goes.
show_step() {  # WHAT
    local line figure="" shown=0
    while IFS= read -r line; do
        if ((!shown)) && ! [[ $line =~ $nothing_done ]]; then
            shown=1
            if [ -t 1 ]; then printf '%s' "$1"; else echo "$1"; fi
        fi
        if ((shown)) && [ -t 1 ] && [[ $line =~ ^\[\ *([0-9]+)%\] ]] &&
            [ "${BASH_REMATCH[1]}" != "$figure" ]; then
            figure=${BASH_REMATCH[1]}
            printf '\r%s: %s%%' "$1" "$figure"
        fi
    done
    if ((shown)) && [ -t 1 ]; then echo; fi
}

# One step of the set-up: its tool's output into the log, a line on screen.
# On a failure, the step's error lines (a parallel build goes on past the
# first), else the end of its output, and where the whole log is.
setup_step() {  # WHAT COMMAND...
    local - what=$1 status first shown
    set +e
    shift
    mkdir -p "$(dirname "$setup_log")"
    if ((!setup_log_begun)); then
        : > "$setup_log"
        setup_log_begun=1
    fi
    echo "== $what: $*" >> "$setup_log"
    first=$(($(wc -l < "$setup_log") + 1))
    "$@" 2>&1 | tee -a "$setup_log" | show_step "$what"
    status=${PIPESTATUS[0]}
    if [ "$status" != 0 ]; then
        shown=$(tail -n +"$first" "$setup_log" | grep -iE '(^|[^a-z])(error|fatal)' | head -n 20)
        [ -n "$shown" ] || shown=$(tail -n +"$first" "$setup_log" | tail -n 20)
        {
            echo "$what failed (exit code $status):"
            echo "$shown"
            echo "The whole log: $(cd "$(dirname "$setup_log")" && pwd)/$(basename "$setup_log")"
        } >&2
    fi
    return "$status"
}

# apt-get, as root or through sudo.
install_from_debian() {  # SUDO PACKAGE...
    local sudo=$1
    shift
    $sudo apt-get update -qq &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    setup_step "Installing: ${missing[*]}" install_from_debian "$sudo" "${missing[@]}"
}

# The game and its assets first, then the tests and tools beside them.
build_game() {
    setup_step "Configuring the build" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
        setup_step "Building the game" cmake --build build --target bolvex -j"$(nproc)" &&
        setup_step "Making the assets" cmake --build build --target assets -j"$(nproc)" &&
        setup_step "Building the tests and tools" cmake --build build -j"$(nproc)"
}

# The fuzz targets, in a build folder of their own: clang's libFuzzer and sanitizers.
build_fuzz() {
    CXX=clang++-14 setup_step "Configuring the fuzz build" cmake -S . -B build-fuzz \
        -DBOLVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=Release &&
        setup_step "Building the fuzz targets" cmake --build build-fuzz -j"$(nproc)"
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
# the host asks its router to forward the port (UPnP IGD, NAT-PMP). libasound2-dev:
# ALSA's messages kept off stderr. libsodium-dev: the DHT's keys from a code
# (Argon2id), its tokens' hash and its random bytes.
game_packages=(g++ cmake make pkg-config dpkg-dev liballegro4-dev libx11-dev libpng-dev freepats
               libenet-dev libminiupnpc-dev libnatpmp-dev libasound2-dev libsodium-dev)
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
# conntrack makes a router forget its flows, as a mapping lost mid-match.
# python3-libtorrent runs the DHT swarm of the DHT tests in the simulated internet.
test_packages=(libgtest-dev valgrind xvfb xauth xdotool python3 python3-pil python3-xlib
               python3-psutil python3-mido dpkg-dev file lintian appstream desktop-file-utils
               devscripts python3-debian diffoscope-minimal clang-14 libclang-rt-14-dev llvm-14
               libasound2-plugins iproute2 nftables miniupnpd-nftables miniupnpc natpmpc systemd
               conntrack python3-libtorrent)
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
