"""What the game plays, captured through ALSA's file plugin in real time.

Each effect case gives the run folder only the one sound file under test, so
any sound heard comes from that file; without patches the music is silent.
"""

import os
import time
import unittest
import wave

from harness import audio, paths, runs, screens
from harness.testcase import GameTestCase

LOUD = 200.0   # RMS of a 20 ms window that is clearly sound (full scale is 32768)
QUIET = 16.0   # the mixer writes exact silence when nothing plays
WINDOW = 0.02
GAP = 0.15     # quiet this short inside a sound does not end it
# How long after its event a sound may start in the capture: on a busy
# machine the game or the mixer may run a little late.
LATE = 1.5
# How long the notes playing when the music stops may take to fade.
RELEASE = 1.0


def seconds(frames):
    return frames / audio.AUDIO_RATE


def frames(secs):
    return int(secs * audio.AUDIO_RATE)


def wav_seconds(path):
    """Length of a WAV file."""
    with wave.open(path, "rb") as w:
        return w.getnframes() / w.getframerate()


class Audio(GameTestCase):

    def wait_for_audio(self, game, frame, timeout=10.0):
        """Waits until the capture holds frame (it grows in real time)."""
        deadline = time.monotonic() + timeout
        while game.audio_frames() < frame:
            if not game.running():
                self.fail("the game ended (code %s) before %.2f s of audio; stderr:\n%s"
                          % (game.proc.returncode, seconds(frame), game.stderr_text()[-2000:]))
            if time.monotonic() > deadline:
                self.fail("only %.2f s of audio after waiting %.0f s for %.2f s (is sound "
                          "set up?)" % (seconds(game.audio_frames()), timeout, seconds(frame)))
            time.sleep(0.02)

    def loudest(self, game, start, end):
        """The loudest 20 ms of the capture between two frames."""
        samples = audio.read_audio(game.folder.audio_file, start, end)
        return max((r for _, r in audio.rms_windows(samples, WINDOW)), default=0.0)

    def assert_quiet(self, game, start, end, what):
        level = self.loudest(game, start, end)
        self.assertLess(level, QUIET, "%s: sound (RMS %.0f) between %.2f s and %.2f s"
                        % (what, level, seconds(start), seconds(end)))

    def assert_sound(self, game, start, end, what):
        level = self.loudest(game, start, end)
        self.assertGreater(level, LOUD, "%s: no sound (loudest RMS %.0f) between %.2f s and "
                           "%.2f s" % (what, level, seconds(start), seconds(end)))

    def assert_heard_once(self, game, start, end, length, what):
        """One sound between two frames, no longer than its file; returns where it starts."""
        samples = audio.read_audio(game.folder.audio_file, start, end)
        found = [(start + a, start + b)
                 for a, b in audio.sounds_in(samples, QUIET, LOUD, WINDOW, GAP)]
        self.assertEqual(len(found), 1, "%s: %d sounds between %.2f s and %.2f s, at %s"
                         % (what, len(found), seconds(start), seconds(end),
                            ["%.2f-%.2f s" % (seconds(a), seconds(b)) for a, b in found]))
        a, b = found[0]
        self.assertLessEqual(b - a, frames(length + GAP), "%s: %.2f s of sound from a %.2f s file"
                             % (what, seconds(b - a), length))
        return a

    def test_music_plays_from_start_up(self):
        patches = runs.patches_file(paths.assets_dir())
        self.assertTrue(os.path.exists(patches),
                        "no patch set at %s (tools/make_patch_set.sh makes one)" % patches)
        game = self.start_game(hard_timeout=40, audio="capture", music=True)
        self.wait_for_welcome(game)
        self.wait_for_audio(game, frames(3.0), timeout=15)
        problems = self.welcome_problems(self.shot())
        self.check_screen(not problems, "the welcome screen should still be waiting: %s" % problems)
        self.assert_sound(game, 0, frames(1.0), "music in the first second")
        level = audio.rms(audio.read_audio(game.folder.audio_file, 0, frames(3.0)))
        self.assertGreater(level, LOUD, "music over the first 3 s: RMS %.0f" % level)

    def test_m_stops_the_music_and_brings_it_back_but_not_the_effects(self):
        game = self.start_game(hard_timeout=60, audio="capture", music=True,
                               sounds=("hammeronce.wav",))
        click = wav_seconds(os.path.join(paths.assets_dir(), paths.asset("hammeronce.wav")))
        self.wait_for_welcome(game)
        self.wait_for_audio(game, frames(2.0), timeout=15)
        self.assert_sound(game, frames(1.0), frames(2.0), "music before M")

        self.tap("m")
        off = game.audio_frames()
        # The notes sounding when it stops fade out first.
        silent_from = off + frames(RELEASE)
        self.wait_for_audio(game, silent_from + frames(2.0))
        self.assert_quiet(game, silent_from, silent_from + frames(2.0), "music after M")

        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        before = game.audio_frames()
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game)
        after = game.audio_frames() + frames(click + LATE)
        self.wait_for_audio(game, after)
        self.assert_heard_once(game, before, after, click, "the click of DOWN with the music off")

        self.tap("m")
        on = game.audio_frames()
        self.wait_for_audio(game, on + frames(LATE + 2.0))
        self.assert_sound(game, on + frames(LATE), on + frames(LATE + 2.0), "music after M again")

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
                game = self.start_game(hard_timeout=40, audio="capture", music=True, sounds=(),
                                       args=("--verbose",) + args, env={"XDG_CONFIG_HOME": home})
                try:
                    self.wait_for_welcome(game)
                    self.wait_for_audio(game, frames(2.0), timeout=15)
                    self.assert_quiet(game, 0, frames(2.0), "%s, before M" % how)
                    self.tap("m")
                    on = game.audio_frames()
                    self.wait_for_audio(game, on + frames(LATE + 2.0))
                    self.assert_sound(game, on + frames(LATE), on + frames(LATE + 2.0),
                                      "%s, music after M" % how)
                    self.assertEqual(game.stderr_text().count("music on"), 1, game.stderr_text())
                finally:
                    game.stop()

    def test_menu_click(self):
        game = self.start_game(hard_timeout=40, audio="capture", sounds=("hammeronce.wav",))
        length = wav_seconds(os.path.join(paths.assets_dir(), paths.asset("hammeronce.wav")))
        self.to_main_menu(game)
        before = game.audio_frames()
        self.assert_quiet(game, 0, before, "without patches, before any menu key")
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game)
        after = game.audio_frames() + frames(length + LATE)
        self.wait_for_audio(game, after)
        # Nothing else sounds without patches: what follows the key is its click.
        self.assert_heard_once(game, before, after, length, "the click of DOWN")

    def test_match_sounds(self):
        # (the one effect file the game gets, heard at the match start, at the first miss)
        cases = [("launchball.wav", True, False), ("missball.wav", False, True)]
        for name, at_start, at_miss in cases:
            with self.subTest(sound=name):
                game = self.start_game(hard_timeout=60, audio="capture", sounds=(name,))
                try:
                    self.check_match_sounds(game, name, at_start, at_miss)
                finally:
                    game.stop()  # the next run needs the display to itself

    def check_match_sounds(self, game, name, at_start, at_miss):
        length = wav_seconds(os.path.join(paths.assets_dir(), paths.asset(name)))
        self.to_main_menu(game)
        self.move_highlight(game, screens.MAIN_MENU, True, 1)
        start = game.audio_frames()
        self.tap("Return")
        self.wait_for_screen(screens.lives_message_shown, "the first miss", timeout=40, game=game)
        miss = game.audio_frames()
        self.wait_for_audio(game, miss + frames(length + LATE))

        self.assert_quiet(game, 0, start, "before the match")
        # The one file this run has is heard once, at its event. The serve
        # takes seconds to reach a side, so the two events are far apart.
        self.assertGreater(miss - start, frames(2 * LATE), "the first miss came too soon")
        heard = self.assert_heard_once(game, start, miss + frames(length + LATE), length, name)
        if at_start:
            self.assertLess(heard - start, frames(LATE), "%s: heard %.2f s after the match "
                            "started" % (name, seconds(heard - start)))
        if at_miss:
            self.assertGreater(heard - start, frames(LATE), "%s: heard at the match start" % name)
            self.assertLess(heard, miss + frames(LATE), "%s: heard %.2f s after the miss was "
                            "seen" % (name, seconds(heard - miss)))


if __name__ == "__main__":
    unittest.main()
