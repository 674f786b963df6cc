"""The Windows package under Wine on a 1920x1080 desktop: a window twice the
picture's size, F11 to fullscreen (a borderless window over the desktop) with
the picture centred on black and back, again and again, with and without a
window manager; in a match, a switch pauses nothing and another window taking
the focus pauses, under a window manager; Exit under one ends the process at
once; and the settings file in the Wine prefix's AppData."""

import glob
import os
import sys
import time
import unittest

from harness import paths, pictures, runs, screens, xserver
from harness.display import DisplayWatcher, border_problems, centred_box
import wine_harness as wh

FULLSCREEN = "DirectDraw borderless window"
WINDOW = "DirectDraw window"
SCALE = 2
# Round trips from the window to fullscreen and back; the soak sets more.
ROUND_TRIPS = int(os.environ.get("BOLVEX_WINE_ROUND_TRIPS", "3"))
# From Exit chosen to the process gone: a generous bound, which a hang at
# shutdown (a minute or more, once) overruns; the benchmark measures the time.
EXIT_WITHIN = 10.0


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
        self.wait_for_display(game, WINDOW, 1, timeout=30)
        self.assertIn("DirectDraw window, 1280x960", game.stderr_text())
        # F11 at once, as the window appears: Wine can activate the window
        # before Allegro lets the keyboard go for the new mode, and a game
        # that did not take it back would hear no more keys.
        self.tap("F11")
        shown = self.wait_for_display(game, FULLSCREEN, 1, timeout=20)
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


    def round_trips(self, managed):
        game = self.start_wine_game(hard_timeout=40 + 25 * ROUND_TRIPS, args=["--verbose"],
                                    managed=managed)
        self.wait_for_display(game, WINDOW, 1, timeout=30)
        self.follow_window(game, SCALE)
        self.wait_for_welcome(game)
        self.tap("space")
        menu, last = screens.MAIN_MENU, len(screens.MAIN_MENU) - 1
        selected = 0
        self.wait_for_menu(menu, True, selected, game)
        for trip in range(1, ROUND_TRIPS + 1):
            for kind in (FULLSCREEN, WINDOW):
                with self.subTest(trip=trip, to=kind):
                    self.tap("F11")
                    self.wait_for_display(game, kind, trip + (kind == WINDOW), timeout=20)
                    if kind == FULLSCREEN:
                        self.follow_fullscreen(SCALE)
                    else:
                        self.follow_window(game, SCALE)
                    self.wait_for_menu(menu, True, selected, game, "the menu %s, trip %d"
                                       % ("fullscreen" if kind == FULLSCREEN else "in the window",
                                          trip))
                    if kind == FULLSCREEN:
                        self.assertEqual(border_problems(xserver.screenshot(self.display),
                                                         centred_box(self.display, SCALE)), [],
                                         "around the fullscreen picture, trip %d" % trip)
                    # The game still hears the keys.
                    self.tap("Down")
                    selected = 0 if selected == last else selected + 1
                    self.wait_for_menu(menu, True, selected, game, "DOWN answered, trip %d"
                                       % trip)
        self.assertNotIn("could not be set", game.stderr_text())

    def test_fullscreen_and_back_again_and_again(self):
        self.round_trips(managed=False)

    def test_fullscreen_and_back_under_a_window_manager(self):
        manager = xserver.WindowManager(self.display).start()
        self.addCleanup(manager.stop)
        self.round_trips(managed=True)

    def test_under_a_window_manager_a_switch_pauses_no_match_but_a_lost_focus_does(self):
        manager = xserver.WindowManager(self.display).start()
        self.addCleanup(manager.stop)
        table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        game = self.start_wine_game(hard_timeout=90, args=["--verbose"], managed=True)
        self.wait_for_display(game, WINDOW, 1, timeout=30)
        self.follow_window(game, SCALE)
        self.to_main_menu(game)
        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=3)
        for kind, count in ((FULLSCREEN, 1), (WINDOW, 2)):
            self.tap("F11")
            self.wait_for_display(game, kind, count, timeout=20)
            if kind == FULLSCREEN:
                self.follow_fullscreen(SCALE)
            else:
                self.follow_window(game, SCALE)
        # Play goes on after the switches: the ball seen in two places.
        places = set()

        def moved(shot):
            if not screens.match_frame_problems(shot, table):
                places.add(table.ball_box(shot))
            return len(places) >= 2
        self.wait_for_screen(moved, "the ball moving after the switches", game=game)
        self.assertNotIn("match paused", game.stderr_text(), "a switch of display paused it")
        other = xserver.OtherClient(self.display)
        self.addCleanup(other.close)
        other.take_focus(self.display)
        self.wait_for_screen(lambda _shot: "match paused" in game.stderr_text(),
                             "the pause once the focus went", game=game)

    def test_exit_under_a_window_manager_ends_the_process(self):
        manager = xserver.WindowManager(self.display).start()
        self.addCleanup(manager.stop)
        for kind in (WINDOW, FULLSCREEN):
            with self.subTest(exit_from=kind):
                game = self.start_wine_game(hard_timeout=90, args=["--verbose"], managed=True)
                self.wait_for_display(game, WINDOW, 1, timeout=30)
                self.follow_window(game, SCALE)
                if kind == FULLSCREEN:
                    self.tap("F11")
                    self.wait_for_display(game, FULLSCREEN, 1, timeout=20)
                    self.follow_fullscreen(SCALE)
                self.to_main_menu(game)
                self.exit_from_main_menu(game)
                chosen = time.monotonic()
                try:
                    code = game.wait_exit(EXIT_WITHIN)
                except runs.GameTimeout:
                    self.fail("the process still ran %.0f s after Exit (%s); stderr:\n%s"
                              % (EXIT_WITHIN, kind, game.stderr_text()[-1500:]))
                self.assertEqual(code, 0, game.stderr_text())
                print("Exit to the process's end under a window manager, from %s: %.2f s"
                      % ("the window" if kind == WINDOW else "fullscreen",
                         time.monotonic() - chosen), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
