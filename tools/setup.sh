# Shared by ./play and ./check: install what is missing, then build.
# Sourced, not run.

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

game_packages=(g++ cmake make pkg-config liballegro4-dev libpng-dev freepats)
# dpkg-dev, file and lintian make and check the Debian package; clang's
# libFuzzer and sanitizers build the fuzz targets.
test_packages=(libgtest-dev valgrind xvfb xauth xdotool x11-apps python3 python3-pil python3-xlib
               python3-psutil dpkg-dev file lintian clang-14 libclang-rt-14-dev llvm-14)
