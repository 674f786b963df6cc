#!/usr/bin/env bash
# tools/check_dht_source.sh SOURCE_DIR [TREE]
# The DHT library in third_party/dht (or TREE) must be Transmission's, from
# Debian's transmission source package, with Debian's patch to it and then
# ours (TREE/patches, in the order of their names; docs/dht.md says what each
# does), and nothing else: dht.c, dht.h and the licence are made again from
# the pinned tarballs and compared byte for byte.
# The tarballs are fetched into SOURCE_DIR as the Windows build fetches its
# sources (tools/windows/pinned_source.sh: Debian's archive alone, through a
# deb-src list of its own), and a pair already there that matches its pins
# (TREE/source.sha256) is used without fetching.
# Exits 0 when the tree is the source with the patches, 1 when it is not (a
# diff on stderr) or a tarball is not the pinned one, 77 when the source
# could not be fetched (no network: nothing was checked).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 SOURCE_DIR [TREE]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/windows/pinned_source.sh"
mkdir -p "$1"
source_dir=$(cd "$1" && pwd)
tree=$(cd "${2:-$here/../third_party/dht}" && pwd)
pins=$tree/source.sha256

pinned() {  # NAME-PATTERN: the pinned tarball's name and SHA-256, "SUM NAME"
    grep -E "^[0-9a-f]{64}  $1\$" "$pins" || pinned_fail "no pin for $1 in $pins"
}
read -r orig_sha256 orig < <(pinned 'transmission_[^ ]*\.orig\.tar\.xz')
read -r debian_sha256 debian < <(pinned 'transmission_[^ ]*\.debian\.tar\.xz')

# Both come with one "apt-get source": the original tarball is the one
# pinned_source.sh fetches, and Debian's part must match its own pin.
if ! matches_sha256 "$source_dir/$debian" "$debian_sha256"; then
    rm -f "$source_dir/$orig"
fi
if ! errors=$( (fetch_pinned_source transmission "$orig" "$orig_sha256" "$source_dir") 2>&1); then
    echo "$errors" >&2
    if grep -q "could not be fetched" <<< "$errors"; then
        echo "$0: Debian's transmission source could not be had; nothing was checked" >&2
        exit 77
    fi
    exit 1
fi
matches_sha256 "$source_dir/$debian" "$debian_sha256" ||
    pinned_fail "$debian is missing or its SHA-256 is not the pinned $debian_sha256"

# --- the library as Debian builds it, then our patches
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xJf "$source_dir/$orig" -C "$work" --strip-components=1 \
    transmission-3.00/third-party/dht/dht.c transmission-3.00/third-party/dht/dht.h \
    transmission-3.00/third-party/dht/LICENCE || pinned_fail "no third-party/dht in $orig"
tar -xJf "$source_dir/$debian" -C "$work" debian/patches/series \
    debian/patches/patch-vendored-libdht.patch || pinned_fail "no libdht patch in $debian"
grep -qx patch-vendored-libdht.patch "$work/debian/patches/series" ||
    pinned_fail "Debian's series does not apply patch-vendored-libdht.patch"
(cd "$work" && patch -p1 -s --no-backup-if-mismatch < debian/patches/patch-vendored-libdht.patch) ||
    pinned_fail "Debian's patch-vendored-libdht.patch does not apply"
# Each is a patch, or a sed script of dht.c's lines (one that must change a
# line it cannot quote); both kinds in the order of their names.
for ours in "$tree"/patches/*; do
    case $ours in
    *.patch)
        (cd "$work/third-party/dht" && patch -p1 -s --no-backup-if-mismatch < "$ours") ||
            pinned_fail "$(basename "$ours") does not apply after the ones before it" ;;
    *.sed)
        before=$(cksum < "$work/third-party/dht/dht.c")
        sed -i -f "$ours" "$work/third-party/dht/dht.c" &&
            [ "$(cksum < "$work/third-party/dht/dht.c")" != "$before" ] ||
            pinned_fail "$(basename "$ours") changes nothing after the ones before it" ;;
    *) pinned_fail "$(basename "$ours") is neither a patch nor a sed script" ;;
    esac
done

different=0
for name in dht.c dht.h LICENCE; do
    if ! diff -u "$work/third-party/dht/$name" "$tree/$name" >&2; then
        echo "$0: $tree/$name is not the pinned source with its patches" >&2
        different=1
    fi
done
exit $different
