#!/bin/bash
# make_patch_set.sh [--installed DATADIR] OUTDIR
# Lets Allegro's software synth (DIGMID) play the music with Debian's freepats:
# rewrites the timidity config in the form Allegro reads (it ignores
# dir/bank/drumset lines and counts programs from 1) as OUTDIR/pats/default.cfg
# and writes OUTDIR/allegro.cfg pointing at it. Safe to run again.
# By default the patch folders are linked into OUTDIR/pats. With --installed,
# the files are for a game whose data folder will be DATADIR: the patch set
# names the freepats files by their absolute paths (nothing is linked or
# copied) and allegro.cfg names DATADIR/pats/default.cfg.
set -euo pipefail

usage() {
    echo "usage: $0 [--installed DATADIR] OUTDIR" >&2
    exit 2
}

installed_dir=""
if [ $# -eq 3 ] && [ "$1" = --installed ]; then
    installed_dir=$2
    shift 2
    case $installed_dir in
        /*) ;;
        *) usage ;;
    esac
fi
if [ $# -ne 1 ] || [ -z "$1" ]; then
    usage
fi

freepats=/usr/share/midi/freepats
timidity_cfg=/etc/timidity/freepats.cfg
for need in "$freepats/Tone_000" "$freepats/Drum_000" "$timidity_cfg"; do
    if [ ! -e "$need" ]; then
        echo "$0: $need is missing (install Debian's freepats package)" >&2
        exit 1
    fi
done

mkdir -p "$1/pats"
out=$(cd "$1" && pwd -P)

if [ -n "$installed_dir" ]; then
    # Allegro takes absolute patch paths as they are.
    patch_dir=$freepats/
    patches=$installed_dir/pats/default.cfg
else
    ln -sfn "$freepats/Tone_000" "$out/pats/Tone_000"
    ln -sfn "$freepats/Drum_000" "$out/pats/Drum_000"
    patch_dir=""
    patches=$out/pats/default.cfg
fi

# freepats' licence (GPL-2+ with an exception for compositions) covers the
# converted file too, and asks that a changed file say so: Allegro skips lines
# that start with '#'.
cat > "$out/pats/default.cfg.tmp" <<'NOTICE'
# Allegro patch set for Bolvex, changed from freepats' timidity configuration
# (/etc/timidity/freepats.cfg) by Bolvex's tools/make_patch_set.sh, December 2026:
# programs counted from 1, the drum set as multipatch 129, no bank lines.
# freepats: Copyright (C) 2004 Free Software Foundation. This file is free software
# under the GNU General Public License, version 2 or (at your option) any later
# version, with freepats' exception for compositions that use the patches; see
# /usr/share/doc/freepats/copyright.
NOTICE
# Drums become the multipatch for program 129; melodic programs shift up by one.
awk -v dir="$patch_dir" '
     /^drumset/ { m = "d"; print "129 begin_multipatch"; next }
     /^bank/    { if (m == "d") print "end_multipatch"; m = "t"; next }
     /^[ \t]*[0-9]+[ \t]/ {
         if (m == "d") print $1, dir $2; else if (m == "t") print $1 + 1, dir $2 }' \
    "$timidity_cfg" >> "$out/pats/default.cfg.tmp"
mv "$out/pats/default.cfg.tmp" "$out/pats/default.cfg"

# Only the synth is chosen here: the digital driver stays on autodetect so the
# player's own sound device is used. The ALSA buffer is the smallest that did
# not run dry with both cores busy (bench/sound_latency.py): Allegro refills it
# one period at a time from a thread that wakes every 10 ms, so a period must
# hold more than 10 ms of sound (441 frames at 44.1 kHz), and ALSA's PulseAudio
# plugin takes no fewer than three. Allegro's own choice, 5 x 1024 frames, held
# every hit's sound back by a tenth of a second.
cat > "$out/allegro.cfg.tmp" <<CFG
# Allegro library settings for Bolvex: music through the software synth, and
# a sound buffer of 30 ms so that a hit is heard as it is seen.
[sound]
midi_card = DIGI
patches = $patches
alsa_fragsize = 448
alsa_numfrags = 3
CFG
mv "$out/allegro.cfg.tmp" "$out/allegro.cfg"
