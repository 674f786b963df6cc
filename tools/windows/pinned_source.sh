# Sourced by the build scripts of the libraries linked into the Windows game
# (build_allegro.sh, build_enet.sh, build_miniupnpc.sh, build_natpmp.sh,
# build_sodium.sh): fetch_pinned_source
# SOURCE_PACKAGE TARBALL SHA256 FOLDER puts Debian's own source tarball of a
# package into FOLDER, through apt with a deb-src entry of its own (the
# system's lists stay as they are), and fails unless its SHA-256 is the one
# pinned. A tarball already there that matches is used without fetching.

pinned_fail() {
    echo "$0: $*" >&2
    exit 1
}

matches_sha256() {
    [ -f "$1" ] && [ "$(sha256sum < "$1" | cut -d' ' -f1)" = "$2" ]
}

fetch_pinned_source() {
    local package=$1 tarball=$2 sha256=$3 folder=$4
    matches_sha256 "$folder/$tarball" "$sha256" && return 0
    mkdir -p "$folder/apt/lists/partial" "$folder/apt/cache/archives/partial"
    local archive
    archive=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' \
        'Component: main' 'Origin: Debian' 'Label: Debian' | sort -u | head -n1)
    [ -n "$archive" ] || pinned_fail "no Debian archive in the machine's apt sources"
    cat > "$folder/apt/source.sources" <<SOURCES
Types: deb-src
URIs: ${archive% *}
Suites: ${archive#* }
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    local apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$folder/apt"
        -o "Dir::State::Lists=$folder/apt/lists" -o "Dir::Cache=$folder/apt/cache")
    rm -f "$folder"/*.dsc "$folder/$tarball"
    # What counts is the tarball and its checksum, whatever else apt says.
    ("${apt[@]}" update && cd "$folder" && "${apt[@]}" source --download-only "$package") \
        > "$folder/apt.log" 2>&1 || true
    if [ ! -f "$folder/$tarball" ]; then
        tail -n 5 "$folder/apt.log" >&2
        pinned_fail "the source of $package ($tarball) could not be fetched; apt's log:" \
            "$folder/apt.log"
    fi
    if ! matches_sha256 "$folder/$tarball" "$sha256"; then
        local got
        got=$(sha256sum < "$folder/$tarball" | cut -d' ' -f1)
        rm -f "$folder/$tarball"
        pinned_fail "the SHA-256 of $tarball is $got, but the pin is $sha256: not building from it"
    fi
}

# The pinned SHA-256 of a tarball, from router-sources.sha256 beside the scripts
# (Allegro and ENet have a pin file each).
pinned_sha256() {
    local sum name
    while read -r sum name; do
        [ "$name" != "$1" ] || { echo "$sum"; return; }
    done < "$(dirname "${BASH_SOURCE[0]}")/router-sources.sha256"
    pinned_fail "no pin for $1"
}
