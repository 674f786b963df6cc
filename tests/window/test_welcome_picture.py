"""The welcome picture as the game shows it in its 16-bit mode looks as it was
drawn: no rings in its smooth backdrop.

The screen of the real game at its welcome screen is compared with the
picture as drawn, before its dithering (bolvex_assets --welcome-drawn):

- Each 8x8 block's average colour is within 2 levels (of 255) of the drawn
  block's, in each channel: the dither keeps the colours, only spread out.
- No run of one shown colour along a row is wider than 8 pixels where the
  drawing changes under it. The drawing changes along a run when its drawn
  values there span more than half a step of the 16-bit grid in some channel
  (255/31/2, about 4 levels, in red and blue; 255/63/2, about 2, in green).
  A smaller change is one no 16-bit colour can follow: the dither shows it by
  mixing in the next colour at most one pixel in four, and Floyd-Steinberg
  may set those in the rows above and below, so one colour along a row there
  is faithful. A ring of an undithered picture spans a whole step in some
  channel over a run of dozens of pixels.
"""

import os
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import paths
from harness.testcase import GameTestCase

BLOCK = 8
BLOCK_TOLERANCE = 2
LONGEST_FLAT_RUN = 8
CHANNEL_BITS = (5, 6, 5)
# Half a step of each channel's 16-bit grid, in levels of 255.
HALF_STEP = tuple(255 / ((1 << bits) - 1) / 2 for bits in CHANNEL_BITS)


def shown_level(level, bits):
    """The 8-bit value Allegro expands an n-bit level to (its bits repeated)."""
    return level << (8 - bits) | level >> (2 * bits - 8)


def drawn_picture():
    """The welcome picture as drawn, before its dithering, from the generator."""
    fd, path = tempfile.mkstemp(suffix=".bmp", prefix="bolvex-welcome-drawn-")
    os.close(fd)
    try:
        subprocess.run([paths.asset_generator(), "--welcome-drawn", path],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        with Image.open(path) as image:
            return image.convert("RGB")
    finally:
        os.remove(path)


def block_sums(image):
    """{(x, y) of a block's corner: [red, green, blue] sums over the block}."""
    width = image.width
    sums = {}
    for i, pixel in enumerate(image.getdata()):
        key = (i % width // BLOCK * BLOCK, i // width // BLOCK * BLOCK)
        total = sums.setdefault(key, [0, 0, 0])
        for c in range(3):
            total[c] += pixel[c]
    return sums


def worst_block(shown, drawn):
    """(largest difference of a block's average in a channel, the block)."""
    a, b = block_sums(shown), block_sums(drawn)
    return max((max(abs(a[k][c] - b[k][c]) for c in range(3)) / (BLOCK * BLOCK), k) for k in b)


def flat_runs_over_changes(shown, drawn):
    """Runs (length, x, y, drawn spans) of one shown colour along a row,
    longer than LONGEST_FLAT_RUN, where the drawing changes."""
    s, d = shown.load(), drawn.load()
    found = []
    for y in range(shown.height):
        x = 0
        while x < shown.width:
            end = x
            while end + 1 < shown.width and s[end + 1, y] == s[x, y]:
                end += 1
            if end - x + 1 > LONGEST_FLAT_RUN:
                values = [d[i, y] for i in range(x, end + 1)]
                spans = [max(v[c] for v in values) - min(v[c] for v in values) for c in range(3)]
                if any(spans[c] > HALF_STEP[c] for c in range(3)):
                    found.append((end - x + 1, x, y, spans))
            x = end + 1
    return sorted(found, reverse=True)


class WelcomePicture(GameTestCase):

    def shown_and_drawn(self):
        game = self.start_game(hard_timeout=60)
        shot = self.wait_for_welcome(game)
        drawn = drawn_picture()
        self.assertEqual(shot.image.size, drawn.size)
        return shot, drawn

    def test_keeps_the_drawn_colour_of_every_block(self):
        shot, drawn = self.shown_and_drawn()
        worst, (x, y) = worst_block(shot.image, drawn)
        self.check_screen(
            worst <= BLOCK_TOLERANCE,
            "the %dx%d block at %d,%d shows a colour %.2f levels from the drawn one "
            "(%d colours on the screen)" % (BLOCK, BLOCK, x, y, worst,
                                            len(shot.image.getcolors(1 << 16))))

    def test_shows_no_flat_run_where_the_drawing_changes(self):
        shot, drawn = self.shown_and_drawn()
        runs = flat_runs_over_changes(shot.image, drawn)
        self.check_screen(
            not runs,
            "%d runs of one colour wider than %d pixels where the drawing changes; the "
            "longest (length, x, y, drawn spans): %s" % (len(runs), LONGEST_FLAT_RUN, runs[:5]))

    def test_file_holds_only_colours_a_16_bit_screen_keeps(self):
        # Allegro's conversion to 16 bits drops each channel's low bits; a
        # value that is the expansion of its own top bits comes back as it
        # is, so the file seen on its own looks as the game shows it.
        with Image.open(os.path.join(paths.assets_dir(), paths.asset("welcome.bmp"))) as image:
            colours = [colour for _n, colour in image.convert("RGB").getcolors(1 << 24)]
        changed = [colour for colour in colours
                   if any(shown_level(v >> (8 - bits), bits) != v
                          for v, bits in zip(colour, CHANNEL_BITS))]
        self.assertEqual(len(changed), 0, "%d of %d colours change on the way to 16 bits, e.g. %s"
                         % (len(changed), len(colours), changed[:5]))


if __name__ == "__main__":
    unittest.main()
