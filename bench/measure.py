"""Runs Bolvex's speed figures and prints one line per figure with its reference.

usage: measure.py BUILD_DIR

The game runs in a private Xvfb, in a copy of the run folder whose allegro.cfg
sends the sound to a raw file through ALSA's file plugin, so that the mixer and
the music synth work as on a player's machine, at the pace of a real card.
Keys come from xdotool; the screen is read straight from the X server.

Each CPU figure is taken with its reference program running at the same time,
over the same seconds: on a shared machine the cost of a wake-up changes with
whatever else runs, and measuring them one after the other made the ratio
swing by half.
"""

import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import harness as h  # noqa: E402  (it reads its environment only when used)

CPU_SECONDS = 10.0  # length of every CPU measurement
SETTLE = 1.0  # after a screen or a program appears, before measuring
SEGMENT = 2.0  # play is added up in pieces this long, between misses
LOOK_INTERVAL = 0.25
SPINNING = 0.5  # a main thread busier than this waits for ENTER in its loop
STARTUP_RUNS = 5
FRAMES = 2000
MATCH_LIMIT = 180.0

GOAL_FRAME = 20.0
GOAL_MATCH = 1.5
GOAL_MENU = 1.2
GOAL_STARTUP = 0.3

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
RESULT_LINES = [(h.line_y(0), h.MENU_GREEN), (h.line_y(1), h.MENU_GREEN)]


# ---------------------------------------------------------------- processes

def _stat_cpu(path):
    with open(path) as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def cpu_seconds(pid):
    """utime + stime of every thread of the process so far."""
    return _stat_cpu("/proc/%d/stat" % pid)


def main_thread_cpu_seconds(pid):
    return _stat_cpu("/proc/%d/task/%d/stat" % (pid, pid))


def peak_resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for process %d" % pid)


def stop(proc):
    """Ends a program this script started, and nothing else."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=3)


def cpu_rates(pids, seconds):
    """CPU seconds per wall second of each process over the same seconds."""
    c0, t0 = [cpu_seconds(p) for p in pids], time.monotonic()
    time.sleep(seconds)
    c1, t1 = [cpu_seconds(p) for p in pids], time.monotonic()
    return [(b - a) / (t1 - t0) for a, b in zip(c0, c1)]


def game_started(pid):
    """When the process began, on the monotonic clock."""
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    start_ticks = int(text[text.rindex(")") + 2:].split()[19])
    with open("/proc/uptime") as f:
        uptime = float(f.read().split()[0])
    return time.monotonic() - (uptime - start_ticks / CLOCK_TICKS)


# ---------------------------------------------------------------- the screen

class _XImage(ctypes.Structure):
    # Only the leading fields are read; the image is always used by pointer.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class Screen:
    """Reads the root window through Xlib: far cheaper than an xwd process per
    look, which matters while the game's start-up is being timed."""

    def __init__(self, display):
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open X display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def shot(self):
        """The whole root window as the harness's Shot."""
        all_planes = (1 << 64) - 1
        z_pixmap = 2
        image = self.x.XGetImage(self.dpy, self.root, 0, 0, h.SCREEN_W, h.SCREEN_H,
                                 all_planes, z_pixmap)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            im = image.contents
            step = im.bits_per_pixel // 8
            if step not in (3, 4):
                raise RuntimeError("%d bits per pixel on the screen" % im.bits_per_pixel)
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            if im.bytes_per_line != im.width * step:
                raw = b"".join(raw[y * im.bytes_per_line:y * im.bytes_per_line + im.width * step]
                               for y in range(im.height))
            planes = []
            for mask in (im.red_mask, im.green_mask, im.blue_mask):
                shift = (mask & -mask).bit_length() - 1
                if mask >> shift != 0xFF or shift % 8:
                    raise RuntimeError("colour mask %x is not a whole byte" % mask)
                index = shift // 8 if im.byte_order == 0 else step - 1 - shift // 8
                planes.append(raw[index::step])
            return h.Shot(im.width, im.height, *planes)
        finally:
            self.x.XDestroyImage(image)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def wait_for(screen, predicate, what, game=None, timeout=20.0, interval=0.01):
    deadline = time.monotonic() + timeout
    while True:
        shot = screen.shot()
        if predicate(shot):
            return shot
        if game is not None and not game.running():
            raise RuntimeError("the game ended while waiting for %s:\n%s"
                               % (what, game.stderr_text()[-2000:]))
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for %s" % what)
        time.sleep(interval)


# ---------------------------------------------------------------- the session

