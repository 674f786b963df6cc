"""How soon a hit is heard after the frame that shows it, and whether the
game's sound runs dry, with the game playing through a sound server.

usage: PYTHONPATH=tests /usr/bin/python3 bench/sound_latency.py [options] [BUILD_DIR]
  --settings LIST  comma-separated ALSA buffers to measure: "default" (no
                   alsa_fragsize or alsa_numfrags: Allegro's own choice),
                   "shipped" (those of the run folder's allegro.cfg), or
                   FRAGSIZExNUMFRAGS such as 512x3; default: default,shipped
  --seconds S      play measured for each setting (60)
  --idle           no busy loops beside the game
  --music          the music check instead: the game's music through the
                   software synth, underruns and gaps in the recording

BUILD_DIR (default: the repository's build/) must hold the game's run
folder, the put probe and the sound watch (tests/libbolvex_put_probe.so,
tests/libbolvex_sound_watch.so). Run it alone: hold /tmp/bolvex-bench.lock
(flock) on a shared machine.

For each setting the game runs in a private Xvfb, its allegro.cfg sending
the sound to ALSA's PulseAudio plugin (alsa_device = pulse), into a private
PulseAudio server whose null sink parec records (harness.audio.SoundServer,
rewinds off so that the recording keeps to the clock). Music is off (no
patch set): only the effects sound. A computer match at Impossible (no
miss) plays for S seconds while two busy loops keep both cores loaded.

- Hits: the put probe logs every frame the game puts on the X server, with
  its CLOCK_MONOTONIC time and the ball's box. A hit is the first frame in
  which the ball moves the other way: up or down after a wall, across after
  a paddle. The game plays the hit's sound in the step that turns the ball,
  before it draws that frame.
- Sounds: the wall and paddle sounds start at full strength; a sound's onset
  is the first sample of the right channel above ONSET_LEVEL after
  ONSET_QUIET of near silence.
- The recording's clock: a low-latency client (pacat, 2 ms buffer) plays a
  5 ms click into the sink on the left channel only (the game's effects play
  near the centre, so the difference of the channels is the clicks alone)
  about once a second, noting the CLOCK_MONOTONIC time of each write. A
  straight line through (write time, click's frame in the recording) maps
  the recording onto the clock; the clicks' distances from it say how well.
  The click itself takes up to its 2 ms buffer to reach the sink, so the
  delays below may read short by as much.
- Each hit at least ISOLATED after the one before is paired with the first
  onset from 20 ms before its frame to 400 ms after: its delay is the
  onset's time less the frame's.
- Underruns: the sound watch (LD_PRELOAD) counts Allegro's restarts of the
  device after it began to play (snd_pcm_prepare: its only way out of an
  underrun) and the underflows the server reports on the game's stream.
"""

import argparse
import array
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from harness import audio, frames, paths, pictures, runs, screens, xserver  # noqa: E402
from harness.display import DisplayWatcher  # noqa: E402
from harness.player import Player  # noqa: E402

