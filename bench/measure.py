"""Runs Bolvex's speed figures and prints one line per figure with its reference.

usage: measure.py BUILD_DIR

The game runs in a private Xvfb, in a copy of the run folder whose allegro.cfg
sends the sound to a raw file through ALSA's file plugin, so that the mixer and
the music synth work as on a player's machine, at the pace of a real card.
Keys, screens and the ways through the menus come from the tests' harness
package (tests/harness); process figures from psutil and the kernel.

Each CPU figure is taken with its reference program running at the same time,
over the same seconds: on a shared machine the cost of a wake-up changes with
whatever else runs, and measuring them one after the other made the ratio
swing by half.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import psutil

# The harness package (tests/harness), on PYTHONPATH (run_benchmarks.sh sets it).
from harness import audio, paths, pictures, pixels, runs, screens, xserver
from harness.display import DisplayWatcher
from harness.player import Player

CPU_SECONDS = 10.0  # length of every CPU measurement
SETTLE = 1.0  # after a screen or a program appears, before measuring
SEGMENT = 2.0  # play is added up in pieces this long, between misses
LOOK_INTERVAL = 0.25
STARTUP_RUNS = 5
FRAMES = 2000
MATCH_LIMIT = 180.0

GOAL_FRAME = 20.0
GOAL_MATCH = 1.5
GOAL_MENU = 1.2
GOAL_STARTUP = 0.2
GOAL_WINE_MATCH = 0.2  # cores of a computer match under Wine
WINE_SECONDS = 8.0
GOAL_SCALING = 3.0   # the scaling step against a memcpy of the scaled picture's bytes
GOAL_PRESENT = 1.3   # the whole present against a plain blit of a scaled bitmap
GOAL_SCALED_MATCH = 1.5  # a match's CPU at 2x against the same at 1x, on 1920x1080
GOAL_LIVES_WAIT = 1.2    # the lives message's wait against the main menu's
DISPLAY_SCALES = (2, 4)  # measured on a 3840x2160 screen
BIG_DESKTOP = (1920, 1080)


# ---------------------------------------------------------------- processes

def cpu_seconds(pid):
    """User and system CPU of every thread of the process so far."""
    times = psutil.Process(pid).cpu_times()
    return times.user + times.system



def stop(proc):
    """Ends a program this script started, and nothing else."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=3)


def stop_for_peak_memory(proc):
    """Ends the game and returns its peak resident memory in KiB, as the
    kernel counted it over the whole run."""
    proc.terminate()
    try:
        _pid, _status, usage = os.wait4(proc.pid, 0)
    except ChildProcessError:
        raise RuntimeError("the game was reaped before its peak memory was read")
    proc.returncode = 0
    return usage.ru_maxrss


def cpu_rates(pids, seconds):
    """CPU seconds per wall second of each process over the same seconds."""
    c0, t0 = [cpu_seconds(p) for p in pids], time.monotonic()
    time.sleep(seconds)
    c1, t1 = [cpu_seconds(p) for p in pids], time.monotonic()
    return [(b - a) / (t1 - t0) for a, b in zip(c0, c1)]


def seconds_since_start(pid):
    return time.time() - psutil.Process(pid).create_time()


def wait_for(player, predicate, what, game=None, timeout=20.0, interval=0.01):
    return player.wait_for_screen(predicate, what, timeout=timeout, game=game, interval=interval)


# ---------------------------------------------------------------- the session

