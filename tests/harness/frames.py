"""The frames the game put on the X server, as the put probe logged them
(tests/tools/put_probe.cpp, loaded into the game with LD_PRELOAD), and what
they tell of its pace: how many steps of play each frame carried, frames a
second, and how soon a paddle key shows on the screen.

The probe writes one 72-byte record per XShmPutImage or XPutImage: the time
(CLOCK_MONOTONIC, the clock of Python's time.monotonic), the drawable and the
rectangle put, the ball's box and the left paddle's top row found in its
pixels (window coordinates), and how many of the pixels it read were
table-coloured.

Puts make frames this way: the game sends each picture top to bottom, in one
put at 1x and in bands at larger scales (Allegro puts each blit to the screen
as it is made), all within a fraction of a millisecond. A put that does not
continue downwards from the one before to the same drawable (its top row at
or above the previous put's), or that comes more than FRAME_GAP after it,
starts a new frame; puts to other drawables (the window's icon) are frames of
their own. A frame is whole when its puts cover the picture's every row; its
time is its last put's: the moment the game had sent all of it.
"""

import collections
import os
import struct

from harness import paths, screens
from harness.pictures import read_bmp
from harness.pixels import DEFAULT_TOL, through_16bpp

RECORD = struct.Struct("<Q4i4iiIIIIIII")
FRAME_GAP = 0.004  # s: far above a band's put, far below a frame's time
STEPS_PER_SECOND = 60  # the game's one step per 60 Hz tick
BALL_SIZE = 15
MASK = (255, 0, 255)
# A frame of play: most of what the probe read is table.
TABLE_SHARE = 0.5
# A break in the frames longer than this (a menu, a lives message, a pause)
# ends a run of play: the frames either side are not compared.
PLAY_GAP = 0.1
# Slack on |move - steps x per-step move| for the estimated per-step move:
# truncation alone keeps it under one pixel.
FIT_SLACK = 0.3
# Below this per-step move on both axes, a step may leave the ball on the
# same pixel: a still ball tells nothing there.
SLOWEST_TELLING = 1.0

Put = collections.namedtuple(
    "Put", "t x y w h ball paddle_top table_samples samples probe_ns call thread drawable")


# ---------------------------------------------------------------- the probe's set-up

def _screen_colours(picture):
    colours = {c for _n, c in picture.image.getcolors(picture.width * picture.height)}
    return {through_16bpp(c, picture.paletted) for c in colours if c != MASK}


def _cells(colour, tol):
    """The probe's six-bit cells that colours within tol of colour fall in."""
    ranges = [range(max(c - tol, 0) >> 2, (min(c + tol, 255) >> 2) + 1) for c in colour]
    return {(r, g, b) for r in ranges[0] for g in ranges[1] for b in ranges[2]}


def probe_colours(run_dir=None, tol=DEFAULT_TOL):
    """The screen colours of the table, the ball and the paddle, as the probe
    takes them ({"BOLVEX_PUT_TABLE": "RRGGBB,...", ...}); fails when two of
    them share one of the probe's cells, which it could then not tell apart."""
    run_dir = run_dir or paths.assets_dir()
    kinds = {}
    for name, var in (("table.bmp", "BOLVEX_PUT_TABLE"), ("ball.bmp", "BOLVEX_PUT_BALL"),
                      ("paddle.bmp", "BOLVEX_PUT_PADDLE")):
        kinds[var] = _screen_colours(read_bmp(os.path.join(run_dir, paths.asset(name))))
    owner = {}
    for var, colours in kinds.items():
        for colour in colours:
            for cell in _cells(colour, tol):
                if owner.setdefault(cell, var) != var:
                    raise RuntimeError("the probe cannot tell %s from %s near colour %s"
                                       % (var, owner[cell], colour))
    env = {var: ",".join("%02x%02x%02x" % c for c in sorted(colours))
           for var, colours in kinds.items()}
    env["BOLVEX_PUT_TOL"] = str(tol)
    return env