RATE = audio.SERVER_RATE
SETTLE = 2.0          # s of play (and load) before the measured seconds
# The click client's buffer: it asks the sink for a quarter of it as its
# latency, 20 ms like parec, so that the sink renders in the blocks the game's
# own stream would have it use (a smaller one would wake the sink, a
# real-time thread, thousands of times a second: a fifth of a core).
CLICK_LATENCY_MS = 80
CLICK_LEVEL = 16000   # left channel only
CLICK_FRAMES = RATE // 200  # 5 ms
CLICK_LENGTH = RATE // 10   # with silence after it: more than the stream's prebuffer
CLICK_FOUND = 8000    # left less right above this: a click
CLICK_EVERY = (0.7, 1.3)  # s between clicks, at random
CLICK_WRITE_SLACK = 0.001  # a write that took longer than this is not used
CLICK_FIRST = 0.3     # s: how far the first click may be from where it is looked for
CLICK_FOLLOW = 0.03   # s: and each next one from where the one before puts it
LOCAL_SPAN = 10.0     # s either side: the clicks a moment's mapping is drawn from
LOCAL_CLICKS = 6      # and at least this many
ONSET_LEVEL = 300     # sample value (full scale 32767); the hits reach ~20000
ONSET_QUIET = 0.02    # s below ONSET_LEVEL before an onset
ONSET_REACH = 2000    # the sound must reach this within ONSET_RISE
ONSET_RISE = 0.005
ISOLATED = 0.2        # s after the hit before: its sound has ended by then
PAIR_WINDOW = (-0.02, 0.4)
PLAY_GAP = 0.1        # s without a frame of play breaks a run of frames
# Where a turn may happen: the ball's top-left corner within NEAR of where
# it rebounds from the walls (its top at the top wall's row, its bottom at
# the bottom wall's) or the paddles' faces.
WALLS_TOP = (35, 445 - 15)
FACES = (40, 580)
NEAR = 30
GAP_QUIET = 3         # |sample| at or below: silence, in the music check
GAP_MIN = 0.003       # s of silence straight after sound: a gap
GAP_LOUD = 500        # the sound just before a gap

GOAL_MEDIAN = 0.030
GOAL_MAX = 0.045


# ---------------------------------------------------------------- the recording

