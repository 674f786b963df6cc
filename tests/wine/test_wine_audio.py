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
import unittest

from harness import audio, navigate, paths, screens
from harness.audio import Listening, SoundServer, wav_seconds
import wine_harness as wh


def file_seconds(name):
    return wav_seconds(os.path.join(paths.assets_dir(), paths.asset(name)))


class Audio(Listening, wh.WineTestCase):

    # A busy sound server may stretch a sound a little.
    STRETCH = 0.3

    def setUp(self):
        super().setUp()
        self.heard = SoundServer(tempfile.mkdtemp(prefix="sound-", dir=self.work))
        self.addCleanup(self.heard.stop)
        self.heard.start()

    def frames(self, seconds):
        return self.frames_of(self.heard, seconds)

    def start_with_sound(self, **run_options):
        return self.start_wine_game(hard_timeout=60, env=self.heard.env(), **run_options)

    def heard_once(self, start, end, name, what):
        """The one sound file this run has, heard once between two frames:
        not played twice."""
        self.assert_heard_once(self.heard, start, end, file_seconds(name), what,
                               longer_by=self.STRETCH)

    def only_sound(self, name):
        return [paths.asset(other) for other in paths.sound_files() if other != name]

    def test_music_plays_from_start_up(self):
        patches = os.path.join(paths.assets_dir(), "pats", "default.cfg")
        self.assertTrue(os.path.exists(patches), "no patch set at %s" % patches)
        game = self.start_with_sound(
            allegro_cfg="[sound]\nmidi_card = DIGI\npatches = %s\n" % patches)
        self.wait_for_welcome(game)
        welcome = self.heard.frames()
        self.wait_for_audio(game, self.heard, welcome + self.frames(3.0), timeout=15)
        self.check_screen(not self.welcome_problems(self.shot()),
                          "the welcome screen should still be waiting")
        level = audio.rms(self.heard.samples(welcome, welcome + self.frames(3.0)))
        print("music over 3 s at the welcome screen: RMS %.0f" % level, file=sys.stderr)
        self.assertGreater(level, self.LOUD, "music over 3 s at the welcome screen: RMS %.0f"
                           % level)

    def test_menu_click(self):
        game = self.start_with_sound(leave_out=self.only_sound("hammeronce.wav"))
        self.to_main_menu(game)
        before = self.heard.frames()
        self.assert_quiet(self.heard, 0, before, "before any menu key")
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game)
        after = self.heard.frames() + self.frames(file_seconds("hammeronce.wav") + self.LATE)
        self.wait_for_audio(game, self.heard, after)
        # Nothing else sounds here: what follows the key is its click.
        self.heard_once(before, after, "hammeronce.wav", "the click of DOWN")

    def test_launch_sound(self):
        game = self.start_with_sound(leave_out=self.only_sound("launchball.wav"))
        self.to_main_menu(game)
        self.choose(game, screens.MAIN_MENU, True, 2)  # New Game (0 Players)
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 0, game)
        before = self.heard.frames()
        self.tap("Return")
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.MATCH,
                             "the match", timeout=15, game=game)
        after = self.heard.frames() + self.frames(file_seconds("launchball.wav") + self.LATE)
        self.wait_for_audio(game, self.heard, after)
        self.hold("Escape", 0.3)  # the match itself is not what is heard here
        self.assert_quiet(self.heard, 0, before, "the menus, without their click")
        # The serve takes seconds to reach a wall or a side, and their sounds are left out.
        self.heard_once(before, after, "launchball.wav", "the launch of the ball")


if __name__ == "__main__":
    unittest.main()
