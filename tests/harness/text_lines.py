"""A line of text as the game draws it, and the same line read off a screen,
both as eight rows of 640 '#' (inked) or '.', so that a wrong word shows even
where the line is as wide as the right one."""

import functools
import subprocess

from harness import paths, screens
from harness.pixels import through_16bpp


def text_rows(*texts):
    """Each text as the game draws a line (bolvex_text_row): eight strings."""
    result = subprocess.run([paths.env_path("BOLVEX_TEXT_ROW")] + list(texts),
                            stdout=subprocess.PIPE, check=True, timeout=10,
                            universal_newlines=True)
    rows = result.stdout.split()
    return [rows[i:i + screens.FONT_H] for i in range(0, len(rows), screens.FONT_H)]


def screen_rows(shot, y, colour):
    """The screen's rows y to y + 7 as text_rows gives a line, from the pixels of colour."""
    mask = shot.mask(through_16bpp(colour))
    w = shot.width
    return ["".join("#" if bit else "." for bit in mask[(y + dy) * w:(y + dy + 1) * w])
            for dy in range(screens.FONT_H)]


def shows_line(shot, y, colour, text, right_x=None):
    """Whether the screen's rows y.. show text in colour, centred as the text
    screens centre it, or ending at right_x (its last pixel at right_x - 1).
    Only the text's own columns are compared, so a box round it may be there."""
    want = text_rows(text)[0]
    inked = [x for x in range(len(want[0])) if any(row[x] == "#" for row in want)]
    first, last = inked[0], inked[-1]
    shift = 0
    if right_x is not None:
        # Centred, the text's cells end at the centre plus half its width.
        width = len(text) * screens.FONT_W
        shift = right_x - (screens.CENTRE_X - width // 2 + width)
    got = screen_rows(shot, y, colour)
    return all(got[dy][first + shift:last + shift + 1] == want[dy][first:last + 1]
               for dy in range(screens.FONT_H))


# What read_line knows: the printable ASCII characters.
PRINTABLE = "".join(chr(c) for c in range(32, 127))


@functools.lru_cache(maxsize=None)
def _glyphs(alphabet):
    """Each character's 8x8 cell as the game draws it: {cell: character}."""
    glyphs = {}
    for char, rows in zip(alphabet, text_rows(*alphabet)):
        left = screens.text_left(char)
        glyphs[tuple(row[left:left + screens.FONT_W] for row in rows)] = char
    return glyphs


def read_line(shot, y, colour, alphabet=PRINTABLE):
    """The text of the centred line at y in colour, read off the screen cell by
    cell against the game's own glyphs; None where no line of the alphabet's
    characters is drawn there. A line has no space at either end: the
    narrowest reading that takes in every inked pixel is the line."""
    glyphs = _glyphs(alphabet)
    got = screen_rows(shot, y, colour)
    for count in range(1, len(got[0]) // screens.FONT_W + 1):
        left = screens.text_left("x" * count)
        right = left + count * screens.FONT_W
        if left < 0:
            return None
        if any("#" in row[:left] + row[right:] for row in got):
            continue
        text = "".join(glyphs.get(tuple(row[x:x + screens.FONT_W] for row in got), "\0")
                       for x in range(left, right, screens.FONT_W))
        if "\0" not in text and text.strip() == text:
            return text
    return None