def read_channels(path):
    values = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    values.frombytes(data[:len(data) // 4 * 4])
    if sys.byteorder != "little":
        values.byteswap()
    return values[0::2], values[1::2]


def click_frames(left, right):
    """The first frame of each click: the left channel well above the right."""
    found, last = [], -RATE
    for k in range(len(left)):
        if left[k] - right[k] > CLICK_FOUND:
            if k - last > RATE // 10:
                found.append(k)
            last = k
    return found


def onsets(samples):
    """Frames where a sound starts: above ONSET_LEVEL after ONSET_QUIET below
    it, reaching ONSET_REACH within ONSET_RISE."""
    quiet, rise = int(ONSET_QUIET * RATE), int(ONSET_RISE * RATE)
    found, last = [], -RATE
    for k, v in enumerate(samples):
        if v > ONSET_LEVEL or v < -ONSET_LEVEL:
            if k - last > quiet and max(abs(x) for x in samples[k:k + rise]) >= ONSET_REACH:
                found.append(k)
            last = k
    return found


def gaps(left, right):
    """Silences of GAP_MIN or more that cut a sound off: (frame, length)."""
    shortest = int(GAP_MIN * RATE)
    found, run, loud_before = [], 0, False
    for k in range(len(left)):
        l, r = left[k], right[k]
        if -GAP_QUIET <= l <= GAP_QUIET and -GAP_QUIET <= r <= GAP_QUIET:
            if run == 0:
                loud_before = k > 0 and max(abs(left[k - 1]), abs(right[k - 1])) > GAP_LOUD
            run += 1
        else:
            if run >= shortest and loud_before:
                found.append((k - run, run))
            run = 0
    return found


class ClockFit:
    """The recording's frames against CLOCK_MONOTONIC, from the clicks.

    A click reaches the recording at the sink's next render after its write,
    up to one render block (the sink's latency) later, never sooner; so the
    mapping is the straight line through the clicks within LOCAL_SPAN of the
    moment asked about (the recording's rate strays from the nominal one by
    parts in ten thousand, not quite evenly), moved to the earliest of them.
    """

    def __init__(self, writes, found, recording_start):
        if len(found) < LOCAL_CLICKS:
            raise RuntimeError("only %d clicks found in the recording" % len(found))
        self.pairs = self._pair(writes, found, recording_start)
        if len(self.pairs) < LOCAL_CLICKS:
            raise RuntimeError("only %d of %d clicks written were found where expected"
                               % (len(self.pairs), len(writes)))
        self.a, self.b = _line(self.pairs)
        # Each click against the mapping drawn from its neighbours alone: how
        # late it came (the render block), and how far ahead of the mapping
        # one may come (the mapping's own error).
        self.lateness = []
        for i, (t, p) in enumerate(self.pairs):
            a, b = self._local(t, leave_out=i)
            self.lateness.append((p - (a + b * t)) / RATE)

    @staticmethod
    def _pair(writes, found, recording_start):
        """Each write with its click, in order: the first within CLICK_FIRST of
        where the recording's start puts it, each next one within
        CLICK_FOLLOW of where the one before puts it."""
        offset, window, pairs = -RATE * recording_start, CLICK_FIRST, []
        for t in sorted(writes):
            near = [p for p in found if abs(p - RATE * t - offset) < window * RATE]
            if len(near) == 1:
                pairs.append((t, near[0]))
                offset, window = near[0] - RATE * t, CLICK_FOLLOW
        return pairs

    def _local(self, t, leave_out=None):
        """The mapping near t: the line through the clicks within LOCAL_SPAN
        (the LOCAL_CLICKS nearest at least), moved to the earliest."""
        near = sorted((i for i in range(len(self.pairs)) if i != leave_out),
                      key=lambda i: abs(self.pairs[i][0] - t))
        chosen = [i for i in near if abs(self.pairs[i][0] - t) <= LOCAL_SPAN]
        if len(chosen) < LOCAL_CLICKS:
            chosen = near[:LOCAL_CLICKS]
        used = [self.pairs[i] for i in chosen]
        a, b = _line(used)
        return a + min(p - (a + b * u) for u, p in used), b

    def time_of(self, frame):
        rough = (frame - self.a) / self.b
        a, b = self._local(rough)
        return (frame - a) / b

    def summary(self):
        ahead = -min(self.lateness)
        late = sorted(self.lateness)
        return ("clock from %d clicks (the recording %.3f%% fast): they reach the sink %.1f to "
                "%.1f ms after their writes (median %.1f); the mapping from each click's "
                "neighbours has none more than %.1f ms ahead of it"
                % (len(self.pairs), 100 * (self.b / RATE - 1), 1000 * late[0], 1000 * late[-1],
                   1000 * statistics.median(late), 1000 * max(ahead, 0.0)))


def _line(pairs):
    """Least-squares line frame = a + b * time through (time, frame) pairs."""
    n = len(pairs)
    mt = sum(t for t, _ in pairs) / n
    mp = sum(p for _, p in pairs) / n
    b = sum((t - mt) * (p - mp) for t, p in pairs) / sum((t - mt) ** 2 for t, _ in pairs)
    return mp - b * mt, b


# ---------------------------------------------------------------- hits on the screen

def _ball_x(frame):
    """The ball's left column. A paddle hides the ball's side towards it,
    so a partly hidden ball's left column comes from its other side."""
    x0, _y0, x1, _y1 = frame.ball
    if frame.ball_place() is not None or (x0 + x1) / 2 > screens.SCREEN_W / 2:
        return x0
    return x1 - (frames.BALL_SIZE - 1)


def _sign(v):
    return (v > 0) - (v < 0)


def _near(value, places):
    return any(abs(value - p) <= NEAR for p in places)


def hits(all_frames, start, end):
    """The frames between two moments that first show the ball moving the
    other way: (time, "wall" or "paddle") of each; then how many wall turns
    could not be placed on one frame (the ball partly hidden by a paddle in
    the frame before: the ball is round, so its rows then tell nothing) and
    how many turns were seen away from any wall or paddle (none, unless the
    probe misread a frame)."""
    found, unplaced, odd = [], 0, 0
    previous = last_whole = None
    signs = [0, 0]
    for frame in all_frames:
        if not (frame.of_play() and frame.ball):
            continue
        if previous is None or frame.t - previous.t > PLAY_GAP:
            previous, signs = frame, [0, 0]
            last_whole = frame if frame.ball_place() else None
            continue
        x, px = _ball_x(frame), _ball_x(previous)
        moved = [_sign(x - px), 0]
        place = frame.ball_place()
        hidden_between = False
        if place is not None and last_whole is not None:
            moved[1] = _sign(place[1] - last_whole.ball_place()[1])
            hidden_between = last_whole is not previous
        turned = [m and s and m != s for m, s in zip(moved, signs)]
        if start <= frame.t <= end:
            if turned[0] and _near(px, FACES):
                found.append((frame.t, "paddle"))
            elif turned[1] and _near(last_whole.ball_place()[1], WALLS_TOP):
                if hidden_between:
                    unplaced += 1
                else:
                    found.append((frame.t, "wall"))
            elif turned[0] or turned[1]:
                odd += 1
        signs = [m or s for m, s in zip(moved, signs)]
        previous = frame
        if place is not None:
            last_whole = frame
    return found, unplaced, odd


# ---------------------------------------------------------------- clicks

class Clicks:
    """Clicks played into the sink at known moments by a low-latency client."""

    def __init__(self, server):
        env = dict(os.environ, **server.env())
        self.proc = subprocess.Popen(
            ["pacat", "--playback", "-d", "capture", "--format=s16le", "--rate=%d" % RATE,
             "--channels=2", "--raw", "--latency-msec=%d" % CLICK_LATENCY_MS],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env, start_new_session=True)
        self.click = array.array("h", [CLICK_LEVEL, 0] * CLICK_FRAMES +
                                 [0, 0] * (CLICK_LENGTH - CLICK_FRAMES)).tobytes()
        self.writes = []
        self.slow_writes = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        rng = random.Random(7)
        fd = self.proc.stdin.fileno()
        while not self._stop.wait(rng.uniform(*CLICK_EVERY)):
            before = time.monotonic()
            os.write(fd, self.click)
            after = time.monotonic()
            if after - before <= CLICK_WRITE_SLACK:
                self.writes.append((before + after) / 2)
            else:
                self.slow_writes += 1

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=5)


# ---------------------------------------------------------------- load

class BusyLoops:
    """Processes that keep the cores busy at normal priority."""

    def __init__(self, count):
        self.procs = [subprocess.Popen(["sh", "-c", "while :; do :; done"],
                                       stdin=subprocess.DEVNULL, start_new_session=True)
                      for _ in range(count)]

    def stop(self):
        for proc in self.procs:
            proc.kill()
            proc.wait(timeout=5)
        self.procs = []


def read_watch(path):
    """The sound watch's figures; "restart" lines gather in a list."""
    values = {"restart": []}
    try:
        with open(path) as f:
            for line in f:
                key, _, value = line.strip().partition(" ")
                if key == "restart":
                    values[key].append(value)
                else:
                    values[key] = value
    except FileNotFoundError:
        pass
    return values


def counter(values, key):
    return int(values.get(key, "0") or 0)


# ---------------------------------------------------------------- a run

def parse_setting(text, run_dir):
    """(name, [allegro.cfg lines]) of a setting."""
    if text == "default":
        return "default", []
    if text == "shipped":
        lines = []
        with open(os.path.join(run_dir, "allegro.cfg")) as f:
            for line in f:
                key = line.partition("=")[0].strip()
                if key in ("alsa_fragsize", "alsa_numfrags"):
                    lines.append(line.strip())
        return "shipped (%s)" % (", ".join(lines) or "no buffer set"), lines
    size, _, count = text.partition("x")
    return text, ["alsa_fragsize = %d" % int(size)] + (
        ["alsa_numfrags = %d" % int(count)] if count else [])


class Bench(DisplayWatcher, Player):
    def __init__(self, build, seconds, load):
        self.build = build
        self.run_dir = os.path.join(build, "run")
        self.seconds = seconds
        self.load = load
        self.work = tempfile.mkdtemp(prefix="bolvex-sound-")
        self.table = screens.TableView(
            pictures.read_bmp(os.path.join(self.run_dir, paths.asset("table.bmp"))))

    def fail_on_screen(self, message, shot=None):
        raise RuntimeError(message)

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def shows_match(self, shot):
        return not screens.match_frame_problems(shot, self.table) and \
            not screens.lives_message_shown(shot)

    def keep_playing(self, game, putlog, until):
        """Lets the match play until then; a miss (rare at Impossible) has
        its lives message or result answered. Returns the misses."""
        misses = 0
        while time.monotonic() < until:
            time.sleep(min(0.5, max(0.0, until - time.monotonic())))
            if not game.running():
                raise RuntimeError("the game ended: %s" % game.stderr_text()[-2000:])
            if any(f.of_play() for f in putlog.frames(time.monotonic() - 0.5)):
                continue
            shot = self.shot()
            if screens.lives_message_shown(shot):
                misses += 1
                self.hold("Return", 0.2)
            elif screens.result_shown(shot):
                misses += 1
                self.hold("Return", 0.2)
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu")
                self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"),
                                 len(screens.DIFFICULTY_MENU) - 1)
        return misses

    def run(self, cfg_lines, music=False):
        """One game, one minute of play: what was recorded and logged."""
        folder_root = tempfile.mkdtemp(dir=self.work)
        server = audio.SoundServer(folder_root, rewinds=False).start()
        recording_start = time.monotonic()  # within parec's 20 ms of its first frame
        x = xserver.XServer()
        self.display = x.start()
        self.view = None
        clicks = loops = game = None
        try:
            folder = runs.RunFolder(folder_root)
            lines = ["[sound]", "digi_card = ALSA", "alsa_device = pulse"]
            if music:
                lines += ["midi_card = DIGI", "patches = %s" % runs.patches_file(self.run_dir)]
            else:
                lines += ["midi_card = 0"]
            with open(os.path.join(folder.path, "allegro.cfg"), "w") as f:
                f.write("\n".join(lines + cfg_lines) + "\n")
            log = os.path.join(folder_root, "puts.log")
            watch = os.path.join(folder_root, "watch.txt")
            env = frames.probe_env(log, 1, self.run_dir)
            env["LD_PRELOAD"] = paths.env_path("BOLVEX_SOUND_WATCH_LIB") + ":" + env["LD_PRELOAD"]
            env.update(server.env(), BOLVEX_SOUND_WATCH=watch)
            game = runs.Game(folder, self.display, hard_timeout=self.seconds + 120, env=env,
                             args=["--verbose", "--scale", "1"] + ([] if music else ["--no-music"])).start()
            if not music:
                clicks = Clicks(server)
            self.wait_for_display(game, "X11 window", 1)
            self.follow_window(game, 1)
            self.to_main_menu(game)
            self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"),
                             len(screens.DIFFICULTY_MENU) - 1)
            self.wait_for_screen(self.shows_match, "a match frame", game=game)
            if self.load:
                loops = BusyLoops(2)
            time.sleep(SETTLE)
            before = read_watch(watch)
            start = time.monotonic()
            misses = self.keep_playing(game, frames.PutLog(log), start + self.seconds)
            end = time.monotonic()
            after = read_watch(watch)
            load = os.getloadavg()[0]
            if loops:
                loops.stop()
                loops = None
            if not game.running():
                raise RuntimeError("the game ended: %s" % game.stderr_text()[-2000:])
            game.stop()
            game = None
            time.sleep(0.5)  # the last sounds reach the recording
            if clicks:
                clicks.stop()
            time.sleep(0.3)
            return {"start": start, "end": end, "before": before, "after": after,
                    "log": log, "recording": server.file, "clicks": clicks, "misses": misses,
                    "recording_start": recording_start, "folder": folder_root,
                    "load": load}
        finally:
            if loops:
                loops.stop()
            if game:
                game.stop()
            if clicks and clicks.proc.poll() is None:
                clicks.stop()
            server.stop()
            x.stop()