class Bench(DisplayWatcher, Player):
    def __init__(self, build):
        self.build = build
        self.run_dir = os.path.join(build, "run")
        self.work = tempfile.mkdtemp(prefix="bolvex-bench-")
        self.xserver = xserver.XServer()
        self.display = self.xserver.start()
        # The reference programs draw on a display of their own, so that the
        # game's stays in view.
        self.reference_xserver = xserver.XServer()
        self.reference_display = self.reference_xserver.start()
        self.table = screens.TableView(
            pictures.read_bmp(os.path.join(self.run_dir, paths.asset("table.bmp"))))
        self.folder = runs.RunFolder(self.work, audio="capture", music=True)
        self.found = {}

    def fail_on_screen(self, message, shot=None):
        raise RuntimeError(message)

    def close(self):
        self.xserver.stop()
        self.reference_xserver.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    # -- screens, programs

    def shows_match(self, shot):
        return not screens.match_frame_problems(shot, self.table) and \
            not screens.lives_message_shown(shot)

    def shows_main_menu(self, shot):
        return screens.menu_selection(shot, screens.MAIN_MENU, True) == 0

    def start_game(self, seconds=400):
        return runs.Game(self.folder, self.display, hard_timeout=seconds).start()

    def start_reference(self, name):
        proc = subprocess.Popen([os.path.join(self.build, "bench", name)],
                                env=dict(os.environ, DISPLAY=self.reference_display),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(SETTLE)
        if proc.poll() is not None:
            raise RuntimeError("%s ended early (code %s)" % (name, proc.returncode))
        return proc

    # -- moving through the game

    def to_computer_match(self, game):
        """From the main menu: New Game (0 Players), Easy."""
        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=0)
        wait_for(self, self.shows_match, "a match frame", game)

    def answer_wait(self, game):
        """The game waits for ENTER after a miss: the lives message, or the result
        when the match is over. Returns True for the result."""
        shot = wait_for(self, lambda s: screens.lives_message_shown(s) or self.shows_match(s) or
                        screens.result_shown(s), "a lives message or a result", game)
        if self.shows_match(shot):
            return False  # busy for another reason: play goes on
        if screens.lives_message_shown(shot):
            if "lives_wait" not in self.found:
                self.found["lives_wait"] = cpu_rates([game.proc.pid], 2.0)[0]
            self.hold("Return", 0.2)
            wait_for(self, self.shows_match, "play after the lives message", game)
            return False
        self.hold("Return", 0.2)
        return True

    # -- figures

    def frame_figures(self):
        out = subprocess.run([os.path.join(self.build, "bench", "bolvex_frame_bench"),
                              self.run_dir, str(FRAMES)], cwd=self.run_dir, check=True,
                             stdout=subprocess.PIPE, universal_newlines=True).stdout
        return {k: float(v) for k, v in (line.split() for line in out.splitlines())}

    def startup_seconds(self):
        """From the process's start to the welcome picture, and to the music's
        first loud 20 ms in what the mixer writes (at the pace of a real card)."""
        game = None
        try:
            # A box of the picture, read back small and often: a whole
            # screenshot takes some 35 ms.
            if not hasattr(self, "_welcome_box"):
                picture = pictures.read_bmp(os.path.join(self.run_dir, paths.asset("welcome.bmp")))
                x0, y0 = 300, 60
                self._welcome_box = ((x0, y0, x0 + 40, y0 + 40), [
                    (x, y, pixels.through_16bpp(picture.pixel(x0 + x, y0 + y)))
                    for y in range(0, 40, 4) for x in range(0, 40, 4)])
            box, expected = self._welcome_box
            game = runs.Game(self.folder, self.display, hard_timeout=60)
            if os.path.exists(self.folder.audio_file):
                os.unlink(self.folder.audio_file)  # the last run's
            t0 = time.monotonic()
            # Launched as start() does, without its wait for the X server's refusal.
            game._launch()
            runs.Game._running.append(game)
            heard = audio.AlsaFileRecording(game)
            window = int(audio.AUDIO_RATE * 0.02)
            welcome = music = None
            looked = 0
            while welcome is None or music is None:
                now = time.monotonic() - t0
                if now > 10 or not game.running():
                    raise RuntimeError("no welcome picture and music within 10 s")
                shot = xserver.screenshot(self.display, box)
                if welcome is None and all(
                        max(abs(a - b) for a, b in zip(shot.pixel(x, y), want)) <= 4
                        for x, y, want in expected):
                    welcome = now
                written = heard.frames()
                if music is None and written >= looked + window:
                    samples = heard.samples(looked, written)
                    # When the mixer wrote it (the file is fed at the card's
                    # pace, ahead of the speaker by its buffer).
                    if any(audio.rms(samples, at, at + window) > audio.Listening.LOUD
                           for at in range(0, len(samples) - window + 1, window)):
                        music = now
                    looked = written - written % window
                time.sleep(0.002)
            return welcome, music
        finally:
            if game:
                game.stop()

    def menu_beside_idle(self, game):
        idle = self.start_reference("bolvex_reference_idle")
        try:
            rates = cpu_rates([game.proc.pid, idle.pid], CPU_SECONDS)
        finally:
            stop(idle)
        wait_for(self, self.shows_main_menu, "the main menu back on screen", game)
        return rates

    def window_menu_beside_idle(self):
        """The main menu's figure again, the game in a window on an X server of
        its own that nobody gives the keyboard focus, as on a desktop with no
        window manager: the keys follow the pointer, which stands in the
        window, and the game waits for a focus that never comes."""
        server = xserver.XServer()
        normal_display, self.display = self.display, server.start()
        try:
            game = runs.Game(self.folder, self.display, hard_timeout=120,
                             args=["--window"]).start()
            try:
                self.to_main_menu(game)
                time.sleep(SETTLE)
                return self.menu_beside_idle(game)
            finally:
                game.stop()
        finally:
            self.display = normal_display
            server.stop()

    def play_beside_loop(self, game):
        """Game and reference loop CPU over CPU_SECONDS of play, in pieces between
        misses: a piece ends when the screen stops showing play."""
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
                wait_for(self, self.shows_main_menu, "the main menu after the result", game)
                self.to_computer_match(game)
        return totals

    def _add_play(self, pid, loop, totals):
        """Adds whole segments of play until CPU_SECONDS; True when the game starts to wait."""
        g0, r0, t0 = cpu_seconds(pid), cpu_seconds(loop.pid), time.monotonic()
        while True:
            time.sleep(LOOK_INTERVAL)
            if not self.shows_match(self.shot()):
                return True  # the open segment may hold some of the wait: dropped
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
            if self.shows_match(self.shot()):
                continue
            time.sleep(0.1)
            shot = self.shot()
            if self.shows_match(shot):
                continue  # caught between two frames
            if self.answer_wait(game):
                return True
        return False

    def display_figures(self):
        """The display bench at each scale, on a 3840x2160 screen of its own."""
        big = xserver.XServer(size=(3840, 2160))
        figures = {}
        try:
            env = dict(os.environ, DISPLAY=big.start())
            for scale in DISPLAY_SCALES:
                out = subprocess.run([os.path.join(self.build, "bench", "bolvex_display_bench"),
                                      str(scale)], env=env, check=True, stdout=subprocess.PIPE,
                                     universal_newlines=True, timeout=300).stdout
                figures[scale] = {k: v for k, v in (line.split() for line in out.splitlines())}
        finally:
            big.stop()
        return figures

    def scaled_match_cpu(self):
        """CPU s/s of a computer match (Impossible: no miss) in a window at
        1x and at 2x on a 1920x1080 desktop, one run after the other."""
        desktop = xserver.XServer(size=BIG_DESKTOP)
        normal_display, self.display = self.display, desktop.start()
        rates = {}
        try:
            for scale in (1, 2, 1, 2):
                folder = runs.RunFolder(self.work)
                game = runs.Game(folder, self.display, hard_timeout=120,
                                 args=["--verbose", "--scale", str(scale)]).start()
                try:
                    self.wait_for_display(game, "X11 window", 1)
                    self.follow_window(game, scale)
                    self.to_main_menu(game)
                    self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"),
                                     difficulty=3)
                    wait_for(self, self.shows_match, "a match frame", game)
                    time.sleep(SETTLE)
                    rates.setdefault(scale, []).append(cpu_rates([game.proc.pid],
                                                                 CPU_SECONDS / 2)[0])
                finally:
                    game.stop()
                    self.view = None
        finally:
            self.display = normal_display
            desktop.stop()
        return {scale: sum(r) / len(r) for scale, r in rates.items()}

    def session(self):
        """Menu wait, match play, one lives message and the peak memory, in one run."""
        result = {}
        game = self.start_game()
        try:
            self.to_main_menu(game)
            time.sleep(SETTLE)
            result["menu"], result["idle"] = self.menu_beside_idle(game)

            self.to_computer_match(game)
            time.sleep(SETTLE)
            result["play"] = self.play_beside_loop(game)
            result["match_ended"] = self.play_to_end(game)
            result["audio_s"] = game.audio_frames() / audio.AUDIO_RATE
            result["game_s"] = seconds_since_start(game.proc.pid)
            result["peak_kib"] = stop_for_peak_memory(game.proc)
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
    os.environ["BOLVEX_ASSET_LIST"] = os.path.join(build, "asset_files.txt")
    os.environ["BOLVEX_PLAIN_PICTURE"] = os.path.join(build, "tests", "bolvex_plain_picture")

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
        menu, idle = bench.window_menu_beside_idle()
        ratio = menu / idle
        print("   in a window nobody focused (no window manager): %.3f CPU s/s | reference at the "
              "same time: %.3f CPU s/s | ratio %.2fx | goal <= %gx: %s"
              % (menu, idle, ratio, GOAL_MENU, verdict(ratio, GOAL_MENU)))
        sys.stdout.flush()

        runs_ = [bench.startup_seconds() for _ in range(STARTUP_RUNS)]
        startups = [welcome for welcome, _ in runs_]
        median = statistics.median(startups)
        print("4. start-up to the welcome picture: median %.3f s of %d runs (%s) | goal <= %g s: "
              "%s" % (median, len(startups), ", ".join("%.3f" % r for r in startups),
                      GOAL_STARTUP, "met" if median <= GOAL_STARTUP else "NOT MET"))
        print("   to the music heard: median %.3f s (%s)"
              % (statistics.median([h for _, h in runs_]),
                 ", ".join("%.3f" % h for _, h in runs_)))
        print("5. peak resident memory (the kernel's maxrss) over start-up, menu and %s: %.1f MiB"
              % ("a whole match" if s["match_ended"] else "%.0f s of play" % s["game_s"],
                 s["peak_kib"] / 1024.0))
        if "lives_wait" in s:
            ratio = s["lives_wait"] / s["menu"]
            print("6. CPU while the lives message waits for ENTER: %.3f CPU s/s over 2 s | "
                  "the main menu's (3.): %.3f CPU s/s | ratio %.2fx | goal <= %gx: %s"
                  % (s["lives_wait"], s["menu"], ratio, GOAL_LIVES_WAIT,
                     verdict(ratio, GOAL_LIVES_WAIT)))
        print("   audio written: %.1f s in %.1f s of game" % (s["audio_s"], s["game_s"]))
        sys.stdout.flush()

        for scale, d in sorted(bench.display_figures().items()):
            scaling = float(d["scaling_us"]) / float(d["memcpy_us"])
            present = float(d["present_us"]) / float(d["blit_us"])
            print("7. display at %dx (%s, %s bits, on 3840x2160): scaling %s us | memcpy of the "
                  "scaled bytes %s us | ratio %.2fx | goal <= %gx: %s"
                  % (scale, d["size"], d["depth"], d["scaling_us"], d["memcpy_us"], scaling,
                     GOAL_SCALING, verdict(scaling, GOAL_SCALING)))
            print("   whole present %s us | plain blit of a scaled bitmap %s us | ratio %.2fx | "
                  "goal <= %gx: %s" % (d["present_us"], d["blit_us"], present, GOAL_PRESENT,
                                       verdict(present, GOAL_PRESENT)))
        sys.stdout.flush()
        cpu = bench.scaled_match_cpu()
        ratio = cpu[2] / cpu[1]
        print("8. CPU of a computer match on a 1920x1080 desktop: at 2x %.3f CPU s/s | at 1x "
              "%.3f CPU s/s | ratio %.2fx | goal <= %gx: %s"
              % (cpu[2], cpu[1], ratio, GOAL_SCALED_MATCH, verdict(ratio, GOAL_SCALED_MATCH)))
        sys.stdout.flush()
        wine = wine_match_cpu(build)
        if wine is None:
            print("9. CPU of a computer match under Wine: no Windows zip or Wine here "
                  "(./check makes them)")
        else:
            print("9. CPU of a computer match under Wine: %.3f CPU s/s over %.0f s (the game "
                  "and its wineserver) | the native match (2.): %.3f | goal <= %g: %s"
                  % (wine, WINE_SECONDS, game_rate, GOAL_WINE_MATCH,
                     "met" if wine <= GOAL_WINE_MATCH else "NOT MET"))
    finally:
        bench.close()


