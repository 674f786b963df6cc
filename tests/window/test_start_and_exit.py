"""Start-up and leaving: the welcome picture, the first menu, Exit, and the
ways the game refuses to start."""

import os
import time
import unittest

from harness import paths, screens
from harness.testcase import GameTestCase


class StartAndExit(GameTestCase):

    def test_welcome_then_menu_then_exit(self):
        game = self.start_game(hard_timeout=60)
        self.wait_for_welcome(game)
        # It stays until a key comes.
        time.sleep(0.5)
        problems = self.welcome_problems(self.shot(), points=600)
        self.check_screen(not problems, "the welcome picture did not stay: %s" % problems)

        self.tap("space")
        shot = self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        titles = [screens.title_colours(shot)]
        self.check_screen(len(titles[0]) <= 1, "the title has several colours: %s" % titles[0])

        # UP from the first item wraps to Exit; DOWN comes back.
        exit_item = len(screens.MAIN_MENU) - 1
        for key, expected in (("Up", exit_item), ("Down", 0), ("Up", exit_item)):
            self.tap(key)
            shot = self.wait_for_menu(
                screens.MAIN_MENU, True, expected, game,
                "%r highlighted after %s" % (screens.MAIN_MENU[expected], key))
            titles.append(screens.title_colours(shot))
        # Every redraw picks a new title colour; four equal draws would be a
        # one in 2^72 chance.
        distinct = {c for colours in titles for c in colours}
        self.assertGreater(len(distinct), 1, "the title kept one colour: %s" % titles)

        self.tap("Return")
        self.assertEqual(game.wait_exit(10), 0, game.stderr_text())

    def test_no_sound_card_is_told_once_in_the_games_words(self):
        # ALSA's own messages about the missing card (eight lines for each of
        # Allegro's two tries) stay off stderr; --verbose shows them as the
        # game's lines. Silence chosen in allegro.cfg goes without saying.
        told = "bolvex: no sound card could be opened; the game plays without sound"
        for audio, args, wanted in (("no card", (), [told]),
                                    ("no card", ("--verbose",), [told]),
                                    (None, (), [])):
            with self.subTest(audio=audio, args=args):
                game = self.start_game(hard_timeout=60, audio=audio, music=True, args=args)
                self.wait_for_welcome(game)
                self.tap("space")
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
                self.tap("Up")
                self.wait_for_menu(screens.MAIN_MENU, True, len(screens.MAIN_MENU) - 1, game)
                self.tap("Return")
                self.assertEqual(game.wait_exit(10), 0, game.stderr_text())
                lines = game.stderr_text().splitlines()
                if args:
                    alsa = [line for line in lines if line.startswith("bolvex: ALSA: ")]
                    self.assertIn("bolvex: ALSA: Unknown PCM bolvex_no_such_card", alsa, lines)
                    lines = [line for line in lines
                             if line not in alsa and "display:" not in line
                             and line != "bolvex: music on"]
                self.assertEqual(lines, wanted)

    def test_missing_welcome_picture_stops_with_a_message(self):
        game = self.start_game(hard_timeout=30, pictures=False)
        folder = os.path.realpath(game.folder.path)
        deadline = time.monotonic() + 15
        while paths.asset("welcome.bmp") not in game.stderr_text():
            if time.monotonic() > deadline or not game.running():
                break
            time.sleep(0.05)
        self.dismiss_message_box(game, deadline)
        code = game.wait_exit(5)
        err = game.stderr_text()
        self.assertEqual(code, 1, err)
        self.assertIn(paths.asset("welcome.bmp"), err)
        self.assertIn(folder, err)

    def test_no_display_stops_with_a_message(self):
        game = self.start_game(hard_timeout=30, display=None)
        code = game.wait_exit(10)
        err = game.stderr_text()
        self.assertEqual(code, 1, "exit code %d; stderr:\n%s" % (code, err))
        self.assertIn("display", err.lower())


if __name__ == "__main__":
    unittest.main()