# ---------------------------------------------------------------- figures

def underruns(result):
    before, after = result["before"], result["after"]
    minutes = (result["end"] - result["start"]) / 60
    restarts = counter(after, "restarts") - counter(before, "restarts")
    underflows = counter(after, "server_underflows") - counter(before, "server_underflows")
    return restarts, underflows, minutes


def gap_text(result):
    """How the writes to the device were spaced over the measured seconds."""
    def bins(values):
        return [int(v) for v in values.get("write_gaps", "").split()] or [0] * 11
    counts = [b - a for a, b in zip(bins(result["before"]), bins(result["after"]))]
    late = sum(counts[4:])
    worst = max((i for i, c in enumerate(counts) if c), default=0)
    return ("%d writes to the device; %d came over 20 ms after the one before, the latest in "
            "the %s ms bin" % (sum(counts), late,
                               "%d-%d" % (5 * worst, 5 * worst + 5) if worst < 10 else "over 50"))


def restarts_text(result):
    """How long the device had gone without a write when each restart of
    the measured seconds came (the watch logs the first 16 of the run)."""
    before, after = len(result["before"]["restart"]), result["after"]["restart"]
    waits = [int(line.split()[1]) / 1000 for line in after[before:]]
    if not waits:
        return ""
    return "; the restarts came %s ms after the last write" % ", ".join(
        "%.0f" % w for w in waits)


