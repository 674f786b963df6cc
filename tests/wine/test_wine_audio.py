"""What the Windows package plays under Wine, recorded from a private
PulseAudio null sink in real time.

Each effect case keeps in the scratch folder only the one sound file under
test, so whatever is heard comes from it; Wine has no MIDI device, so without
an allegro.cfg naming a patch set the music is silent. The music case adds
that allegro.cfg, as a player without a MIDI synthesizer could.
"""

import os
import sys
import tempfile
import time
import unittest
import wave

from harness import audio, navigate, paths, screens
import wine_harness as wh

LOUD = 200.0   # RMS of a 20 ms window that is clearly sound (full scale is 32768)
QUIET = 30.0
WINDOW = 0.02
# How late an effect may start after its key: Wine's and the sound server's
# buffers, and a busy machine.
LATE = 1.5


def frames(seconds):
    return int(seconds * wh.CAPTURE_RATE)


def wav_seconds(name):
    with wave.open(os.path.join(paths.assets_dir(), paths.asset(name))) as w:
        return w.getnframes() / w.getframerate()


class Audio(wh.WineTestCase):

    def setUp(self):
        super().setUp()
        self.capture = wh.SoundCapture(tempfile.mkdtemp(prefix="sound-", dir=self.work))
        self.addCleanup(self.capture.stop)
        self.capture.start()

    def start_with_sound(self, **run_options):
        return self.start_wine_game(hard_timeout=60, env=self.capture.env(), **run_options)

    def wait_for_audio(self, game, frame, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.capture.frames() < frame:
            self.assertTrue(game.running(), "the game ended; stderr:\n%s" % game.stderr_text())
            self.assertLess(time.monotonic(), deadline, "the recording stopped growing")
            time.sleep(0.02)

    def loudest(self, start, end):
        windows = audio.rms_windows(self.capture.samples(start, end), WINDOW, rate=wh.CAPTURE_RATE)
        return max((level for _, level in windows), default=0.0)

    def assert_quiet(self, start, end, what):
        level = self.loudest(start, end)
        print("%s: loudest RMS %.0f" % (what, level), file=sys.stderr)
        self.assertLess(level, QUIET, "%s: sound (RMS %.0f)" % (what, level))

    def assert_heard_once(self, start, end, name, what):
        """The one sound file this run has, heard once between two frames."""
        found = audio.sounds_in(self.capture.samples(start, end), QUIET, LOUD, WINDOW,
                                rate=wh.CAPTURE_RATE)
        print("%s: sounds at %s" % (what, found), file=sys.stderr)
        self.assertEqual(len(found), 1, "%s: %d sounds between frames %d and %d, at %s"
                         % (what, len(found), start, end, found))
        # Not much longer than the file (a busy sound server may stretch it a
        # little): not played twice.
        a, b = found[0]
        self.assertLessEqual(b - a, frames(wav_seconds(name) + 0.3),
                             "%s: %.2f s, longer than %s" % (what, (b - a) / wh.CAPTURE_RATE, name))

    def only_sound(self, name):
        return [paths.asset(other) for other in paths.sound_files() if other != name]

    def test_music_plays_from_start_up(self):
        patches = os.path.join(paths.assets_dir(), "pats", "default.cfg")
        self.assertTrue(os.path.exists(patches), "no patch set at %s" % patches)
        game = self.start_with_sound(
            allegro_cfg="[sound]\nmidi_card = DIGI\npatches = %s\n" % patches)
        self.wait_for_welcome(game)
        welcome = self.capture.frames()
        self.wait_for_audio(game, welcome + frames(3.0), timeout=15)
        self.check_screen(not self.welcome_problems(self.shot()),
                          "the welcome screen should still be waiting")
        level = audio.rms(self.capture.samples(welcome, welcome + frames(3.0)))
        print("music over 3 s at the welcome screen: RMS %.0f" % level, file=sys.stderr)
        self.assertGreater(level, LOUD, "music over 3 s at the welcome screen: RMS %.0f" % level)

    def test_menu_click(self):
        game = self.start_with_sound(leave_out=self.only_sound("hammeronce.wav"))
        self.to_main_menu(game)
        before = self.capture.frames()
        self.assert_quiet(0, before, "before any menu key")
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game)
        after = self.capture.frames() + frames(wav_seconds("hammeronce.wav") + LATE)
        self.wait_for_audio(game, after)
        # Nothing else sounds here: what follows the key is its click.
        self.assert_heard_once(before, after, "hammeronce.wav", "the click of DOWN")

    def test_launch_sound(self):
        game = self.start_with_sound(leave_out=self.only_sound("launchball.wav"))
        self.to_main_menu(game)
        self.choose(game, screens.MAIN_MENU, True, 2)  # New Game (0 Players)
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 0, game)
        before = self.capture.frames()
        self.tap("Return")
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.MATCH,
                             "the match", timeout=15, game=game)
        after = self.capture.frames() + frames(wav_seconds("launchball.wav") + LATE)
        self.wait_for_audio(game, after)
        self.hold("Escape", 0.3)  # the match itself is not what is heard here
        self.assert_quiet(0, before, "the menus, without their click")
        # The serve takes seconds to reach a wall or a side, and their sounds are left out.
        self.assert_heard_once(before, after, "launchball.wav", "the launch of the ball")


if __name__ == "__main__":
    unittest.main()
