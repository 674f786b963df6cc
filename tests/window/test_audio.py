"""What the game plays, captured through ALSA's file plugin in real time.

Each effect case gives the run folder only the one sound file under test, so
any sound heard comes from that file; without patches the music is silent.
"""

import os
import unittest

from harness import audio, paths, runs, screens
from harness.audio import AlsaFileRecording, Listening, wav_seconds
from harness.testcase import GameTestCase


def seconds(frames):
    return frames / audio.AUDIO_RATE


def frames(secs):
    return int(secs * audio.AUDIO_RATE)


def sound_file_seconds(name):
    return wav_seconds(os.path.join(paths.assets_dir(), paths.asset(name)))


class Audio(Listening, GameTestCase):

    def start_recorded(self, **options):
        game = self.start_game(audio="capture", **options)
        return game, AlsaFileRecording(game)

    def test_music_plays_from_start_up(self):
        patches = runs.patches_file(paths.assets_dir())
        self.assertTrue(os.path.exists(patches),
                        "no patch set at %s (tools/make_patch_set.sh makes one)" % patches)
        game, heard = self.start_recorded(hard_timeout=40, music=True)
        self.wait_for_welcome(game)
        self.wait_for_audio(game, heard, frames(3.0), timeout=15)
        problems = self.welcome_problems(self.shot())
        self.check_screen(not problems, "the welcome screen should still be waiting: %s" % problems)
        self.assert_sound(heard, 0, frames(1.0), "music in the first second")
        level = audio.rms(heard.samples(0, frames(3.0)))
        self.assertGreater(level, self.LOUD, "music over the first 3 s: RMS %.0f" % level)

    def test_m_stops_the_music_and_brings_it_back_but_not_the_effects(self):
        game, heard = self.start_recorded(hard_timeout=60, music=True, sounds=("hammeronce.wav",))
        click = sound_file_seconds("hammeronce.wav")
        self.wait_for_welcome(game)
        self.wait_for_audio(game, heard, frames(2.0), timeout=15)
        self.assert_sound(heard, frames(1.0), frames(2.0), "music before M")

        self.tap("m")
        off = heard.frames()
        # The notes sounding when it stops fade out first.
        silent_from = off + frames(self.RELEASE)
        self.wait_for_audio(game, heard, silent_from + frames(2.0))
        self.assert_quiet(heard, silent_from, silent_from + frames(2.0), "music after M")

        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        before = heard.frames()
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game)
        after = heard.frames() + frames(click + self.LATE)
        self.wait_for_audio(game, heard, after)
        self.assert_heard_once(heard, before, after, click, "the click of DOWN with the music off")

        self.tap("m")
        on = heard.frames()
        self.wait_for_audio(game, heard, on + frames(self.LATE + 2.0))
        self.assert_sound(heard, on + frames(self.LATE), on + frames(self.LATE + 2.0),
                          "music after M again")

    def test_music_off_at_start_plays_after_m(self):
        # (how the music starts off: the remembered setting, or the option for one run)
        cases = [("the settings file", (), b"music = off\n"), ("--no-music", ("--no-music",), None)]
        for how, args, remembered in cases:
            with self.subTest(how=how):
                home = os.path.join(self.work, "home-" + args[0][2:] if args else "home-file")
                os.makedirs(os.path.join(home, "bolvex"), exist_ok=True)
                if remembered:
                    with open(os.path.join(home, "bolvex", "settings.cfg"), "wb") as f:
                        f.write(remembered)
                game, heard = self.start_recorded(hard_timeout=40, music=True, sounds=(),
                                                  args=("--verbose",) + args,
                                                  env={"XDG_CONFIG_HOME": home})
                try:
                    self.wait_for_welcome(game)
                    self.wait_for_audio(game, heard, frames(2.0), timeout=15)
                    self.assert_quiet(heard, 0, frames(2.0), "%s, before M" % how)
                    self.tap("m")
                    on = heard.frames()
                    self.wait_for_audio(game, heard, on + frames(self.LATE + 2.0))
                    self.assert_sound(heard, on + frames(self.LATE), on + frames(self.LATE + 2.0),
                                      "%s, music after M" % how)
                    self.assertEqual(game.stderr_text().count("music on"), 1, game.stderr_text())
                finally:
                    game.stop()

    def test_menu_click(self):
        game, heard = self.start_recorded(hard_timeout=40, sounds=("hammeronce.wav",))
        length = sound_file_seconds("hammeronce.wav")
        self.to_main_menu(game)
        before = heard.frames()
        self.assert_quiet(heard, 0, before, "without patches, before any menu key")
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game)
        after = heard.frames() + frames(length + self.LATE)
        self.wait_for_audio(game, heard, after)
        # Nothing else sounds without patches: what follows the key is its click.
        self.assert_heard_once(heard, before, after, length, "the click of DOWN")

    def test_match_sounds(self):
        # (the one effect file the game gets, heard at the match start, at the first miss)
        cases = [("launchball.wav", True, False), ("missball.wav", False, True)]
        for name, at_start, at_miss in cases:
            with self.subTest(sound=name):
                game, heard = self.start_recorded(hard_timeout=60, sounds=(name,))
                try:
                    self.check_match_sounds(game, heard, name, at_start, at_miss)
                finally:
                    game.stop()  # the next run needs the display to itself

    def check_match_sounds(self, game, heard, name, at_start, at_miss):
        length = sound_file_seconds(name)
        late = frames(self.LATE)
        self.to_main_menu(game)
        self.move_highlight(game, screens.MAIN_MENU, True, 1)
        start = heard.frames()
        self.tap("Return")
        self.wait_for_screen(screens.lives_message_shown, "the first miss", timeout=40, game=game)
        miss = heard.frames()
        self.wait_for_audio(game, heard, miss + frames(length) + late)

        self.assert_quiet(heard, 0, start, "before the match")
        # The one file this run has is heard once, at its event. The serve
        # takes seconds to reach a side, so the two events are far apart.
        self.assertGreater(miss - start, 2 * late, "the first miss came too soon")
        at = self.assert_heard_once(heard, start, miss + frames(length) + late, length, name)
        if at_start:
            self.assertLess(at - start, late, "%s: heard %.2f s after the match started"
                            % (name, seconds(at - start)))
        if at_miss:
            self.assertGreater(at - start, late, "%s: heard at the match start" % name)
            self.assertLess(at, miss + late, "%s: heard %.2f s after the miss was seen"
                            % (name, seconds(at - miss)))


if __name__ == "__main__":
    unittest.main()
