"""Drives the real Bolvex executable under a private X server; shared by the
window tests and the benchmark.

Each game run gets its own folder (a copy of the executable, links to the
generated assets, an allegro.cfg of our choosing), keys are pressed through
the X server's XTEST extension (as xdotool does), the screen is read back
through Xlib into a Pillow image, and the sound can be
captured to a raw file through ALSA's file plugin.

Environment: BOLVEX_GAME (the built executable), BOLVEX_RUN_DIR (the folder
the asset generator filled) and BOLVEX_PLAIN_PICTURE (the test tool that
writes a picture as the game reads it).
"""

import array
import atexit
import math
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops
from Xlib import XK, X
from Xlib import display as xlib_display
from Xlib.ext import xtest

SCREEN_W = 640
SCREEN_H = 480

# Colours the game draws, as it asks Allegro for them.
BLACK = (0, 0, 0)
MENU_GREEN = (0, 200, 0)
MENU_RED = (200, 0, 0)
HEADING_RED = (220, 0, 0)
LIVES_GREEN = (0, 255, 0)
MESSAGE_BLUE = (0, 0, 200)

FONT_H = 8  # Allegro's built-in font is 8x8
FONT_W = 8
FIRST_LINE_Y = 180
LINE_SPACING = 15
CENTRE_X = 320

TABLE_POS = (8, 33)
PADDLE_W = 20
PADDLE_XS = (20, 600)

# Audio capture format of ALSA's file plugin as Allegro feeds it.
AUDIO_RATE = 44100
AUDIO_FRAME_BYTES = 4  # unsigned 16-bit little-endian, two channels
AUDIO_SILENCE = 32768

DEFAULT_TOL = 3


def line_y(line):
    return FIRST_LINE_Y + LINE_SPACING * line


def text_left(text, centre=CENTRE_X):
    """Left edge of a line drawn centred the way Allegro centres text."""
    return centre - FONT_W * len(text) // 2


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("set %s (tests/CMakeLists.txt sets it for each test)" % name)
    return os.path.abspath(value)


def game_binary():
    return env_path("BOLVEX_GAME")


def assets_dir():
    return env_path("BOLVEX_RUN_DIR")


# ---------------------------------------------------------------- colours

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


# ---------------------------------------------------------------- screenshots

class Shot:
    """One root-window screenshot (a Pillow RGB image) and the questions the
    tests ask of it. Masks are 0/1 bytes, one per pixel, row after row."""

    def __init__(self, image):
        self.image = image
        self.width, self.height = image.size
        self._pixels = image.load()
        self._masks = {}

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

    def glyph(self, x, y, colour, tol=DEFAULT_TOL):
        """The 8x8 cell at (x, y) as a tuple of bits: which pixels are colour."""
        m = self.mask(colour, tol)
        w = self.width
        return tuple(m[(y + dy) * w + x:(y + dy) * w + x + FONT_W] for dy in range(FONT_H))

    def save(self, path):
        self.image.save(path)


_connections = {}


def _connection(display):
    """One Xlib connection per display, kept open: opening one per screenshot
    costs far more than the screenshot itself."""
    if display not in _connections:
        _connections[display] = xlib_display.Display(display)
    return _connections[display]


def close_connection(display):
    connection = _connections.pop(display, None)
    if connection is not None:
        connection.close()


def send_key(display, name, down):
    """Presses (down) or releases a key by its X name ("Return", "Up", "x"),
    as a keyboard would."""
    connection = _connection(display)
    keysym = XK.string_to_keysym(name)
    code = connection.keysym_to_keycode(keysym) if keysym else 0
    if not code:
        raise ValueError("no key %r on display %s" % (name, display))
    xtest.fake_input(connection, X.KeyPress if down else X.KeyRelease, code)
    connection.sync()


def screenshot(display):
    """The whole root window as a Shot."""
    screen = _connection(display).screen()
    if screen.root_depth != 24:
        raise RuntimeError("the X screen has depth %d, not 24" % screen.root_depth)
    raw = screen.root.get_image(0, 0, screen.width_in_pixels, screen.height_in_pixels,
                                X.ZPixmap, 0xFFFFFFFF)
    # Xvfb's 24-bit visual keeps each pixel in 32 bits, blue in the lowest byte.
    image = Image.frombytes("RGB", (screen.width_in_pixels, screen.height_in_pixels),
                            raw.data, "raw", "BGRX")
    return Shot(image)


