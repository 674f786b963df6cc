"""How evenly Bolvex's frames follow its steps of play, and how soon a paddle key
shows on the screen, read from outside the game.

usage: PYTHONPATH=tests /usr/bin/python3 bench/frame_pacing.py [BUILD_DIR]

BUILD_DIR (default: the repository's build/) must hold the game's run folder,
bolvex_plain_picture and the put probe (tests/libbolvex_put_probe.so). The game
runs in a private Xvfb with its music playing (ALSA's file plugin takes the
sound at a real card's pace), the probe loaded with LD_PRELOAD: it logs every
picture the game puts on the X server, with where the ball and the left paddle
are in it (tests/harness/frames.py reads the log). At 640x480 and at 2x on a
1920x1080 desktop:

- a computer match at Impossible for PLAY_SECONDS: the share of frames that
  show the ball where the frame before showed it (a step repeated), the share
  that carry two steps or more, the most steps one frame carried, frames a
  second;
- a one-player match at Easy: PRESSES presses of UP or DOWN (whichever moves
  the player's paddle away from its nearer wall), each held until the paddle
  shows moved and a little longer, then released: from the press to the first
  frame showing the paddle moved, the median, 90th percentile and longest.
"""

import os
import random
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from harness import audio, frames, paths, pictures, runs, screens, xserver  # noqa: E402
from harness.display import DisplayWatcher  # noqa: E402
from harness.player import Player  # noqa: E402

PLAY_SECONDS = 8.0
PRESSES = 30
HELD_AFTER = 0.08  # s the key stays down once the paddle shows moved
SHOWN_WITHIN = 1.0  # s: a press not shown by then is not counted
SIZES = ((1, (640, 480)), (2, (1920, 1080)))
LOUD = 200.0  # RMS of music playing, as the sound tests hear it


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


class Bench(DisplayWatcher, Player):
    def __init__(self, build):
        self.build = build
        self.run_dir = os.path.join(build, "run")
        self.work = tempfile.mkdtemp(prefix="bolvex-pacing-")
        self.table = screens.TableView(
            pictures.read_bmp(os.path.join(self.run_dir, paths.asset("table.bmp"))))
        self.server = None

    def fail_on_screen(self, message, shot=None):
        raise RuntimeError(message)

    def close(self):
        if self.server:
            self.server.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def on_desktop(self, size):
        if self.server:
            self.server.stop()
        self.server = xserver.XServer(size=size)
        self.display = self.server.start()
        self.view = None

    def shows_match(self, shot):
        return not screens.match_frame_problems(shot, self.table) and \
            not screens.lives_message_shown(shot)

    def start(self, scale, log):
        folder = runs.RunFolder(self.work, audio="capture", music=True)
        game = runs.Game(folder, self.display, hard_timeout=300,
                         env=frames.probe_env(log, scale, self.run_dir),
                         args=["--verbose", "--scale", str(scale)]).start()
        self.wait_for_display(game, "X11 window", 1)
        self.follow_window(game, scale)
        self.to_main_menu(game)
        return game

    def to_match(self, game, item, difficulty):
        self.start_match(game, screens.MAIN_MENU.index(item), difficulty)
        self.wait_for_screen(self.shows_match, "a match frame", game=game)

    # -- a computer match

    def computer_match(self, scale):
        log = os.path.join(self.work, "computer-%dx.log" % scale)
        game = self.start(scale, log)
        try:
            self.to_match(game, "New Game (0 Players)", len(screens.DIFFICULTY_MENU) - 1)
            putlog = frames.PutLog(log, scale)
            start, audio_from = time.monotonic(), game.audio_frames()
            deadline = start + PLAY_SECONDS + 30
            while True:
                time.sleep(0.25)
                pacing = frames.Pacing(putlog.frames(), start)
                if pacing.play_seconds >= PLAY_SECONDS:
                    break
                if time.monotonic() > deadline or not game.running():
                    raise RuntimeError("only %.1f s of play logged" % pacing.play_seconds)
            music = audio.rms(audio.read_audio(game.folder.audio_file, audio_from,
                                               game.audio_frames()))
            probe_us = [f.probe_ns / 1000 for f in putlog.frames(start) if f.of_play()]
            return pacing, music, statistics.median(probe_us)
        finally:
            game.stop()

    # -- keys to the screen

    def answer_waits(self, game):
        """Brings play back after a miss: ENTER at the lives message; at a
        result, ENTER and a new match."""
        shot = self.wait_for_screen(
            lambda s: self.shows_match(s) or screens.lives_message_shown(s) or
            screens.result_shown(s), "play, a lives message or a result", game=game)
        if screens.lives_message_shown(shot):
            self.hold("Return", 0.2)
            self.wait_for_screen(self.shows_match, "play after the lives message", game=game)
        elif screens.result_shown(shot):
            self.hold("Return", 0.2)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after a result")
            self.to_match(game, "New Game (1 Player)", 0)

    def playing(self, putlog):
        """The latest frame of play when play is going on, else None."""
        recent = [f for f in putlog.frames(time.monotonic() - 0.1) if f.of_play()]
        return recent[-1] if recent and time.monotonic() - recent[-1].t < 0.05 else None

    def press_once(self, putlog, rng):
        """One press: the seconds until the screen showed it, or None."""
        time.sleep(rng.uniform(0.05, 0.2))  # any moment within a frame
        frame = self.playing(putlog)
        if frame is None or frame.paddle_top is None:
            return None, False
        key = "Down" if frame.paddle_top < 200 else "Up"
        pressed_at = time.monotonic()
        self.key_down(key)
        try:
            while time.monotonic() - pressed_at < SHOWN_WITHIN:
                latency = frames.key_to_screen(putlog.frames(pressed_at - 0.2), pressed_at)
                if latency is not None:
                    time.sleep(HELD_AFTER)
                    return latency, True
                time.sleep(0.003)
            return None, True
        finally:
            self.key_up(key)

    def key_latencies(self, scale):
        log = os.path.join(self.work, "keys-%dx.log" % scale)
        game = self.start(scale, log)
        rng = random.Random(scale)
        try:
            self.to_match(game, "New Game (1 Player)", 0)
            putlog = frames.PutLog(log, scale)
            latencies, start = [], time.monotonic()
            tries = 0
            while len(latencies) < PRESSES:
                tries += 1
                if tries > 4 * PRESSES:
                    raise RuntimeError("only %d presses seen in %d tries" % (len(latencies), tries))
                latency, pressed = self.press_once(putlog, rng)
                if latency is not None:
                    latencies.append(latency)
                elif not pressed or self.playing(putlog) is None:
                    self.answer_waits(game)
            pacing = frames.Pacing(putlog.frames(), start)
            return latencies, pacing
        finally:
            game.stop()