def load_text(result):
    return "load average %.1f at the end" % result["load"]


def buffer_text(values):
    try:
        period, periods = int(values["period_frames"]), int(values["periods"])
        buffer, rate = int(values["buffer_frames"]), int(values["rate"])
    except (KeyError, ValueError):
        return "the device was not opened"
    return "period %d x %d = buffer %d frames at %d Hz (%.1f ms)" % (
        period, periods, buffer, rate, 1000.0 * buffer / rate)


def latency_figures(result):
    left, right = read_channels(result["recording"])
    clicks = result["clicks"]
    fit = ClockFit(clicks.writes, click_frames(left, right), result["recording_start"])
    starts = [fit.time_of(k) for k in onsets(right)]
    shown, unplaced, odd = hits(frames.read_frames(result["log"]), result["start"],
                                result["end"])
    delays, kinds, unpaired, crowded = [], [], 0, 0
    taken = set()
    previous = None
    for t, kind in shown:
        if previous is not None and t - previous < ISOLATED:
            crowded += 1
            previous = t
            continue
        previous = t
        near = [i for i, s in enumerate(starts)
                if PAIR_WINDOW[0] <= s - t <= PAIR_WINDOW[1]]
        if not near or near[0] in taken:
            unpaired += 1
            continue
        taken.add(near[0])
        delays.append(starts[near[0]] - t)
        kinds.append(kind)
    return {"fit": fit, "delays": delays, "kinds": kinds, "hits": len(shown), "odd": odd, "unplaced": unplaced,
            "crowded": crowded, "unpaired": unpaired, "slow_writes": clicks.slow_writes}