class Bench:
    def __init__(self, build):
        self.build = build
        self.run_dir = os.path.join(build, "run")
        self.work = tempfile.mkdtemp(prefix="bolvex-bench-")
        self.xserver = h.XServer()
        self.display = self.xserver.start()
        self.screen = Screen(self.display)
        self.welcome = h.read_bmp(os.path.join(self.run_dir, "img", "welcome.bmp"))
        self.welcome_points = h.sample_points(self.welcome.width, self.welcome.height, 300)
        self.table = h.TableView(h.read_bmp(os.path.join(self.run_dir, "img", "table.bmp")))
        self.folder = h.RunFolder(self.work, audio="capture", music=True)
        self.found = {}

    def close(self):
        self.screen.close()
        self.xserver.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    # -- keys, screens, programs

    def key(self, name, held=0.1):
        """Held long enough for the game's key[] polling, then a pause for the redraw."""
        h.run_tool(["xdotool", "keydown", name], self.display)
        time.sleep(held)
        h.run_tool(["xdotool", "keyup", name], self.display)
        time.sleep(0.15)

    def shows_welcome(self, shot):
        return not h.picture_mismatches(shot, self.welcome, (0, 0), self.welcome_points)

    def shows_match(self, shot):
        return not h.match_frame_problems(shot, self.table) and not h.lives_message_shown(shot)

    def shows_main_menu(self, shot):
        return h.menu_selection(shot, h.MAIN_MENU, True) == 0

    def start_game(self, seconds=400):
        return h.Game(self.folder, self.display, hard_timeout=seconds).start()

    def start_reference(self, name):
        proc = subprocess.Popen([os.path.join(self.build, "bench", name)],
                                env=dict(os.environ, DISPLAY=self.display),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(SETTLE)
        if proc.poll() is not None:
            raise RuntimeError("%s ended early (code %s)" % (name, proc.returncode))
        return proc

    # -- moving through the game

    def to_computer_match(self, game):
        """From the main menu: New Game (0 Players), Easy."""
        self.key("Down")
        self.key("Down")
        wait_for(self.screen, lambda s: h.menu_selection(s, h.MAIN_MENU, True) == 2,
                 "New Game (0 Players) highlighted", game)
        self.key("Return")
        wait_for(self.screen, lambda s: h.menu_selection(s, h.DIFFICULTY_MENU, False) == 0,
                 "the difficulty menu", game)
        self.key("Return")
        wait_for(self.screen, self.shows_match, "a match frame", game)

    def answer_wait(self, game):
        """The game waits for ENTER after a miss: the lives message, or the result
        when the match is over. Returns True for the result."""
        shot = wait_for(self.screen, lambda s: h.lives_message_shown(s) or self.shows_match(s) or
                        not h.text_problems(s, RESULT_LINES), "a lives message or a result", game)
        if self.shows_match(shot):
            return False  # busy for another reason: play goes on
        if h.lives_message_shown(shot):
            if "lives_wait" not in self.found:
                self.found["lives_wait"] = cpu_rates([game.proc.pid], 2.0)[0]
            self.key("Return", held=0.2)
            wait_for(self.screen, self.shows_match, "play after the lives message", game)
            return False
        self.key("Return", held=0.2)
        return True

    # -- figures

    def frame_figures(self):
        out = subprocess.run([os.path.join(self.build, "bench", "bolvex_frame_bench"),
                              self.run_dir, str(FRAMES)], cwd=self.run_dir, check=True,
                             stdout=subprocess.PIPE, universal_newlines=True).stdout
        return {k: float(v) for k, v in (line.split() for line in out.splitlines())}

    def startup_seconds(self):
        game = None
        try:
            t0 = time.monotonic()
            game = self.start_game(seconds=60)
            wait_for(self.screen, self.shows_welcome, "the welcome picture", game, interval=0.002)
            return time.monotonic() - t0
        finally:
            if game:
                game.stop()

    def menu_beside_idle(self, game):
        idle = self.start_reference("bolvex_reference_idle")
        try:
            rates = cpu_rates([game.proc.pid, idle.pid], CPU_SECONDS)
        finally:
            stop(idle)
        wait_for(self.screen, self.shows_main_menu, "the main menu back on screen", game)
        return rates

    def play_beside_loop(self, game):
        """Game and reference loop CPU over CPU_SECONDS of play, in pieces between
        misses. The reference covers the game's window, so a miss is seen as the
        game's main thread spinning in its ENTER wait."""
        pid = game.proc.pid
        totals = {"game": 0.0, "loop": 0.0, "wall": 0.0, "segments": 0}
        deadline = time.monotonic() + MATCH_LIMIT
        while totals["wall"] < CPU_SECONDS:
            if time.monotonic() > deadline:
                raise RuntimeError("only %.1f s of play between misses" % totals["wall"])
            loop = self.start_reference("bolvex_reference_loop")
            try:
                spun = self._add_play(pid, loop, totals)
            finally:
                stop(loop)
            if spun and self.answer_wait(game):
                wait_for(self.screen, self.shows_main_menu, "the main menu after the result", game)
                self.to_computer_match(game)
        return totals

    def _add_play(self, pid, loop, totals):
        """Adds whole segments of play until CPU_SECONDS; True when the game starts to wait."""
        m0, tm = main_thread_cpu_seconds(pid), time.monotonic()
        g0, r0, t0 = cpu_seconds(pid), cpu_seconds(loop.pid), time.monotonic()
        while True:
            time.sleep(LOOK_INTERVAL)
            m1, now = main_thread_cpu_seconds(pid), time.monotonic()
            if (m1 - m0) / (now - tm) > SPINNING:
                return True  # the open segment may hold some of the wait: dropped
            m0, tm = m1, now
            if loop.poll() is not None:
                raise RuntimeError("the reference loop ended (code %s)" % loop.returncode)
            g1, r1, t1 = cpu_seconds(pid), cpu_seconds(loop.pid), time.monotonic()
            if t1 - t0 >= SEGMENT:
                totals["game"] += g1 - g0
                totals["loop"] += r1 - r0
                totals["wall"] += t1 - t0
                totals["segments"] += 1
                g0, r0, t0 = g1, r1, t1
                if totals["wall"] >= CPU_SECONDS:
                    return False

    def play_to_end(self, game):
        """Lets the match run to its result, answering the lives messages."""
        deadline = time.monotonic() + MATCH_LIMIT
        while time.monotonic() < deadline:
            time.sleep(LOOK_INTERVAL)
            if self.shows_match(self.screen.shot()):
                continue
            time.sleep(0.1)
            shot = self.screen.shot()
            if self.shows_match(shot):
                continue  # caught between two frames
            if self.answer_wait(game):
                return True
        return False

    def session(self):
        """Menu wait, match play, one lives message and the peak memory, in one run."""
        result = {}
        game = self.start_game()
        try:
            wait_for(self.screen, self.shows_welcome, "the welcome picture", game)
            self.key("space")
            wait_for(self.screen, self.shows_main_menu, "the main menu", game)
            time.sleep(SETTLE)
            result["menu"], result["idle"] = self.menu_beside_idle(game)

            self.to_computer_match(game)
            time.sleep(SETTLE)
            result["play"] = self.play_beside_loop(game)
            result["match_ended"] = self.play_to_end(game)
            result["peak_kib"] = peak_resident_kib(game.proc.pid)
            result["audio_s"] = game.audio_frames() / h.AUDIO_RATE
            result["game_s"] = time.monotonic() - game_started(game.proc.pid)
            result.update(self.found)
        finally:
            game.stop()
        return result


# ---------------------------------------------------------------- report

def verdict(ratio, goal):
    return "met" if ratio <= goal else "NOT MET"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: measure.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    os.environ["BOLVEX_GAME"] = os.path.join(build, "run", "bolvex")
    os.environ["BOLVEX_RUN_DIR"] = os.path.join(build, "run")

    bench = Bench(build)
    try:
        print("Bolvex benchmark: build %s, private display %s" % (build, bench.display))
        print("sound: ALSA's file plugin writes the mix to a raw file in a copy of the run "
              "folder (alsa_fragsize 441: real-time pace); music through DIGMID with the run "
              "folder's patch set")
        sys.stdout.flush()

        f = bench.frame_figures()
        ratio = f["frame_median_us"] / f["copy_median_us"]
        print("1. frame composition: median %.1f us, p95 %.1f us over %d frames | "
              "reference memcpy of 614,400 bytes: median %.2f us | ratio %.1fx | goal <= %gx: %s"
              % (f["frame_median_us"], f["frame_p95_us"], f["frames"], f["copy_median_us"],
                 ratio, GOAL_FRAME, verdict(ratio, GOAL_FRAME)))
        sys.stdout.flush()

        s = bench.session()
        play = s["play"]
        game_rate = play["game"] / play["wall"]
        loop_rate = play["loop"] / play["wall"]
        ratio = game_rate / loop_rate
        print("2. CPU during a computer match: %.3f CPU s/s over %.1f s of play (%d pieces) | "
              "reference loop at the same time: %.3f CPU s/s | ratio %.2fx | goal <= %gx: %s"
              % (game_rate, play["wall"], play["segments"], loop_rate, ratio, GOAL_MATCH,
                 verdict(ratio, GOAL_MATCH)))
        ratio = s["menu"] / s["idle"]
        print("3. CPU in the main menu: %.3f CPU s/s over %.0f s | reference readkey wait at the "
              "same time: %.3f CPU s/s | ratio %.2fx | goal <= %gx: %s"
              % (s["menu"], CPU_SECONDS, s["idle"], ratio, GOAL_MENU, verdict(ratio, GOAL_MENU)))
        sys.stdout.flush()

        runs = [bench.startup_seconds() for _ in range(STARTUP_RUNS)]
        median = statistics.median(runs)
        print("4. start-up to the welcome picture, music and patches loaded: median %.3f s of "
              "%d runs (%s) | goal <= %g s: %s"
              % (median, len(runs), ", ".join("%.3f" % r for r in runs), GOAL_STARTUP,
                 "met" if median <= GOAL_STARTUP else "NOT MET"))
        print("5. peak resident memory (VmHWM) over start-up, menu and %s: %.1f MiB"
              % ("a whole match" if s["match_ended"] else "%.0f s of play" % s["game_s"],
                 s["peak_kib"] / 1024.0))
        if "lives_wait" in s:
            print("   lives message wait (spins by design, no goal): %.3f CPU s/s over 2 s"
                  % s["lives_wait"])
        print("   audio written: %.1f s in %.1f s of game" % (s["audio_s"], s["game_s"]))
    finally:
        bench.close()


if __name__ == "__main__":
    main()
