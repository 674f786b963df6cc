"""Replays: every offline match is saved beside the settings file, and
`--replay FILE` plays it back in the window, with the same step log lines as
the match that made it; a damaged file is told in one line and plays
nothing."""

import glob
import os
import time
import unittest

from harness import screens
from harness import navigate as nav
from harness.pixels import through_16bpp
from harness.testcase import GameTestCase


def replays_of(game):
    return sorted(glob.glob(os.path.join(game.settings_home, "bolvex", "replays", "*.bvr")))


def matches_in_log(path):
    """The step lines of each match in a step log, each after its '#' line."""
    matches = []
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("#"):
                matches.append([])
            else:
                matches[-1].append(line)
    return matches


class Replays(GameTestCase):

    def play_until_the_result(self, game):
        """Nobody at the paddles; ENTER answers each lives message."""
        for _ in range(6):
            shot = self.wait_for_screen(
                lambda s: screens.lives_message_shown(s) or screens.result_shown(s),
                "a lives message or the result", timeout=60, game=game)
            if screens.result_shown(shot):
                return
            self.hold("Return", 0.15)
            self.wait_for_screen(lambda s: not screens.lives_message_shown(s),
                                 "play to go on after ENTER", game=game)
        self.fail("more than five lives messages in one match")

    def watch(self, replay, log, hard_timeout=120):
        game = self.start_game(hard_timeout=hard_timeout,
                               args=("--replay", replay, "--step-log", log))
        self.wait_for_welcome(game)
        self.tap("space")
        return game

    def test_a_whole_match_replays_to_its_result_and_enter_ends_the_game(self):
        played_log = os.path.join(self.work, "played.log")
        game = self.start_game(hard_timeout=150, args=("--step-log", played_log))
        self.to_main_menu(game)
        self.choose(game, screens.MAIN_MENU, True, 1)  # two players
        self.play_until_the_result(game)
        self.hold("Return", 0.15)
        nav.back_to_main_menu(self, game)
        self.assertEqual(nav.exit_from_main_menu(self, game, 0), 0, game.stderr_text())
        replays = replays_of(game)
        self.assertEqual(len(replays), 1, replays)

        watched_log = os.path.join(self.work, "watched.log")
        watching = self.watch(replays[0], watched_log, hard_timeout=150)
        # Its lives messages show on their own, then its result screen waits.
        self.wait_for_screen(screens.lives_message_shown, "the replay's first lives message",
                             timeout=60, game=watching)
        self.wait_for_screen(screens.result_shown, "the replay's result screen", timeout=90,
                             game=watching)
        time.sleep(0.3)
        self.check_screen(screens.result_shown(self.shot()), "the result screen went away")
        self.hold("Return", 0.15)
        self.assertEqual(watching.wait_exit(10), 0, watching.stderr_text())

        played, watched = matches_in_log(played_log), matches_in_log(watched_log)
        self.assertEqual(len(played), 1)
        self.assertEqual(len(watched), 1)
        self.assertGreater(len(played[0]), 300)
        self.assertEqual(watched[0], played[0])

    def test_matches_left_with_esc_are_kept_each_and_replay_to_where_they_were_left(self):
        played_log = os.path.join(self.work, "left.log")
        game = self.start_game(hard_timeout=90, args=("--step-log", played_log))
        self.to_main_menu(game)
        for item, difficulty in ((0, 0), (2, 3)):  # one player at Easy, none at Impossible
            self.start_match(game, item, difficulty)
            self.wait_for_screen(lambda s: s.count(through_16bpp(screens.LIVES_GREEN)) > 0,
                                 "the match's frames", game=game)
            time.sleep(1.5)
            self.hold("Escape", 0.25)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after ESC")
        self.assertEqual(nav.exit_from_main_menu(self, game, 0), 0, game.stderr_text())
        replays = replays_of(game)
        self.assertEqual(len(replays), 2, replays)
        self.assertTrue(replays[0].endswith("_one-player.bvr"), replays)
        self.assertTrue(replays[1].endswith("_no-players.bvr"), replays)
        played = matches_in_log(played_log)
        self.assertEqual(len(played), 2)

        for replay, lines in zip(replays, played):
            watched_log = os.path.join(self.work, os.path.basename(replay) + ".log")
            watching = self.watch(replay, watched_log)
            # Where its match was left, the replay ends the game by itself.
            self.assertEqual(watching.wait_exit(30), 0, watching.stderr_text())
            self.assertGreater(len(lines), 30)
            self.assertEqual(matches_in_log(watched_log), [lines])

    def test_p_pauses_a_replay_and_esc_leaves_it(self):
        played_log = os.path.join(self.work, "paused.log")
        game = self.start_game(hard_timeout=60, args=("--step-log", played_log))
        self.to_main_menu(game)
        self.start_match(game, 2, 3)  # the computer against itself, at Impossible
        self.wait_for_screen(lambda s: s.count(through_16bpp(screens.LIVES_GREEN)) > 0,
                             "the match's frames", game=game)
        time.sleep(4)
        self.hold("Escape", 0.25)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after ESC")
        self.assertEqual(nav.exit_from_main_menu(self, game, 0), 0, game.stderr_text())

        watched_log = os.path.join(self.work, "paused_watched.log")
        watching = self.start_game(hard_timeout=60, args=(
            "--replay", replays_of(game)[0], "--step-log", watched_log, "--verbose"))
        self.wait_for_welcome(watching)
        self.tap("space")
        self.wait_for_screen(lambda s: s.count(through_16bpp(screens.LIVES_GREEN)) > 0,
                             "the replay's frames", game=watching)
        self.tap("p")
        deadline = time.monotonic() + 5
        while "match paused" not in watching.stderr_text():
            self.assertLess(time.monotonic(), deadline, watching.stderr_text())
            time.sleep(0.05)
        # Longer than the whole match: paused, the replay does not run out.
        time.sleep(5)
        self.assertTrue(watching.running(), watching.stderr_text())
        self.tap("p")
        while "match goes on" not in watching.stderr_text():
            self.assertLess(time.monotonic(), deadline + 10, watching.stderr_text())
            time.sleep(0.05)
        self.hold("Escape", 0.25)
        self.assertEqual(watching.wait_exit(10), 0, watching.stderr_text())
        self.assertNotIn("the replay ends where its match was left", watching.stderr_text())
        played, watched = matches_in_log(played_log)[0], matches_in_log(watched_log)[0]
        self.assertLess(len(watched), len(played), "left before its end")
        self.assertEqual(watched, played[:len(watched)])

    def test_a_damaged_replay_is_told_in_one_line_and_plays_nothing(self):
        good = self.start_game(hard_timeout=60)
        self.to_main_menu(good)
        self.start_match(good, 1)
        time.sleep(0.5)
        self.hold("Escape", 0.25)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, good, "the main menu after ESC")
        self.assertEqual(nav.exit_from_main_menu(self, good, 0), 0, good.stderr_text())
        with open(replays_of(good)[0], "rb") as f:
            whole = f.read()

        cases = {"cut short": whole[:-1], "not a replay": b"BOLVEX" + bytes(200),
                 "a checksum off": whole[:64] + bytes([whole[64] ^ 1]) + whole[65:]}
        for name, data in cases.items():
            path = os.path.join(self.work, name.replace(" ", "_") + ".bvr")
            with open(path, "wb") as f:
                f.write(data)
            game = self.start_game(hard_timeout=20, args=("--replay", path))
            self.assertEqual(game.wait_exit(10), 1, name)
            lines = game.stderr_text().splitlines()
            self.assertEqual(len(lines), 1, "%s: %s" % (name, lines))
            self.assertTrue(lines[0].startswith("bolvex: cannot watch %s: " % path), lines)
        folder = os.path.join(self.work, "a_folder.bvr")
        os.mkdir(folder)
        game = self.start_game(hard_timeout=20, args=("--replay", folder))
        self.assertEqual(game.wait_exit(10), 1)
        self.assertIn("it is not a file", game.stderr_text())


if __name__ == "__main__":
    unittest.main()
