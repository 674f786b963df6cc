"""The Windows package under Wine on a 1920x1080 desktop: a window twice the
picture's size, F11 to a real fullscreen (not the fallback) with the picture
centred, and the settings file in the Wine prefix's AppData."""

import glob
import os
import unittest

from harness.display import DisplayWatcher
import wine_harness as wh


def saved_settings(pattern):
    """What the settings file the pattern finds holds; empty while there is none."""
    found = glob.glob(pattern)
    if len(found) != 1:
        return ""
    with open(found[0]) as f:
        return f.read()


class WineDisplay(DisplayWatcher, wh.WineTestCase):

    screen_size = (1920, 1080)

    def test_scaled_window_fullscreen_and_settings(self):
        game = self.start_wine_game(hard_timeout=90, args=["--verbose"])
        self.wait_for_display(game, "DirectDraw window", 1, timeout=30)
        self.assertIn("DirectDraw window, 1280x960", game.stderr_text())
        # F11 at once, as the window appears: Wine can activate the window
        # before Allegro lets the keyboard go for the new mode, and a game
        # that did not take it back would hear no more keys.
        self.tap("F11")
        shown = self.wait_for_display(game, "DirectDraw accel", 1, timeout=20)
        self.assertIn("1920x1080", shown)
        self.assertIn("at 320,60 (scale 2)", shown)
        self.assertNotIn("could not be set", game.stderr_text())
        self.follow_fullscreen(2)
        shot = self.wait_for_welcome(game)
        self.assertIsNone(shot.uneven_blocks)

        self.tap("m")
        self.wait_for_screen(lambda _shot: "bolvex: music off" in game.stderr_text(),
                             "the music turned off", game=game)
        pattern = os.path.join(game.folder.prefix, "drive_c", "users", "*", "AppData", "Roaming",
                               "Bolvex", "settings.cfg")
        self.wait_for_screen(lambda _shot: "music = off" in saved_settings(pattern),
                             "the music's setting in AppData", game=game)
        self.assertIn("display = fullscreen", saved_settings(pattern))
        self.assertEqual(glob.glob(os.path.join(game.folder.path, "*.cfg")), [],
                         "nothing written beside the game")


if __name__ == "__main__":
    unittest.main()
