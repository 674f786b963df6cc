"""Replays cross between the builds: a match the Linux game saved plays under
Wine to the same steps, inputs and checksums, and one the Windows game saved
plays so on Linux. The two C libraries' rand() differ; the files keep what
it gave."""

import glob
import os
import time
import unittest

from harness import navigate, screens
from harness.pixels import through_16bpp
import wine_harness as wh

MATCH_SECONDS = 4.0


def step_lines(path):
    """The step lines of a step log's one match."""
    with open(path) as f:
        lines = f.read().splitlines()
    headers = [line for line in lines if line.startswith("#")]
    return headers, [line for line in lines if not line.startswith("#")]


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class Replays(wh.WineTestCase):

    def play_computer_match(self, game, start_key):
        """From the welcome picture: a match of the two computer paddles at
        Impossible for a few seconds, ESC, and Exit."""
        self.wait_for_welcome(game)
        self.tap(start_key)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=3)
        self.wait_for_screen(lambda s: s.count(through_16bpp(screens.LIVES_GREEN)) > 0,
                             "the match's frames", timeout=20, game=game)
        time.sleep(MATCH_SECONDS)
        self.hold("Escape", 0.3)
        _, selected, passed = navigate.back_to_main_menu(self, game, timeout=20)
        self.assertEqual(selected, 0, "the main menu after ESC (screens: %s)" % passed)
        self.assertEqual(navigate.exit_from_main_menu(self, game, selected, timeout=15), 0,
                         game.stderr_text())

    def assert_same_steps(self, played_log, watched_log):
        played_headers, played = step_lines(played_log)
        watched_headers, watched = step_lines(watched_log)
        self.assertEqual((len(played_headers), len(watched_headers)), (1, 1))
        self.assertGreater(len(played), 60, "hardly a match")
        self.assertEqual(watched, played)

    def test_a_linux_replay_plays_the_same_under_wine(self):
        played_log = os.path.join(self.work, "linux_played.log")
        linux = self.start_game(hard_timeout=60, args=("--step-log", played_log))
        self.play_computer_match(linux, "space")
        replays = glob.glob(os.path.join(linux.settings_home, "bolvex", "replays", "*.bvr"))
        self.assertEqual(len(replays), 1, replays)

        watched_log = os.path.join(self.work, "wine_watched.log")
        wine = self.start_wine_game(hard_timeout=90, args=(
            "--replay", windows_path(replays[0]), "--step-log", windows_path(watched_log)))
        self.wait_for_welcome(wine, timeout=self.start_timeout)
        self.tap("x")
        # Where its match was left, the replay ends the game by itself.
        self.assertEqual(wine.wait_exit(60), 0, wine.stderr_text())
        self.assert_same_steps(played_log, watched_log)

    def test_a_windows_replay_plays_the_same_on_linux(self):
        played_log = os.path.join(self.work, "wine_played.log")
        wine = self.start_wine_game(hard_timeout=90,
                                    args=("--step-log", windows_path(played_log)))
        self.play_computer_match(wine, "x")
        replays = glob.glob(os.path.join(wine.folder.prefix, "drive_c", "users", "*", "AppData",
                                         "Roaming", "Bolvex", "replays", "*.bvr"))
        self.assertEqual(len(replays), 1, replays)

        watched_log = os.path.join(self.work, "linux_watched.log")
        linux = self.start_game(hard_timeout=60,
                                args=("--replay", replays[0], "--step-log", watched_log))
        self.wait_for_welcome(linux)
        self.tap("space")
        self.assertEqual(linux.wait_exit(30), 0, linux.stderr_text())
        self.assert_same_steps(played_log, watched_log)


if __name__ == "__main__":
    unittest.main()
