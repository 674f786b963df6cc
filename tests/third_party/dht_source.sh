#!/usr/bin/env bash
# tests/third_party/dht_source.sh SOURCE_DIR
# The vendored DHT library is the pinned source with Debian's patch and ours
# (tools/check_dht_source.sh), and the check catches what it is there for: a
# changed byte in any of its files, or a patch left out.
# The tarballs are fetched once into SOURCE_DIR (the build folder keeps them);
# where they cannot be had (no network) the test is skipped (77), after the
# one case that needs no source: that the check then says so and checks nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/tools/check_dht_source.sh
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# No source to be had: apt-get stands in, fetching nothing.
mkdir -p "$scratch/bin"
cat > "$scratch/bin/apt-get" <<'STAND_IN'
#!/bin/bash
case " $* " in
  *" indextargets "*) exec /usr/bin/apt-get "$@" ;;
esac
echo "E: offline stand-in" >&2
exit 100
STAND_IN
chmod +x "$scratch/bin/apt-get"
code=0
out=$(PATH=$scratch/bin:$PATH "$check" "$scratch/empty" 2>&1) || code=$?
[ "$code" = 77 ] && grep -q "nothing was checked" <<< "$out" ||
    fail "with no source to be had the check gave $code: $out"

code=0
out=$("$check" "$source_dir" 2>&1) || code=$?
if [ "$code" = 77 ]; then
    echo "$out"
    echo "Debian's transmission source could not be fetched: the tree was not checked"
    exit 77
fi
[ "$code" = 0 ] || fail "the tree is not the pinned source with its patches: $out"

expect_refused() {  # WHAT WORDS: the copy in $scratch/tree must fail, saying WORDS
    local code=0 out
    out=$("$check" "$source_dir" "$scratch/tree" 2>&1) || code=$?
    [ "$code" = 1 ] && grep -q -- "$2" <<< "$out" ||
        fail "$1: the check gave $code, expected 1 with '$2': $out"
}
fresh_tree() {
    rm -rf "$scratch/tree"
    cp -r "$root/third_party/dht" "$scratch/tree"
}
fresh_tree
sed -i '0,/#define DHT_MAX_HASHES 64/s//#define DHT_MAX_HASHES 65/' "$scratch/tree/dht.c"
expect_refused "a changed store size" "dht.c is not the pinned source"
fresh_tree
echo >> "$scratch/tree/dht.h"
expect_refused "a line added to the header" "dht.h is not the pinned source"
fresh_tree
sed -i 's/Chroboczek/Chroboczek and others/' "$scratch/tree/LICENCE"
expect_refused "a changed licence" "LICENCE is not the pinned source"
fresh_tree
rm "$scratch/tree/patches/01-implied-port.patch"
expect_refused "a patch left out" "dht.c is not the pinned source"
fresh_tree
rm "$scratch/tree/patches/03-small-stores.patch"
expect_refused "the last patch left out" "dht.c is not the pinned source"
exit $failed
