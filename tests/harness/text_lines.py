"""A line of text as the game draws it, and the same line read off a screen,
both as eight rows of 640 '#' (inked) or '.', so that a wrong word shows even
where the line is as wide as the right one."""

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
