"""A short sitting with the Windows package under Wine: keys in the menus, the
help screen and back, a computer-against-computer match in which the ball
moves, ESC, and Exit."""

import os
import time
import unittest

from harness import navigate, paths, pictures, screens
import wine_harness as wh

MATCH_SECONDS = 10.0  # at most: under Wine a match takes most of both cores
BALL_POSITIONS = 4    # distinct ball places seen before the match counts as moving


class Session(wh.WineTestCase):

    def test_session(self):
        table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        game = self.start_wine_game(hard_timeout=90)
        self.wait_for_welcome(game)
        self.tap("x")  # any key
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)

        exit_item = len(screens.MAIN_MENU) - 1
        for key, expected in (("Down", 1), ("Up", 0), ("Up", exit_item), ("Down", 0),
                              ("Up", exit_item), ("Up", exit_item - 1)):
            self.tap(key)
            self.wait_for_menu(screens.MAIN_MENU, True, expected, game,
                               "%r highlighted after %s" % (screens.MAIN_MENU[expected], key))

        self.tap("Return")
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.HELP, "the help screen",
                             game=game)
        self.tap("x")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after help")

        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=0)

        balls = self.watch_match(game, table)
        self.assertGreaterEqual(len(balls), BALL_POSITIONS,
                                "the ball was seen at only %s in %.0f s" % (sorted(balls),
                                                                           MATCH_SECONDS))
        self.hold("Escape", 0.3)
        _, selected, passed = navigate.back_to_main_menu(self, game, timeout=20)
        self.assertEqual(selected, 0, "the main menu after ESC (screens: %s)" % passed)
        self.assertEqual(navigate.exit_from_main_menu(self, game, selected, timeout=15), 0,
                         game.stderr_text())

    def watch_match(self, game, table):
        """Ball boxes of the match frames seen, until there are enough."""
        self.wait_for_screen(lambda s: not screens.match_frame_problems(s, table), "a match frame",
                             timeout=15, game=game,
                             explain=lambda s: screens.match_frame_problems(s, table))
        balls = set()
        deadline = time.monotonic() + MATCH_SECONDS
        while time.monotonic() < deadline and len(balls) < BALL_POSITIONS:
            shot = self.shot()
            if not screens.match_frame_problems(shot, table):
                ball = table.ball_box(shot)
                if ball:
                    balls.add(ball)
            time.sleep(0.1)
        return balls


if __name__ == "__main__":
    unittest.main()
