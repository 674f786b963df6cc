"""The music, read with mido: a Standard MIDI File of several parts and drums,
at least thirty seconds long, that loops cleanly on a bar line, at modest
levels, with only instruments Debian's freepats has."""

import collections
import os
import re
import struct
import unittest

import mido

from harness import paths

DRUM_CHANNEL = 9  # "channel 10"
FREEPATS_CFG = os.environ.get("BOLVEX_FREEPATS_CFG", "/etc/timidity/freepats.cfg")
DEFAULT_TEMPO = 500000  # microseconds a quarter note, until the file sets one


class Note:
    def __init__(self, channel, key, velocity, on):
        self.channel, self.key, self.velocity = channel, key, velocity
        self.on = self.off = on


def file_problems(data):
    """What is wrong with the file's chunks that mido lets pass: a header of
    another length, a chunk cut off by the file's end, more tracks than the
    header declares."""
    if len(data) < 14 or data[:4] != b"MThd" or struct.unpack_from(">I", data, 4)[0] != 6:
        return ["no MThd header"]
    declared = struct.unpack_from(">H", data, 10)[0]
    found, at = 0, 14
    while at + 8 <= len(data):
        name, size = struct.unpack_from(">4sI", data, at)
        if at + 8 + size > len(data):
            return ["chunk %r runs past the end of the file" % name]
        found += name == b"MTrk"
        at += 8 + size
    if found != declared:
        return ["header declares %d tracks, file has %d" % (declared, found)]
    return []


class Song:
    """The music as notes, tempos, programs and volumes in ticks, and what is
    wrong with the file (nothing when it reads)."""

    def __init__(self, path):
        self.format, self.declared_tracks, self.division = -1, 0, 0
        self.track_ends = []
        self.tempos = {}  # tick: microseconds a quarter note
        self.bar_beats, self.beat_unit = 4, 4
        self.notes = []
        self.stray_note_offs = self.notes_left_on = 0
        self.programs = collections.defaultdict(set)  # channel: programs
        self.volumes = collections.defaultdict(list)  # channel: CC7 values
        with open(path, "rb") as f:
            self.problems = file_problems(f.read())
        if self.problems:
            return
        try:
            midi = mido.MidiFile(path)
        except (OSError, EOFError, ValueError, IndexError) as error:
            self.problems.append("mido cannot read it: %s" % error)
            return
        self.format, self.declared_tracks = midi.type, len(midi.tracks)
        # mido reads the division signed: a time-code one is negative.
        self.division = midi.ticks_per_beat
        if self.division <= 0:
            self.problems.append("division must be ticks per quarter note")
            return
        for track in midi.tracks:
            self.read_track(track)

    def read_track(self, track):
        ends = [i for i, message in enumerate(track) if message.type == "end_of_track"]
        if not ends:
            self.problems.append("a track has no end-of-track event")
        elif ends[0] != len(track) - 1:
            self.problems.append("events after end-of-track")
        tick = 0
        sounding = collections.defaultdict(collections.deque)  # (channel, key): notes
        for message in track:
            tick += message.time
            kind = message.type
            if kind == "end_of_track":
                self.track_ends.append(tick)
            elif kind == "set_tempo":
                self.tempos[tick] = message.tempo
            elif kind == "time_signature":
                self.bar_beats, self.beat_unit = message.numerator, message.denominator
            elif kind == "note_on" and message.velocity > 0:
                note = Note(message.channel, message.note, message.velocity, tick)
                sounding[message.channel, message.note].append(note)
                self.notes.append(note)
            elif kind in ("note_on", "note_off"):
                waiting = sounding[message.channel, message.note]
                if waiting:
                    waiting.popleft().off = tick
                else:
                    self.stray_note_offs += 1
            elif kind == "program_change":
                self.programs[message.channel].add(message.program)
            elif kind == "control_change" and message.control == 7:
                self.volumes[message.channel].append(message.value)
        self.notes_left_on += sum(len(waiting) for waiting in sounding.values())

    def seconds_at(self, tick):
        seconds, at, tempo = 0.0, 0, DEFAULT_TEMPO
        for change in sorted(self.tempos):
            if change >= tick:
                break
            seconds += (change - at) * tempo / self.division / 1e6
            at, tempo = change, self.tempos[change]
        return seconds + (tick - at) * tempo / self.division / 1e6

    def end(self):
        return max(self.track_ends, default=0)


def read_freepats(path):
    """The programs (from 0) and drum keys Debian's freepats provides."""
    programs, drums = set(), set()
    section = None
    with open(path, errors="replace") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "drumset":
                section = drums
            elif words[0] == "bank":
                section = programs
            elif section is not None and re.match(r"\d+", words[0]):
                section.add(int(re.match(r"\d+", words[0]).group()))
    return programs, drums


class Music(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.song = Song(os.path.join(paths.assets_dir(), paths.asset("mhending.mid")))

    def setUp(self):
        self.assertEqual(self.song.problems, [], "mhending.mid does not parse")

    def test_is_format_one_with_several_tracks(self):
        self.assertEqual(self.song.format, 1)
        self.assertGreaterEqual(self.song.declared_tracks, 2)
        self.assertTrue(self.song.tempos, "sets no tempo")

    def test_lasts_at_least_thirty_seconds(self):
        self.assertGreaterEqual(self.song.seconds_at(self.song.end()), 30.0)

    def test_has_drums_and_at_least_three_parts(self):
        channels = {note.channel for note in self.song.notes}
        self.assertIn(DRUM_CHANNEL, channels, "no notes on the drum channel")
        self.assertGreaterEqual(len(channels), 3)

    def test_every_note_ends_and_the_loop_is_clean(self):
        song = self.song
        self.assertEqual(song.stray_note_offs, 0)
        self.assertEqual(song.notes_left_on, 0, "notes still sounding when the tune loops")
        bar = song.division * 4 // song.beat_unit * song.bar_beats
        for end in song.track_ends:
            self.assertEqual(end, song.end(), "tracks end at different ticks")
            self.assertEqual(end % bar, 0, "the tune does not end on a bar line")
        for note in song.notes:
            self.assertGreater(note.off, note.on, "zero-length note %d on channel %d"
                               % (note.key, note.channel + 1))
            self.assertLessEqual(note.off, song.end())

    def test_uses_only_instruments_in_freepats(self):
        programs, drums = read_freepats(FREEPATS_CFG)
        self.assertTrue(programs, "cannot read %s" % FREEPATS_CFG)
        self.assertTrue(drums, "no drumset in %s" % FREEPATS_CFG)
        for channel, used in sorted(self.song.programs.items()):
            if channel == DRUM_CHANNEL:
                continue
            for program in sorted(used):
                self.assertIn(program, programs,
                              "program %d on channel %d" % (program, channel + 1))
        for note in self.song.notes:
            if note.channel == DRUM_CHANNEL:
                self.assertIn(note.key, drums, "drum note %d" % note.key)

    def test_levels_are_modest(self):
        channels = set()
        for note in self.song.notes:
            channels.add(note.channel)
            self.assertLessEqual(note.velocity, 110,
                                 "channel %d at tick %d" % (note.channel + 1, note.on))
        for channel in sorted(channels):
            self.assertTrue(self.song.volumes[channel],
                            "channel %d sets no volume" % (channel + 1))
            for volume in self.song.volumes[channel]:
                self.assertLessEqual(volume, 110, "channel %d" % (channel + 1))


if __name__ == "__main__":
    unittest.main()