def probe_env(log_path, scale=1, run_dir=None, probe=None):
    """The environment that loads the probe into the game and names its log."""
    probe = probe or paths.env_path("BOLVEX_PUT_PROBE")
    if not os.path.exists(probe):
        raise RuntimeError("no put probe at %s (build bolvex_put_probe)" % probe)
    env = probe_colours(run_dir)
    preload = os.environ.get("LD_PRELOAD")
    env.update(LD_PRELOAD=probe + (":" + preload if preload else ""),
               BOLVEX_PUT_LOG=log_path, BOLVEX_PUT_SCALE=str(scale))
    return env


# ---------------------------------------------------------------- the log

def _puts_in(data):
    puts = []
    for i in range(len(data) // RECORD.size):
        (t, x, y, w, h, bx0, by0, bx1, by1, paddle, table, samples, probe_ns, call, thread,
         drawable, _unused) = RECORD.unpack_from(data, i * RECORD.size)
        ball = None if bx1 < 0 else (bx0, by0, bx1, by1)
        puts.append(Put(t / 1e9, x, y, w, h, ball, None if paddle < 0 else paddle, table,
                        samples, probe_ns, call, thread, drawable))
    return puts


def read_puts(path):
    """Every whole record of the log so far (the game may be writing the next)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return _puts_in(data[:len(data) // RECORD.size * RECORD.size])


class PutLog:
    """A log read as it grows: each update reads only the records added since."""

    def __init__(self, path, scale=1, origin=(0, 0)):
        self.path, self.scale, self.origin = path, scale, origin
        self.puts = []
        self._offset = 0

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return self.puts
        whole = len(data) // RECORD.size * RECORD.size
        self._offset += whole
        self.puts += _puts_in(data[:whole])
        return self.puts

    def frames(self, since=None):
        """The frames of the puts from the given moment on (all by default)."""
        puts = self.update()
        if since is not None:
            first = len(puts)
            while first > 0 and puts[first - 1].t >= since:
                first -= 1
            puts = puts[first:]
        return group_frames(puts, self.scale, self.origin)


class Frame:
    """One picture put on the screen, in picture pixels (the screen's divided
    by the scale, from the picture's top-left corner)."""

    def __init__(self, puts, scale, origin):
        self.puts = puts
        self.t = puts[-1].t
        self.t_first = puts[0].t
        ox, oy = origin
        rows = sorted((p.y, p.y + p.h) for p in puts)
        top, bottom = rows[0][0], rows[0][1]
        gapless = True
        for a, b in rows[1:]:
            gapless = gapless and a <= bottom
            bottom = max(bottom, b)
        self.whole = (gapless and top <= oy and bottom >= oy + screens.SCREEN_H * scale
                      and all(p.x <= ox and p.x + p.w >= ox + screens.SCREEN_W * scale
                              for p in puts))
        boxes = [p.ball for p in puts if p.ball]
        self.ball = None
        if boxes:
            self.ball = ((min(b[0] for b in boxes) - ox) // scale,
                         (min(b[1] for b in boxes) - oy) // scale,
                         (max(b[2] for b in boxes) - ox) // scale,
                         (max(b[3] for b in boxes) - oy) // scale)
        tops = [p.paddle_top for p in puts if p.paddle_top is not None]
        self.paddle_top = (min(tops) - oy) // scale if tops else None
        samples = sum(p.samples for p in puts)
        self.table_share = sum(p.table_samples for p in puts) / samples if samples else 0.0
        self.probe_ns = sum(p.probe_ns for p in puts)

    def of_play(self):
        """A whole frame of the table (not a menu or the welcome picture)."""
        return self.whole and self.table_share >= TABLE_SHARE

    def ball_place(self):
        """The ball's top-left corner when all of it shows, else None (a
        paddle covers part of it)."""
        if self.ball is None:
            return None
        x0, y0, x1, y1 = self.ball
        if (x1 - x0 + 1, y1 - y0 + 1) != (BALL_SIZE, BALL_SIZE):
            return None
        return (x0, y0)

    def __repr__(self):
        return "<frame at %.4f: %d puts, ball %s, paddle %s>" % (
            self.t, len(self.puts), self.ball, self.paddle_top)


def group_frames(puts, scale=1, origin=(0, 0)):
    """The puts in frames (see the module's notes); origin: where the picture's
    top-left corner is in the window the game puts to."""
    frames, open_frames = [], {}
    for put in puts:
        current = open_frames.setdefault(put.drawable, [])
        if current and (put.y <= current[-1].y or put.t - current[-1].t > FRAME_GAP):
            frames.append(Frame(current, scale, origin))
            current = open_frames[put.drawable] = []
        current.append(put)
    frames += [Frame(current, scale, origin) for current in open_frames.values() if current]
    frames.sort(key=lambda f: f.t)
    return frames


def read_frames(path, scale=1, origin=(0, 0)):
    return group_frames(read_puts(path), scale, origin)


# ---------------------------------------------------------------- steps per frame

def _sign(v):
    return (v > 0) - (v < 0)


class Pair:
    """Two frames of play in a row: the ball's move from one to the other and
    the steps it stands for (None until known)."""

    def __init__(self, before, after):
        self.before, self.after = before, after
        a, b = before.ball_place(), after.ball_place()
        self.move = None if a is None or b is None else (b[0] - a[0], b[1] - a[1])
        self.steps = None
        self.per_step = None


def _play_runs(frames):
    """Frames of play in runs without a break: lists of Pair."""
    runs, pairs = [], []
    previous = None
    for frame in frames:
        if not (frame.of_play() and frame.ball):
            previous = None
            continue
        if previous is not None and frame.t - previous.t <= PLAY_GAP:
            pairs.append(Pair(previous, frame))
        elif pairs:
            runs.append(pairs)
            pairs = []
        previous = frame
    if pairs:
        runs.append(pairs)
    return runs


def _straight_stretches(pairs):
    """Stretches of pairs where the ball keeps its direction on both axes: a
    rebound turns one of them. A pair whose ball is partly hidden ends a
    stretch."""
    stretches, current, signs = [], [], [0, 0]
    for pair in pairs:
        if pair.move is None:
            if current:
                stretches.append(current)
            current, signs = [], [0, 0]
            continue
        s = [_sign(v) for v in pair.move]
        if any(a and b and a != b for a, b in zip(s, signs)):
            stretches.append(current)
            current, signs = [], [0, 0]
        current.append(pair)
        signs = [b or a for a, b in zip(signs, s)]
    if current:
        stretches.append(current)
    return stretches


def _slope(points):
    """Least-squares slope of (t, v) points."""
    n = len(points)
    mt = sum(t for t, _ in points) / n
    mv = sum(v for _, v in points) / n
    den = sum((t - mt) ** 2 for t, _ in points)
    return sum((t - mt) * (v - mv) for t, v in points) / den if den else None


def _per_step_move(pairs):
    """The ball's move per step over pairs of one straight stretch: its
    positions against the frames' times, fitted to a line, divided by the
    game's steps a second. A frame's time is off its steps by under one step;
    over a stretch's many frames that averages out, however the steps fall
    into frames."""
    frames = [pairs[0].before] + [p.after for p in pairs]
    if frames[-1].t - frames[0].t < 0.08:
        return None
    slopes = [_slope([(f.t, f.ball_place()[axis]) for f in frames]) for axis in (0, 1)]
    if None in slopes:
        return None
    return tuple(s / STEPS_PER_SECOND for s in slopes)


def _steps(move, v):
    """How many steps a move stands for with per-step move v, or None when
    it cannot be told. No step leaves the ball where it was, and each of k
    steps moves it k*v, truncated to whole pixels on the screen: under one
    pixel off."""
    if move == (0, 0):
        return 0 if max(abs(v[0]), abs(v[1])) >= SLOWEST_TELLING else None
    vv = v[0] * v[0] + v[1] * v[1]
    if vv == 0:
        return None
    k = max(1, int(round((move[0] * v[0] + move[1] * v[1]) / vv)))
    if all(abs(m - k * s) < 1 + FIT_SLACK for m, s in zip(move, v)):
        return k
    return None


class Pacing:
    """What the frames of play between two moments show: the steps each
    frame carried, against the frame before it."""

    def __init__(self, frames, start=None, end=None):
        chosen = [f for f in frames if (start is None or f.t >= start)
                  and (end is None or f.t <= end)]
        self.runs = _play_runs(chosen)
        self.pairs = [p for run in self.runs for p in run]
        self.play_frames = sum(len(run) + 1 for run in self.runs)
        self.play_seconds = sum(run[-1].after.t - run[0].before.t for run in self.runs)
        self.near_rebound = 0
        for run in self.runs:
            for stretch in _straight_stretches(run):
                # A stretch's first and last pairs may hold the rebound that
                # turned it: not counted.
                inner = stretch[1:-1]
                self.near_rebound += len(stretch) - len(inner)
                v = _per_step_move(inner) if len(inner) >= 3 else None
                for pair in inner:
                    pair.per_step = v
                    pair.steps = None if v is None else _steps(pair.move, v)
        self.told = [p for p in self.pairs if p.steps is not None]
        self.histogram = collections.Counter(p.steps for p in self.told)
        self.repeats = [p for p in self.told if p.steps == 0]
        self.jumps = [p for p in self.told if p.steps >= 2]
        self.untold = len(self.pairs) - len(self.told)
        self.largest_steps = max(self.histogram) if self.histogram else None
        told_seconds = sum(p.after.t - p.before.t for p in self.told)
        self.steps_per_second = (sum(p.steps for p in self.told) / told_seconds
                                 if told_seconds else None)

    @property
    def frames_per_second(self):
        if not self.play_seconds:
            return None
        return (self.play_frames - len(self.runs)) / self.play_seconds

    @property
    def repeat_share(self):
        return len(self.repeats) / len(self.told) if self.told else None

    @property
    def jump_share(self):
        return len(self.jumps) / len(self.told) if self.told else None

    def summary(self):
        def pct(share):
            return "n/a" if share is None else "%.1f%%" % (100 * share)
        fps = self.frames_per_second
        sps = self.steps_per_second
        return ("%d frames of play in %.2f s (%s frames/s); of %d frames told (%d near a rebound, "
                "%d not told): %d repeat a step (%s), %d jump two or more (%s), most steps in one "
                "frame %s; steps %s; %s steps/s counted"
                % (self.play_frames, self.play_seconds, "n/a" if fps is None else "%.1f" % fps,
                   len(self.told), self.near_rebound, self.untold - self.near_rebound,
                   len(self.repeats), pct(self.repeat_share), len(self.jumps),
                   pct(self.jump_share), self.largest_steps, dict(sorted(self.histogram.items())),
                   "n/a" if sps is None else "%.1f" % sps))

    def examples(self, pairs, count=4):
        return ", ".join("%.3f s: ball %s -> %s (%.1f ms apart)"
                         % (p.after.t, p.before.ball, p.after.ball,
                            1000 * (p.after.t - p.before.t)) for p in pairs[:count])


# ---------------------------------------------------------------- keys to the screen

def key_to_screen(frames, pressed_at, within=1.0):
    """Seconds from a key press (a time.monotonic() value) to the first frame
    of play showing the left paddle elsewhere than the last frame before the
    press showed it; None when none does within the given seconds."""
    before = None
    for frame in frames:
        if not frame.of_play() or frame.paddle_top is None:
            continue
        if frame.t <= pressed_at:
            before = frame
            continue
        if frame.t - pressed_at > within:
            return None
        if before is not None and frame.paddle_top != before.paddle_top:
            return frame.t - pressed_at
    return None