def ms(seconds):
    return "%.1f ms" % (1000 * seconds)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def report_latency(name, result, load):
    f = latency_figures(result)
    restarts, underflows, minutes = underruns(result)
    d = f["delays"]
    print("%s: %s" % (name, buffer_text(result["after"])))
    if not d:
        print("   no hit paired with its sound (%d hits, %d unpaired)" % (f["hits"], f["unpaired"]))
    else:
        median, worst = statistics.median(d), max(d)
        walls = [x for x, k in zip(d, f["kinds"]) if k == "wall"]
        paddles = [x for x, k in zip(d, f["kinds"]) if k == "paddle"]
        print("   hit frame to sound over %.0f s%s: median %s, p90 %s, max %s, min %s "
              "(%d hits: %d walls, median %s; %d paddles, median %s)"
              % (60 * minutes, " under load" if load else "", ms(median),
                 ms(percentile(d, 0.9)), ms(worst), ms(min(d)), len(d), len(walls),
                 ms(statistics.median(walls)) if walls else "-", len(paddles),
                 ms(statistics.median(paddles)) if paddles else "-"))
        print("   goals: median <= %s %s, max <= %s %s"
              % (ms(GOAL_MEDIAN), "met" if median <= GOAL_MEDIAN else "NOT MET", ms(GOAL_MAX),
                 "met" if worst <= GOAL_MAX else "NOT MET"))
    print("   underruns: %d restarts of the device, %d server underflows (%.1f and %.1f a minute)"
          "; goal none: %s%s%s" % (restarts, underflows, restarts / minutes, underflows / minutes,
                                   "met" if restarts == 0 and underflows == 0 else "NOT MET",
                                   restarts_text(result), "; %d misses answered" %
                                   result["misses"] if result["misses"] else ""))
    print("   %s; %s" % (gap_text(result), load_text(result)))
    print("   %s; of %d hits seen %d follow another within %s (left out), %d without a sound, "
          "%d not placed on one frame, %d turns away from walls and paddles%s"
          % (f["fit"].summary(), f["hits"], f["crowded"], ms(ISOLATED), f["unpaired"],
             f["unplaced"], f["odd"],
             "; %d slow click writes skipped" % f["slow_writes"] if f["slow_writes"] else ""))
    sys.stdout.flush()


