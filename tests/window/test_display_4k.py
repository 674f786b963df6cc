"""The game on a 3840x2160 desktop: a window four times the picture's size,
every 4x4 block of one colour and the picture the same as at 640x480, and
fullscreen with the picture at four times, centred on black."""

import os
import unittest

from PIL import ImageChops

from harness import paths, pictures, screens
from harness.display import DisplayWatcher, centred_box
from harness.pixels import DEFAULT_TOL
from harness.testcase import GameTestCase
from harness.xserver import screenshot

SCALE = 4


class Display4K(DisplayWatcher, GameTestCase):

    screen_size = (3840, 2160)

    def test_four_times_in_a_window_and_fullscreen(self):
        welcome = pictures.screen_image(pictures.read_bmp(
            os.path.join(paths.assets_dir(), paths.asset("welcome.bmp"))))
        game = self.start_in_window(SCALE)
        self.assertIn("X11 window, 2560x1920", game.stderr_text())
        shot = self.wait_for_welcome(game)
        self.assertIsNone(shot.uneven_blocks)
        worst = max(hi for _lo, hi in ImageChops.difference(shot.image, welcome).getextrema())
        self.assertLessEqual(worst, DEFAULT_TOL, "the welcome picture at four times")

        self.tap("F11")
        self.wait_for_display(game, "X11 fullscreen", 1)
        self.follow_fullscreen(SCALE)
        shot = self.wait_for_welcome(game)
        self.assertIsNone(shot.uneven_blocks)
        # The black around the picture, a strip at a time: the whole screen is 33 MB.
        x0, y0, x1, y1 = centred_box(self.display, SCALE)
        self.assertEqual((x0, y0), (640, 120))
        for strip in ((0, 0, 3840, y0), (0, y0, x0, y1), (x1, y0, 3840, y1), (0, y1, 3840, 2160)):
            colours = screenshot(self.display, strip).image.getcolors(1)
            self.assertEqual(colours and colours[0][1], (0, 0, 0), "beside the picture %s" % (strip,))

        self.tap("space")
        shot = self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.assertIsNone(shot.uneven_blocks, "the main menu's blocks")


if __name__ == "__main__":
    unittest.main()
