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