def report_music(name, result, load):
    restarts, underflows, minutes = underruns(result)
    left, right = read_channels(result["recording"])
    # No clicks here: the recording's start is close enough to place the
    # measured seconds in it (to a few tens of milliseconds).
    first = int((result["start"] - result["recording_start"]) * RATE)
    last = int((result["end"] - result["recording_start"]) * RATE)
    found = [(k, n) for k, n in gaps(left, right) if first <= k <= last]
    level = audio.rms([(l + r) / 2 for l, r in zip(left[-RATE * 10:], right[-RATE * 10:])])
    print("%s, music on: %s" % (name, buffer_text(result["after"])))
    print("   %s; %s" % (gap_text(result), load_text(result)))
    print("   %.0f s of play%s: %d restarts of the device, %d server underflows%s; %d gaps in the "
          "recording (%s); music RMS over the last 10 s %.0f"
          % (60 * minutes, " under load" if load else "", restarts, underflows,
             restarts_text(result), len(found),
             ", ".join("%s at %.2f s" % (ms(n / RATE), (k - first) / RATE)
                       for k, n in found[:8]) or
             "none", level))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--settings", default="default,shipped")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--idle", action="store_true")
    parser.add_argument("--music", action="store_true")
    parser.add_argument("--keep", action="store_true",
                        help="keep each run's recording and logs, and say where")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    paths.use_build(build, ("BOLVEX_GAME", "BOLVEX_PLAIN_PICTURE", "BOLVEX_PUT_PROBE",
                            "BOLVEX_SOUND_WATCH_LIB"))
    for tool in ("pulseaudio", "pacat", "parec", "pactl", "Xvfb"):
        if not shutil.which(tool):
            sys.exit("%s is needed (pulseaudio, pulseaudio-utils, xvfb)" % tool)
    if not os.path.exists("/usr/share/alsa/alsa.conf.d/50-pulseaudio.conf") and \
            not os.path.exists("/etc/alsa/conf.d/50-pulseaudio.conf"):
        sys.exit("ALSA's PulseAudio plugin is needed (libasound2-plugins)")

    settings = [parse_setting(s.strip(), os.environ["BOLVEX_RUN_DIR"])
                for s in args.settings.split(",") if s.strip()]
    load = not args.idle
    bench = Bench(build, args.seconds, load)
    try:
        print("Bolvex sound latency: build %s; the game through ALSA's PulseAudio plugin into a "
              "private server's null sink; a computer match at Impossible; %s"
              % (build, "two busy loops beside it" if load else "nothing beside it"))
        sys.stdout.flush()
        for name, lines in settings:
            result = bench.run(lines, music=args.music)
            (report_music if args.music else report_latency)(name, result, load)
            if args.keep:
                print("   kept in %s" % result["folder"])
    finally:
        if not args.keep:
            bench.close()


if __name__ == "__main__":
    main()
