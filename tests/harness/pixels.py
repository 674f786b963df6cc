"""One screenshot and the questions the tests ask of it, and how the game's
16-bit colours look on the 24-bit screen they are read from."""

from PIL import Image, ImageChops

DEFAULT_TOL = 3


def _expand(value, bits):
    top = (1 << bits) - 1
    return (value * 255 + top // 2) // top


def through_16bpp(rgb, paletted=False):
    """The colour a 24-bit screen shows for rgb after Allegro's 16-bit mode.

    Paletted pictures lose two bits per channel first, in Allegro's 6-bit
    palette.
    """
    r, g, b = rgb
    if paletted:
        r, g, b = (_expand(v >> 2, 6) for v in (r, g, b))
    return (_expand(r >> 3, 5), _expand(g >> 2, 6), _expand(b >> 3, 5))


def close(c1, c2, tol=DEFAULT_TOL):
    return all(abs(a - b) <= tol for a, b in zip(c1, c2))


class Shot:
    """One root-window screenshot (a Pillow RGB image) and the questions the
    tests ask of it. Masks are 0/1 bytes, one per pixel, row after row."""

    def __init__(self, image):
        self.image = image
        self.width, self.height = image.size
        self._pixels = image.load()
        self._masks = {}
        # For a picture read back from a larger one: the box of the blocks
        # that were not of one colour, None when every block was.
        self.uneven_blocks = None

    def unscaled(self, scale):
        """The picture this shot shows scale times larger: one pixel for each
        scale x scale block, uneven_blocks set when a block is not one colour."""
        small = self.image.resize((self.width // scale, self.height // scale), Image.NEAREST)
        again = small.resize((self.width // scale * scale, self.height // scale * scale),
                             Image.NEAREST)
        shot = Shot(small)
        shot.uneven_blocks = ImageChops.difference(self.image.crop((0, 0) + again.size),
                                                   again).getbbox()
        return shot

    def pixel(self, x, y):
        return self._pixels[x, y]

    def _mask_image(self, colour, tol):
        mask = None
        for band, want in zip(self.image.split(), colour):
            inside = band.point([1 if abs(v - want) <= tol else 0 for v in range(256)])
            mask = inside if mask is None else ImageChops.darker(mask, inside)
        return mask

    def mask(self, colour, tol=DEFAULT_TOL):
        """bytes with 1 where the pixel is within tol of colour (screen colour)."""
        key = (tuple(colour), tol)
        if key not in self._masks:
            self._masks[key] = self._mask_image(colour, tol).tobytes()
        return self._masks[key]

    def count(self, colour, x0=0, y0=0, x1=None, y1=None, tol=DEFAULT_TOL):
        """Pixels within tol of colour in [x0,x1) x [y0,y1)."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        m = self.mask(colour, tol)
        w = self.width
        return sum(m.count(1, y * w + x0, y * w + x1) for y in range(y0, y1))

    def rows_with(self, colour, x0=0, x1=None, tol=DEFAULT_TOL):
        """Rows holding at least one pixel of colour between x0 and x1."""
        x1 = self.width if x1 is None else x1
        m = self.mask(colour, tol)
        w = self.width
        return {y for y in range(self.height) if m.find(1, y * w + x0, y * w + x1) >= 0}

    def colours(self, x0, y0, x1, y1):
        """Histogram of the exact colours in [x0,x1) x [y0,y1)."""
        part = self.image.crop((x0, y0, x1, y1))
        return {colour: n for n, colour in part.getcolors(part.width * part.height)}

    def stray_pixels(self, allowed, boxes, tol=DEFAULT_TOL, limit=10):
        """Pixels outside every box whose colour is not among allowed."""
        ok = None
        for colour in allowed:
            m = self._mask_image(colour, tol)
            ok = m if ok is None else ImageChops.lighter(ok, m)
        for (bx0, by0, bx1, by1) in boxes:
            ok.paste(1, (max(bx0, 0), max(by0, 0), min(bx1, self.width), min(by1, self.height)))
        flags = ok.tobytes()
        found = []
        i = flags.find(0)
        while i >= 0 and len(found) < limit:
            x, y = i % self.width, i // self.width
            found.append((x, y, self.pixel(x, y)))
            i = flags.find(0, i + 1)
        return found

    def extent(self, colour, x0, y0, x1, y1, tol=DEFAULT_TOL):
        """(min x, max x) of colour in [x0,x1) x [y0,y1), or None."""
        m = self.mask(colour, tol)
        w = self.width
        lo, hi = None, None
        for y in range(y0, y1):
            a = m.find(1, y * w + x0, y * w + x1)
            if a < 0:
                continue
            b = m.rfind(1, y * w + x0, y * w + x1)
            lo = a - y * w if lo is None else min(lo, a - y * w)
            hi = b - y * w if hi is None else max(hi, b - y * w)
        return None if lo is None else (lo, hi)

    def glyph(self, x, y, colour, tol=DEFAULT_TOL, side=8):
        """The side x side cell at (x, y) as a tuple of bits: which pixels are
        colour. Allegro's built-in font draws 8x8 cells."""
        m = self.mask(colour, tol)
        w = self.width
        return tuple(m[(y + dy) * w + x:(y + dy) * w + x + side] for dy in range(side))

    def save(self, path):
        self.image.save(path)
