"""Every frame of a match shows the ball one step or more on from the frame
before: none shows it where the last one did, music playing (the music's timer
wakes Allegro's timer thread between the 60 Hz ticks). The pictures are read as
the game puts them on the X server, by the put probe loaded into the game
(harness/frames.py), at 640x480 and at twice the size on a 1920x1080 desktop."""

import os
import time
import unittest

from harness import audio, frames, paths, pictures, screens
from harness.display import DisplayWatcher
from harness.testcase import GameTestCase
from harness.xserver import XServer

PLAY_SECONDS = 5.0
# At 60 frames a second, 5 s of play hold some 300 frames; rebounds and a
# slow ball leave some untold.
FEWEST_TOLD = 150
LOUD = 200.0  # RMS of music playing (full scale 32768), as the sound tests hear it


class FramePacing(DisplayWatcher, GameTestCase):

    def start_match(self, scale, log):
        game = self.start_game(hard_timeout=90, args=["--verbose", "--scale", str(scale)],
                               env=frames.probe_env(log, scale), audio="capture", music=True)
        self.wait_for_display(game, "X11 window", 1)
        self.follow_window(game, scale)
        self.to_main_menu(game)
        GameTestCase.start_match(self, game, screens.MAIN_MENU.index("New Game (0 Players)"),
                                 difficulty=len(screens.DIFFICULTY_MENU) - 1)
        self.wait_for_screen(lambda s: screens.match_frame_problems(s, self.table) == [],
                             "a match frame", game=game,
                             explain=lambda s: screens.match_frame_problems(s, self.table))
        return game

    def play(self, game, log, scale):
        """The pacing of PLAY_SECONDS of play, from the probe's log."""
        start = time.monotonic()
        audio_from = game.audio_frames()
        deadline = start + PLAY_SECONDS + 20
        while True:
            pacing = frames.Pacing(frames.read_frames(log, scale), start)
            if pacing.play_seconds >= PLAY_SECONDS:
                break
            if not game.running() or time.monotonic() > deadline:
                self.fail_on_screen("only %.1f s of play logged in %.0f s (game running: %s); "
                                    "stderr:\n%s" % (pacing.play_seconds, time.monotonic() - start,
                                                     game.running(), game.stderr_text()[-1500:]))
            time.sleep(0.2)
        level = audio.rms(audio.read_audio(game.folder.audio_file, audio_from,
                                           game.audio_frames()))
        self.assertGreater(level, LOUD, "no music while the frames were logged (RMS %.0f)"
                           % level)
        print("\n%dx: %s" % (scale, pacing.summary()))
        return pacing

    def check_no_repeated_step(self, scale):
        self.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        log = os.path.join(self.work, "puts-%dx-%d.log" % (scale, os.getpid()))
        game = self.start_match(scale, log)
        pacing = self.play(game, log, scale)
        self.assertGreaterEqual(len(pacing.told), FEWEST_TOLD,
                                "too few frames whose steps could be told: %s" % pacing.summary())
        # The steps the frames carried add up to the game's 60 a second: the
        # count of steps per frame is right.
        self.assertAlmostEqual(pacing.steps_per_second, frames.STEPS_PER_SECOND, delta=6,
                               msg="steps counted in the frames: %s" % pacing.summary())
        if pacing.repeats:
            self.fail("%d of %d frames at %dx show the ball where the frame before showed it "
                      "(e.g. %s); %s" % (len(pacing.repeats), len(pacing.told), scale,
                                         pacing.examples(pacing.repeats), pacing.summary()))

    def test_no_frame_repeats_a_step_at_640x480(self):
        self.check_no_repeated_step(1)

    def test_no_frame_repeats_a_step_at_twice_the_size(self):
        desktop = XServer(size=(1920, 1080))
        self.display = desktop.start()
        self.addCleanup(desktop.stop)
        self.check_no_repeated_step(2)


if __name__ == "__main__":
    unittest.main()