# ---------------------------------------------------------------- BMP files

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
            points.append((i * (width - 1) // max(side - 1, 1), j * (height - 1) // max(side - 1, 1)))
    rng = random.Random(seed)
    while len(points) < count:
        points.append((rng.randrange(width), rng.randrange(height)))
    return points


# ---------------------------------------------------------------- processes

def _stop_process(proc, group=False, grace=3.0):
    """Ends a process this module started (and, with group, the children it spawned)."""
    if proc is None or proc.poll() is not None:
        return
    sig_target = (lambda s: os.killpg(proc.pid, s)) if group else proc.send_signal
    try:
        sig_target(signal.SIGTERM)
        proc.wait(timeout=grace)
    except (subprocess.TimeoutExpired, ProcessLookupError):
        try:
            sig_target(signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=grace)


class XServer:
    """A private Xvfb on the first free display number from 50 up."""

    def __init__(self, first=50, last=200):
        self.first = first
        self.last = last
        self.proc = None
        self.display = None
        self._log = None

    def start(self):
        # Start where a test running beside this one is unlikely to be looking.
        numbers = list(range(self.first, self.last))
        offset = os.getpid() % len(numbers)
        for number in numbers[offset:] + numbers[:offset]:
            if os.path.exists("/tmp/.X%d-lock" % number) or \
                    os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            self._log = tempfile.TemporaryFile()
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                 "-nolisten", "tcp", "-ardelay", "60000"],
                stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None \
                    and not self._owns(number, proc):
                time.sleep(0.05)
            if proc.poll() is None and self._owns(number, proc):
                self.proc = proc
                self.display = ":%d" % number
                atexit.register(self.stop)
                return self.display
            _stop_process(proc)  # lost a race for this number, or too slow: next one
            self._log.close()
            self._log = None
        raise RuntimeError("no free X display between :%d and :%d" % (self.first, self.last))

    @staticmethod
    def _owns(number, proc):
        """Whether the server on :number is ours: its lock names our process."""
        if not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return False
        try:
            with open("/tmp/.X%d-lock" % number) as f:
                return int(f.read().strip() or 0) == proc.pid
        except (OSError, ValueError):
            return False

    def stop(self):
        if self.display:
            close_connection(self.display)
        _stop_process(self.proc)
        self.proc = None
        if self._log:
            self._log.close()
            self._log = None


def run_tool(args, display, timeout=10, check=True):
    env = dict(os.environ, DISPLAY=display)
    result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result


# ---------------------------------------------------------------- game runs

SOUND_FILES = ("launchball.wav", "missball.wav", "hitwall.wav", "hitpaddle.wav", "hammeronce.wav")


def patches_file(run_dir):
    """The patch set named in the generated allegro.cfg, else pats/default.cfg."""
    cfg = os.path.join(run_dir, "allegro.cfg")
    if os.path.exists(cfg):
        with open(cfg) as f:
            for line in f:
                key, _, value = line.partition("=")
                if key.strip() == "patches" and value.strip():
                    return os.path.join(run_dir, value.strip())
    return os.path.join(run_dir, "pats", "default.cfg")


class RunFolder:
    """A private folder the game runs in.

    audio: None for Allegro's silent drivers; "capture" to write what the
    game plays to audio.raw; music: whether the software synth gets its
    patch set (without one it cannot start and the game plays no music).
    pictures: False leaves img/ out; sounds: which effect files snd/ holds.
    """

    def __init__(self, root, audio=None, music=False, pictures=True, sounds=SOUND_FILES):
        self.path = tempfile.mkdtemp(prefix="run-", dir=root)
        self.audio_file = os.path.join(self.path, "audio.raw") if audio == "capture" else None
        source = assets_dir()
        # A copy, not a link: Allegro looks for allegro.cfg beside the real executable.
        self.binary = os.path.join(self.path, "bolvex")
        shutil.copy2(game_binary(), self.binary)
        if pictures:
            os.symlink(os.path.join(source, "img"), os.path.join(self.path, "img"))
        os.symlink(os.path.join(source, "msc"), os.path.join(self.path, "msc"))
        if os.path.isdir(os.path.join(source, "pats")):
            os.symlink(os.path.join(source, "pats"), os.path.join(self.path, "pats"))
        if tuple(sounds) == SOUND_FILES:
            os.symlink(os.path.join(source, "snd"), os.path.join(self.path, "snd"))
        else:
            os.mkdir(os.path.join(self.path, "snd"))
            for name in sounds:
                os.symlink(os.path.join(source, "snd", name), os.path.join(self.path, "snd", name))
        self._write_config(music, source)

    def _write_config(self, music, source):
        lines = ["[sound]"]
        if self.audio_file:
            lines += ["digi_card = ALSA",
                      "alsa_device = file:FILE=%s,FORMAT=raw" % self.audio_file,
                      "alsa_fragsize = 441"]
            lines += ["midi_card = DIGI"]
            if music:
                lines += ["patches = %s" % patches_file(source)]
        else:
            lines += ["digi_card = 0", "midi_card = 0"]
        with open(os.path.join(self.path, "allegro.cfg"), "w") as f:
            f.write("\n".join(lines) + "\n")


class GameTimeout(AssertionError):
    pass


class Game:
    """One run of the game; ends itself after hard_timeout seconds at the latest."""

    _running = []

    def __init__(self, folder, display, hard_timeout=90, env=None):
        self.folder = folder
        self.display = display
        self.hard_timeout = hard_timeout
        self.env = dict(os.environ)
        if display is None:
            self.env.pop("DISPLAY", None)
        else:
            self.env["DISPLAY"] = display
        self.env.update(env or {})
        self.proc = None
        self.deadline = None
        self._err_path = os.path.join(folder.path, "stderr.txt")

    def start(self):
        # Under load the X server now and then refuses a new connection for a
        # moment; the game then stops at once, saying so. That is the server's
        # hiccup, not the game's fault: start it again, a few times at most.
        for _attempt in range(3):
            self._launch()
            if self.display is None or not self._refused_by_x_server():
                break
            print("X server %s refused the game's connection; starting it again" % self.display,
                  file=sys.stderr)
            self._err.close()
        Game._running.append(self)
        _arm_watchdog()
        return self

    def _launch(self):
        self._err = open(self._err_path, "wb")
        self.proc = subprocess.Popen([self.folder.binary], cwd=self.folder.path, env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self._err, start_new_session=True)
        self.deadline = time.monotonic() + self.hard_timeout

    def _refused_by_x_server(self, within=0.5):
        """Whether the game ended at once because it could not open the display."""
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return "no display could be opened" in self.stderr_text()
            time.sleep(0.02)
        return False

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr_text(self):
        with open(self._err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout):
        """The exit code, or a failure naming what the game printed."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise GameTimeout("the game did not end within %.0f s; stderr:\n%s"
                              % (timeout, self.stderr_text()[-2000:]))

    def stop(self):
        # The game's own process group holds only what it started itself.
        if self.proc is not None:
            _stop_process(self.proc, group=True)
        if self in Game._running:
            Game._running.remove(self)
        if getattr(self, "_err", None):
            self._err.close()
            self._err = None

    def audio_frames(self):
        """Frames of audio the game has written so far."""
        try:
            return os.path.getsize(self.folder.audio_file) // AUDIO_FRAME_BYTES
        except OSError:
            return 0


def _watchdog(_signum, _frame):
    now = time.monotonic()
    for game in list(Game._running):
        if game.running() and now >= game.deadline:
            _stop_process(game.proc, group=True)
    _arm_watchdog()


def _arm_watchdog():
    live = [g.deadline for g in Game._running if g.running()]
    if live:
        signal.signal(signal.SIGALRM, _watchdog)
        signal.setitimer(signal.ITIMER_REAL, max(min(live) - time.monotonic(), 0.05))
    else:
        signal.setitimer(signal.ITIMER_REAL, 0)


def _stop_all_games():
    for game in list(Game._running):
        game.stop()


atexit.register(_stop_all_games)


# ---------------------------------------------------------------- audio

def read_audio(path, start_frame=0, end_frame=None):
    """Mono samples (left and right averaged) of [start_frame, end_frame), centred on zero."""
    start_frame = max(start_frame, 0)
    with open(path, "rb") as f:
        f.seek(start_frame * AUDIO_FRAME_BYTES)
        data = f.read(-1 if end_frame is None else
                      max(end_frame - start_frame, 0) * AUDIO_FRAME_BYTES)
    data = data[:len(data) // AUDIO_FRAME_BYTES * AUDIO_FRAME_BYTES]
    samples = array.array("H")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    left, right = samples[0::2], samples[1::2]
    return [(l + r) / 2 - AUDIO_SILENCE for l, r in zip(left, right)]


def rms(samples, start=0, end=None):
    part = samples[max(start, 0):end]
    if not part:
        return 0.0
    return math.sqrt(sum(v * v for v in part) / len(part))


def rms_windows(samples, window_s=0.05, rate=AUDIO_RATE):
    """RMS of consecutive windows: (start_frame, rms) pairs."""
    n = max(1, int(rate * window_s))
    return [(i, rms(samples, i, i + n)) for i in range(0, len(samples), n)]


def sounds_in(samples, quiet, loud, window_s=0.02, gap_s=0.15, rate=AUDIO_RATE):
    """(first frame, end frame) of each sound in samples: a run of windows
    louder than quiet, with one louder than loud among them; quiet gaps
    shorter than gap_s do not end a sound."""
    step, gap = max(1, int(rate * window_s)), int(rate * gap_s)
    runs = []
    for at, level in rms_windows(samples, window_s, rate):
        if level < quiet:
            continue
        if runs and at - runs[-1][1] <= gap:
            runs[-1][1], runs[-1][2] = at + step, max(runs[-1][2], level)
        else:
            runs.append([at, at + step, level])
    return [(a, b) for a, b, peak in runs if peak > loud]


# ---------------------------------------------------------------- what the game draws

MAIN_MENU = ("New Game (1 Player)", "New Game (2 Players)", "New Game (0 Players)",
             "Credits", "Help", "Exit")
DIFFICULTY_MENU = ("Easy", "Medium", "Hard", "Impossible")
TITLE = "Bolvex v1.0"
TITLE_BOX = (10, 20, 10 + FONT_W * len(TITLE), 20 + FONT_H)
LEFT_LIVES_PREFIX = "Left Paddle Lives Left: "
RIGHT_LIVES_PREFIX = "Right Paddle Lives Left: "
LIVES_LINES_X = 2
LIVES_LINE_YS = (10, 20)
RESULT_LINES = [(line_y(0), MENU_GREEN), (line_y(1), MENU_GREEN)]


def band(y):
    return (0, y, SCREEN_W, y + FONT_H)


def text_problems(shot, lines, extra_boxes=(), tol=DEFAULT_TOL):
    """What differs from a black screen carrying only the given centred lines.

    lines: (top row, colour the game asks for). extra_boxes may hold anything.
    """
    problems = []
    boxes = list(extra_boxes)
    for y, colour in lines:
        want = through_16bpp(colour)
        inked = shot.count(want, 0, y, SCREEN_W, y + FONT_H, tol)
        black = shot.count(BLACK, 0, y, SCREEN_W, y + FONT_H, tol)
        if inked == 0:
            problems.append("no %s text in rows %d..%d" % (colour, y, y + FONT_H - 1))
        elif inked + black != SCREEN_W * FONT_H:
            problems.append("rows %d..%d hold colours other than %s and black: %s" % (
                y, y + FONT_H - 1, colour,
                sorted(shot.colours(0, y, SCREEN_W, y + FONT_H).items(), key=lambda kv: -kv[1])[:4]))
        else:
            lo, hi = shot.extent(want, 0, y, SCREEN_W, y + FONT_H, tol)
            if abs((lo + hi + 1) / 2 - CENTRE_X) > FONT_W:
                problems.append("rows %d..%d: text spans x %d..%d, not centred on %d"
                                % (y, y + FONT_H - 1, lo, hi, CENTRE_X))
        boxes.append(band(y))
    strays = shot.stray_pixels([BLACK], boxes, tol)
    if strays:
        problems.append("non-black pixels away from the text, e.g. %s" % strays[:4])
    return problems


def menu_selection(shot, items, with_title):
    """Index of the red item when the screen is exactly this menu, else None."""
    selected = []
    for i in range(len(items)):
        y = line_y(i)
        if shot.count(through_16bpp(MENU_RED), 0, y, SCREEN_W, y + FONT_H):
            selected.append(i)
    if len(selected) != 1:
        return None
    lines = [(line_y(i), MENU_RED if i == selected[0] else MENU_GREEN) for i in range(len(items))]
    extra = [TITLE_BOX] if with_title else []
    if text_problems(shot, lines, extra):
        return None
    return selected[0]


def menu_problems(shot, items, with_title, selected):
    lines = [(line_y(i), MENU_RED if i == selected else MENU_GREEN) for i in range(len(items))]
    return text_problems(shot, lines, [TITLE_BOX] if with_title else [])


def title_colours(shot):
    """Non-black colours of the main menu's title."""
    x0, y0, x1, y1 = TITLE_BOX
    return {c for c in shot.colours(x0, y0, x1, y1) if not close(c, BLACK)}


def digit_cell_x(text, digit_index, centre=CENTRE_X):
    """Left edge of character digit_index of a centred line."""
    return text_left(text, centre) + FONT_W * digit_index


def read_glyph(shot, glyphs, x, y, colour):
    """Which of the known glyphs (value -> bits) the cell at (x, y) shows."""
    cell = shot.glyph(x, y, through_16bpp(colour))
    for value, bits in glyphs.items():
        if bits == cell:
            return value
    return None


def menu_digit_glyphs(shot, selected=0):
    """Glyphs of 1 and 2 as the game draws them in its main menu items."""
    glyphs = {}
    for item, digit in ((0, "1"), (1, "2")):
        text = MAIN_MENU[item]
        colour = MENU_RED if item == selected else MENU_GREEN
        glyphs[int(digit)] = shot.glyph(digit_cell_x(text, text.index(digit)), line_y(item),
                                        through_16bpp(colour))
    return glyphs


def lives_digit_cells():
    """Where the digits of the two lives lines of a match frame are."""
    return ((LIVES_LINES_X + FONT_W * len(LEFT_LIVES_PREFIX), LIVES_LINE_YS[0]),
            (LIVES_LINES_X + FONT_W * len(RIGHT_LIVES_PREFIX), LIVES_LINE_YS[1]))


def read_frame_lives(shot, glyphs):
    return tuple(read_glyph(shot, glyphs, x, y, LIVES_GREEN) for x, y in lives_digit_cells())


class TableView:
    """The table picture as the screen should show it, for frame checks."""

    def __init__(self, picture, points=500):
        self.picture = picture
        self.expected = screen_image(picture)
        self._expected = self.expected.load()
        self.box = (TABLE_POS[0], TABLE_POS[1],
                    TABLE_POS[0] + picture.width, TABLE_POS[1] + picture.height)
        # Paddle columns and the ball's path are covered in frames; the checks
        # that want bare table leave the paddle columns out.
        self.paddle_cols = [range(px - TABLE_POS[0], px - TABLE_POS[0] + PADDLE_W) for px in PADDLE_XS]
        self.points = [(x, y) for (x, y) in sample_points(picture.width, picture.height, points)
                       if not any(x in cols for cols in self.paddle_cols)]

    def screen_colour(self, x, y):
        return self._expected[x, y]

    def differs(self, shot, x, y):
        """Whether the screen pixel at picture point (x, y) is not bare table."""
        return not close(self.screen_colour(x, y), shot.pixel(TABLE_POS[0] + x, TABLE_POS[1] + y))

    def mismatched_points(self, shot):
        return [(x, y) for (x, y) in self.points if self.differs(shot, x, y)]

    def covered(self, shot, tol=DEFAULT_TOL):
        """A 0/1 image over the table: 1 where the screen is not bare table."""
        diff = ImageChops.difference(shot.image.crop(self.box), self.expected)
        covered = None
        for band in diff.split():
            off = band.point([1 if v > tol else 0 for v in range(256)])
            covered = off if covered is None else ImageChops.lighter(covered, off)
        return covered

    def paddle_top(self, shot, side):
        """Top row (screen) of what covers a paddle column strip, or None."""
        cols = self.paddle_cols[side]
        strip = self.covered(shot).crop((cols[0], 0, cols[-1] + 1, self.picture.height)).tobytes()
        for y in range(self.picture.height):
            # Three pixels: a rounded paddle's first row is narrower than the strip.
            if strip.count(1, y * PADDLE_W, (y + 1) * PADDLE_W) >= 3:
                return TABLE_POS[1] + y
        return None

    def ball_box(self, shot):
        """Bounding box (screen, inclusive) of what covers the table between
        the paddle strips, or None."""
        lo = self.paddle_cols[0][-1] + 1
        hi = self.paddle_cols[1][0]
        found = self.covered(shot).crop((lo, 0, hi, self.picture.height)).getbbox()
        if found is None:
            return None
        x0, y0, x1, y1 = found
        return (TABLE_POS[0] + lo + x0, TABLE_POS[1] + y0,
                TABLE_POS[0] + lo + x1 - 1, TABLE_POS[1] + y1 - 1)


def match_frame_problems(shot, table, max_covered=4):
    """What keeps the screen from being a match frame on the table."""
    problems = []
    wrong = table.mismatched_points(shot)
    if len(wrong) > max_covered:  # the ball may hide a few sampled points
        problems.append("%d of %d sampled table pixels differ from table.bmp, e.g. %s" % (
            len(wrong), len(table.points), [(p, table.screen_colour(*p),
                                             shot.pixel(TABLE_POS[0] + p[0], TABLE_POS[1] + p[1]))
                                            for p in wrong[:3]]))
    green = through_16bpp(LIVES_GREEN)
    for y in LIVES_LINE_YS:
        if not shot.count(green, 0, y, SCREEN_W // 2, y + FONT_H):
            problems.append("no lives line in rows %d..%d" % (y, y + FONT_H - 1))
    return problems


def lives_message_shown(shot):
    """Blue text in the three message rows and nowhere else."""
    blue = through_16bpp(MESSAGE_BLUE)
    rows = shot.rows_with(blue)
    wanted = [set(range(line_y(i), line_y(i) + FONT_H)) for i in range(3)]
    return all(rows & w for w in wanted) and rows <= set().union(*wanted)


def result_shown(shot):
    """Two green lines on black, as a result screen shows (the credits look
    the same at this level; navigate.two_line_screen tells them apart)."""
    return not text_problems(shot, RESULT_LINES)


# ---------------------------------------------------------------- a player at the keys

class Player:
    """Keys, screenshots and the ways through the menus, for a test or the
    benchmark. Needs self.display; failures go through fail_on_screen."""

    display = None
    last_shot = None

    def fail_on_screen(self, message, shot=None):
        raise AssertionError(message)

    # -- keys

    def xdotool(self, *args):
        run_tool(["xdotool"] + list(args), self.display)

    def key_down(self, key):
        send_key(self.display, key, True)

    def key_up(self, key):
        send_key(self.display, key, False)

    def tap(self, key, held=0.1):
        """Press and release, long enough for the game's key[] polling too."""
        self.key_down(key)
        time.sleep(held)
        self.key_up(key)

    def hold(self, key, seconds):
        self.tap(key, held=seconds)

    # -- screens

    def shot(self):
        self.last_shot = screenshot(self.display)
        return self.last_shot

    def wait_for_screen(self, predicate, what, timeout=10.0, game=None, explain=None,
                        interval=0.08):
        """Polls screenshots until predicate(shot) is true; fails after timeout.

        explain(shot) may describe, for the failure message, what is wrong
        with the last screen.
        """
        deadline = time.monotonic() + timeout
        while True:
            shot = self.shot()
            if predicate(shot):
                return shot
            if game is not None and not game.running():
                self.fail_on_screen("the game ended (code %s) while waiting for %s; stderr:\n%s"
                                    % (game.proc.returncode, what, game.stderr_text()[-2000:]))
            if time.monotonic() > deadline:
                detail = ("\n" + "\n".join(explain(shot))) if explain else ""
                self.fail_on_screen("timed out after %.0f s waiting for %s%s"
                                    % (timeout, what, detail))
            time.sleep(interval)

    def welcome_problems(self, shot, points=300):
        if getattr(self, "_welcome", None) is None:
            self._welcome = read_bmp(os.path.join(assets_dir(), "img", "welcome.bmp"))
        wrong = picture_mismatches(shot, self._welcome, (0, 0),
                                   sample_points(self._welcome.width, self._welcome.height, points))
        return ["%d sampled pixels differ from welcome.bmp, e.g. %s" % (len(wrong), wrong[:4])] \
            if wrong else []

    def wait_for_welcome(self, game, timeout=20.0, interval=0.08):
        return self.wait_for_screen(lambda s: not self.welcome_problems(s), "the welcome picture",
                                    timeout=timeout, game=game, explain=self.welcome_problems,
                                    interval=interval)

    def wait_for_menu(self, items, with_title, selected, game, what=None, timeout=10.0):
        """Waits until the screen is exactly this menu with item selected red."""
        return self.wait_for_screen(
            lambda s: menu_selection(s, items, with_title) == selected,
            what or "%r highlighted" % items[selected], timeout=timeout, game=game,
            explain=lambda s: menu_problems(s, items, with_title, selected))

    # -- the ways through the menus

    def to_main_menu(self, game):
        """From the start of a run: past the welcome picture to the main menu."""
        self.wait_for_welcome(game)
        self.tap("space")
        return self.wait_for_menu(MAIN_MENU, True, 0, game)

    def move_highlight(self, game, items, with_title, target, current=0):
        """Moves the highlight down from current to target, one key at a time."""
        for i in range(current + 1, target + 1):
            self.tap("Down")
            self.wait_for_menu(items, with_title, i, game)

    def choose(self, game, items, with_title, target, current=0):
        """Moves the highlight down from current to target and presses ENTER."""
        self.move_highlight(game, items, with_title, target, current)
        self.tap("Return")

    def start_match(self, game, item, difficulty=None):
        """From the main menu at its first item: the match on that item, at the
        given difficulty for the modes that ask for one (reached the short way
        round: UP from Easy wraps to the last)."""
        self.choose(game, MAIN_MENU, True, item)
        if difficulty is None:
            return
        self.wait_for_menu(DIFFICULTY_MENU, False, 0, game, "the difficulty menu")
        last = len(DIFFICULTY_MENU) - 1
        if difficulty == last:
            self.tap("Up")
            self.wait_for_menu(DIFFICULTY_MENU, False, last, game)
            self.tap("Return")
        else:
            self.choose(game, DIFFICULTY_MENU, False, difficulty)


# ---------------------------------------------------------------- test base

class GameTestCase(Player, unittest.TestCase):
    """One private X server per test class; helpers for keys and screens."""

    xserver = None

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                raise RuntimeError("%s is needed by the window tests" % tool)
        game_binary()
        assets_dir()
        cls.xserver = XServer()
        cls.display = cls.xserver.start()
        cls.work = tempfile.mkdtemp(prefix="bolvex-window-")

    @classmethod
    def tearDownClass(cls):
        _stop_all_games()
        if cls.xserver:
            cls.xserver.stop()
        if os.environ.get("BOLVEX_KEEP_RUNS"):
            print("run folders kept in", cls.work)
        else:
            shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.games = []
        self.last_shot = None
        self._shot_saved = False
        self._problems_before = self._problem_count()

    def _problem_count(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(getattr(result, "failures", ())) + len(getattr(result, "errors", ()))

    def tearDown(self):
        for game in self.games:
            game.stop()
        # Any failure, not only a screen check: keep the last screen for a look.
        if self._problem_count() > self._problems_before \
                and self.last_shot is not None and not self._shot_saved:
            print("\nlast screen of %s saved as %s" % (self.id(), self.save_failure_shot()),
                  file=sys.stderr)

    # -- runs

    def dismiss_message_box(self, game, deadline):
        """Allegro also shows a start-up failure in a box on the display
        (xmessage, when installed); the game ends once it is acknowledged."""
        while game.running() and time.monotonic() < deadline:
            boxes = run_tool(["xdotool", "search", "--class", "xmessage"], self.display,
                             check=False).stdout.split()
            for window in boxes:
                run_tool(["xdotool", "key", "--window", window.decode(), "Return"],
                         self.display, check=False)
            time.sleep(0.1)

    def start_game(self, hard_timeout=90, display="default", **folder_options):
        folder = RunFolder(self.work, **folder_options)
        game = Game(folder, self.display if display == "default" else display,
                    hard_timeout=hard_timeout)
        self.games.append(game)
        return game.start()

    # -- failures keep the screen

    def save_failure_shot(self, shot=None):
        shot = shot or self.last_shot
        if shot is None:
            return None
        folder = tempfile.mkdtemp(prefix="bolvex-failure-")
        path = os.path.join(folder, "%s.png" % self.id().rsplit(".", 1)[-1])
        shot.save(path)
        return path

    def fail_on_screen(self, message, shot=None):
        path = self.save_failure_shot(shot)
        self._shot_saved = True
        self.fail("%s\n(screen saved as %s)" % (message, path))

    def check_screen(self, ok, message, shot=None):
        if not ok:
            self.fail_on_screen(message, shot)