def wine_match_cpu(build):
    """Cores taken by a computer match of the Windows build under Wine: the
    game and every other process of its private Wine prefix."""
    import glob
    zips = glob.glob(os.path.join(build, "windows", "bolvex-*-windows-x64.zip"))
    if not zips or not os.path.exists("/usr/lib/wine/wine64"):
        return None
    version = os.path.basename(zips[0])[len("bolvex-"):-len("-windows-x64.zip")]
    os.environ.update(BOLVEX_WINDOWS_ZIP=zips[0], BOLVEX_WINE="/usr/lib/wine/wine64",
                      BOLVEX_WINE_DIR=os.path.join(build, "windows", "wine"),
                      BOLVEX_VERSION=version)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "wine"))
    import wine_harness as wh

    class WineBench(DisplayWatcher, Player):
        def fail_on_screen(self, message, shot=None):
            raise RuntimeError(message)

    server = xserver.XServer()
    player = WineBench()
    player.display = server.start()
    run = wh.WineRun()
    game = wh.WineGame(run, player.display, hard_timeout=120).start()
    try:
        player.start_timeout = 30.0
        player.tap = lambda key, held=0.03: player.xdotool("keydown", key, "sleep",
                                                           "%.3f" % held, "keyup", key)
        player.to_main_menu(game)
        player.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=3)
        table = screens.TableView(
            pictures.read_bmp(os.path.join(build, "run", paths.asset("table.bmp"))))
        wait_for(player, lambda s: not screens.match_frame_problems(s, table), "a match",
                 game, timeout=30)
        time.sleep(SETTLE)
        procs = [p for p in psutil.process_iter()
                 if _environ(p).get("WINEPREFIX") == run.prefix]
        before = {p.pid: _cpu(p) for p in procs}
        time.sleep(WINE_SECONDS)
        used = sum(_cpu(p) - before[p.pid] for p in procs)
        return used / WINE_SECONDS
    finally:
        game.stop()
        server.stop()
        run.remove()


def _environ(proc):
    try:
        return proc.environ()
    except (psutil.Error, OSError):
        return {}


def _cpu(proc):
    try:
        t = proc.cpu_times()
        return t.user + t.system
    except psutil.Error:
        return 0.0


if __name__ == "__main__":
    main()