def ms(seconds):
    return "%.1f ms" % (1000 * seconds)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                                 "build"))
    if len(sys.argv) > 2:
        sys.exit("usage: frame_pacing.py [BUILD_DIR]")
    paths.use_build(build)

    bench = Bench(build)
    try:
        print("Bolvex frame pacing: build %s; music on; frames read by the put probe" % build)
        for scale, size in SIZES:
            bench.on_desktop(size)
            where = "%dx on %dx%d" % (scale, size[0], size[1])
            pacing, music, probe_us = bench.computer_match(scale)
            print("%s, computer match at Impossible, %.1f s of play: %.1f frames/s | frames "
                  "repeating a step %d of %d (%.1f%%) | jumping two steps or more %d (%.1f%%) | "
                  "most steps in one frame %s | steps per frame %s | %.1f steps/s counted | "
                  "music RMS %.0f%s | probe %.0f us a frame"
                  % (where, pacing.play_seconds, pacing.frames_per_second, len(pacing.repeats),
                     len(pacing.told), 100 * pacing.repeat_share, len(pacing.jumps),
                     100 * pacing.jump_share, pacing.largest_steps,
                     dict(sorted(pacing.histogram.items())), pacing.steps_per_second, music,
                     "" if music > LOUD else " (NO MUSIC)", probe_us))
            sys.stdout.flush()
            latencies, play = bench.key_latencies(scale)
            print("%s, one-player match, %d presses of UP or DOWN: key to screen median %s, "
                  "p90 %s, max %s, min %s | in that play: most steps in one frame %s, %d of %d "
                  "frames repeating a step"
                  % (where, len(latencies), ms(statistics.median(latencies)),
                     ms(percentile(latencies, 0.9)), ms(max(latencies)), ms(min(latencies)),
                     play.largest_steps, len(play.repeats), len(play.told)))
            sys.stdout.flush()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
