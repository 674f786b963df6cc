"""Picture files as the game shows them on the screen."""

import math
import os
import random
import subprocess
import tempfile

from PIL import Image

from harness.paths import env_path
from harness.pixels import DEFAULT_TOL, close, through_16bpp


class Picture:
    """A picture file as the game shows it: RGB pixels, and whether they went
    through a palette."""

    def __init__(self, image, paletted):
        self.image = image.convert("RGB")
        self.width, self.height = self.image.size
        self.paletted = paletted
        self._pixels = self.image.load()

    def pixel(self, x, y):
        return self._pixels[x, y]


def _plain_copy(path):
    """An uncompressed copy of a run-length picture, decoded by the game's own reader."""
    tool = env_path("BOLVEX_PLAIN_PICTURE")
    fd, copy = tempfile.mkstemp(suffix=".bmp", prefix="bolvex-plain-")
    os.close(fd)
    result = subprocess.run([tool, path, copy], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        os.remove(copy)
        raise ValueError("%s: %s" % (path, result.stderr.decode(errors="replace").strip()))
    return copy


def read_bmp(path):
    """A BMP file as the game shows it."""
    with Image.open(path) as image:
        paletted = image.mode == "P"
        if image.format != "BMP":
            raise ValueError("%s is not a BMP file" % path)
        if image.info.get("compression", 0) == 0:
            return Picture(image, paletted)
    copy = _plain_copy(path)
    try:
        with Image.open(copy) as image:
            return Picture(image, image.mode == "P")
    finally:
        os.remove(copy)


def screen_image(picture):
    """The picture as a 24-bit screen shows it in the game's 16-bit mode."""
    luts = []
    for channel in range(3):
        luts += [through_16bpp((v,) * 3, picture.paletted)[channel] for v in range(256)]
    return picture.image.point(luts)


def picture_mismatches(shot, picture, at, points, tol=DEFAULT_TOL):
    """Sampled picture pixels that the screen does not show at offset at."""
    ox, oy = at
    wrong = []
    for (x, y) in points:
        want = through_16bpp(picture.pixel(x, y), picture.paletted)
        got = shot.pixel(ox + x, oy + y)
        if not close(want, got, tol):
            wrong.append(((ox + x, oy + y), want, got))
    return wrong


def sample_points(width, height, count, seed=12345):
    """An even grid plus scattered sample points, the same on every run."""
    points = []
    side = max(1, int(math.sqrt(count / 2)))
    for i in range(side):
        for j in range(side):
            points.append((i * (width - 1) // max(side - 1, 1),
                           j * (height - 1) // max(side - 1, 1)))
    rng = random.Random(seed)
    while len(points) < count:
        points.append((rng.randrange(width), rng.randrange(height)))
    return points
