"""The sound effects, read with Python's wave module: short, clean, mono 16-bit
PCM that Allegro plays as it is, each one unlike the others."""

import itertools
import math
import os
import struct
import sys
import unittest
import wave
from array import array

from harness import paths


def riff_chunks(data):
    """The chunks of a RIFF WAVE file as (id, body), and what is wrong with
    its container: wave reads the chunks it needs and stops, so a size that
    does not match the file, or a chunk cut off by its end, would pass it by."""
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return [], ["not a RIFF WAVE file"]
    problems = []
    if struct.unpack_from("<I", data, 4)[0] + 8 != len(data):
        problems.append("RIFF size does not match the file")
    chunks = []
    at = 12
    while at + 8 <= len(data):
        name, size = struct.unpack_from("<4sI", data, at)
        if at + 8 + size > len(data):
            problems.append("chunk %r runs past the end of the file" % name)
            break
        chunks.append((name, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return chunks, problems


class Wav:
    """One effect: its format and its samples from -1 to 1, and what is wrong
    with the file (nothing when it reads)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        chunks, self.problems = riff_chunks(data)
        # wave does not say which format tag it read (newer ones take the
        # extensible form too); Allegro's loader takes tag 1 only.
        self.format = next((struct.unpack_from("<H", body)[0] for name, body in chunks
                            if name == b"fmt " and len(body) >= 2), 0)
        self.channels = self.rate = self.bits = 0
        self.samples = []
        try:
            with wave.open(path, "rb") as w:
                self.channels, self.rate = w.getnchannels(), w.getframerate()
                self.bits = 8 * w.getsampwidth()
                frames = w.readframes(w.getnframes())
        except (wave.Error, EOFError) as error:
            self.problems.append("wave cannot read it: %s" % error)
            return
        if len(frames) != w.getnframes() * w.getsampwidth() * w.getnchannels():
            self.problems.append("the data chunk is cut short")
        if self.bits == 16:
            values = array("h", frames[:len(frames) // 2 * 2])
            if sys.byteorder == "big":
                values.byteswap()
            self.samples = [v / 32768.0 for v in values]

    def seconds(self):
        return len(self.samples) / self.rate if self.rate else 0.0

    def rms(self):
        return math.sqrt(sum(v * v for v in self.samples) / len(self.samples)) \
            if self.samples else 0.0

    def peak(self):
        return max((abs(v) for v in self.samples), default=0.0)

    def crossings_per_second(self):
        """Sign changes a second: a rough measure of how bright a sound is."""
        s = self.samples
        return sum((a < 0.0) != (b < 0.0) for a, b in zip(s, s[1:])) / self.seconds()


def load(name):
    return Wav(os.path.join(paths.assets_dir(), paths.asset(name)))


class Sounds(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.effects = paths.sound_files()
        if not cls.effects:
            raise RuntimeError("the asset list names no sound effects")

    def test_are_short_clean_mono_pcm(self):
        for name in self.effects:
            with self.subTest(name):
                w = load(name)
                self.assertEqual(w.problems, [], name)
                self.assertEqual(w.format, 1, "%s is not PCM" % name)
                self.assertEqual(w.channels, 1, name)
                self.assertEqual(w.bits, 16, name)
                self.assertIn(w.rate, (22050, 44100), "%s rate %d" % (name, w.rate))
                self.assertGreaterEqual(w.seconds(), 0.05, name)
                self.assertLessEqual(w.seconds(), 0.6, name)
                self.assertGreater(w.rms(), 0.03, "%s is nearly silent" % name)
                self.assertLess(w.peak(), 0.95, "%s is at risk of clipping" % name)
                self.assertTrue(w.samples, "%s has no samples" % name)
                self.assertLess(abs(w.samples[0]), 0.01, "%s starts with a click" % name)
                self.assertLess(abs(w.samples[-1]), 0.01, "%s ends with a click" % name)

    def test_each_sounds_different(self):
        waves = {name: load(name) for name in self.effects}
        for a, b in itertools.combinations(sorted(waves), 2):
            da, db = waves[a].seconds(), waves[b].seconds()
            ca, cb = waves[a].crossings_per_second(), waves[b].crossings_per_second()
            length_differs = abs(da - db) > 0.2 * max(da, db)
            colour_differs = abs(ca - cb) > 0.3 * max(ca, cb)
            self.assertTrue(length_differs or colour_differs,
                            "%s and %s are too alike (%g s, %g/s vs %g s, %g/s)"
                            % (a, b, da, ca, db, cb))

    def test_paddle_hit_is_brighter_than_wall_hit(self):
        paddle, wall = load("hitpaddle.wav"), load("hitwall.wav")
        self.assertEqual(paddle.problems, [])
        self.assertEqual(wall.problems, [])
        self.assertGreater(paddle.crossings_per_second(), 2.0 * wall.crossings_per_second())


if __name__ == "__main__":
    unittest.main()
