#!/usr/bin/env bash
# What ./play and ./check say while they set up (tools/setup.sh): one line for
# each step that has work to do, the build's progress on a terminal, nothing
# once all is built; and when a step fails, the end of its log and where the
# whole log is. Runs the real set-up on a small CMake project of its own, and
# on an installer that fails, in a scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "$*"
    failed=1
}

# A project shaped like the game's: the program, its assets, a test program.
tree=$scratch/tree
mkdir -p "$tree/tools"
cp "$root/tools/setup.sh" "$tree/tools/setup.sh"
cat > "$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(setup_lines CXX)
add_executable(bolvex game.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/run/picture.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/run
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/run/picture.txt)
add_custom_target(assets ALL DEPENDS ${CMAKE_BINARY_DIR}/run/picture.txt)
add_executable(a_test a_test.cpp)
CMAKE
echo 'int main() { return 0; }' > "$tree/game.cpp"
echo 'int main() { return 0; }' > "$tree/a_test.cpp"

# Runs FUNCTION of the set-up in the tree; its stdout, stderr and exit code.
run_setup() {  # FUNCTION [ARGS...]
    set +e
    (cd "$tree" && source tools/setup.sh && "$@") > "$scratch/out" 2> "$scratch/err"
    status=$?
    set -e
}

run_setup build_game
[ "$status" = 0 ] || fail "the build failed: $(cat "$scratch/err")"
wanted=$'Configuring the build\nBuilding the game\nMaking the assets\nBuilding the tests and tools'
[ "$(cat "$scratch/out")" = "$wanted" ] ||
    fail "a first build said: [$(cat "$scratch/out")], not [$wanted]"
grep -q "Linking CXX executable bolvex" "$tree/build/setup.log" ||
    fail "the build's own output is not in build/setup.log"

run_setup build_game
[ "$status" = 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] ||
    fail "a build with nothing to do said: [$(cat "$scratch/out" "$scratch/err")]"

# On a terminal the step's line carries the build's progress, up to its end.
touch "$tree/game.cpp"
(cd "$tree" && script -qec 'bash -c "source tools/setup.sh && build_game"' /dev/null) \
    > "$scratch/tty" 2>&1 || fail "the build on a terminal failed: $(cat "$scratch/tty")"
grep -q $'\rBuilding the game: 100%' "$scratch/tty" ||
    fail "no progress figure on the terminal: [$(cat -A "$scratch/tty")]"

# A failing build names its log, which holds the whole of the compiler's words.
echo '#error "the build is broken here"' > "$tree/game.cpp"
run_setup build_game
[ "$status" != 0 ] || fail "a broken build was taken for a good one"
[ "$(cat "$scratch/out")" = "Building the game" ] ||
    fail "a broken build said on stdout: [$(cat "$scratch/out")]"
grep -q "^Building the game failed" "$scratch/err" || fail "no failure told: $(cat "$scratch/err")"
grep -q "the build is broken here" "$scratch/err" || fail "the error is not shown: $(cat "$scratch/err")"
log=$(sed -n 's/^The whole log: //p' "$scratch/err")
[ "$log" = "$tree/build/setup.log" ] || fail "the log named is [$log]: $(cat "$scratch/err")"
grep -q "the build is broken here" "$log" 2>/dev/null || fail "the named log lacks the error"

# An installer that fails: told in one line, and its log named.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' > "$scratch/bin/id"
printf '#!/bin/sh\n[ "$1" = update ] && exit 0\necho "E: Unable to locate package %s" "$*"\nexit 100\n' \
    > "$scratch/bin/apt-get"
chmod +x "$scratch/bin/"*
PATH=$scratch/bin:$PATH run_setup ensure_packages no-such-package
[ "$status" != 0 ] || fail "a failed install was taken for a good one"
[ "$(cat "$scratch/out")" = "Installing: no-such-package" ] ||
    fail "a failed install said on stdout: [$(cat "$scratch/out")]"
grep -q "^The whole log: $tree/build/setup.log$" "$scratch/err" &&
    grep -q "Unable to locate package" "$tree/build/setup.log" ||
    fail "a failed install does not name the log that holds it: $(cat "$scratch/err")"

[ "$failed" = 0 ] || exit 1
echo "the set-up says each step in a line, and names its whole log when one fails"
