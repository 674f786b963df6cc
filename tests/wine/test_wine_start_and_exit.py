"""The Windows package under Wine: the welcome picture, the first menu and Exit,
and the message box when the welcome picture is missing."""

import os
import statistics
import sys
import tempfile
import time
import unittest

from harness import paths, runs, screens
import wine_harness as wh

# Start-up and exit runs in a row; the soak check sets more.
REPEATS = int(os.environ.get("BOLVEX_WINE_REPEATS", "2"))


class StartAndExit(wh.WineTestCase):

    def test_welcome_then_menu_then_exit(self):
        startups = []
        for attempt in range(REPEATS):
            with self.subTest(run=attempt + 1):
                game = self.start_wine_game(hard_timeout=60)
                self.wait_for_welcome(game)
                startups.append(time.monotonic() - game.started)
                # It stays until a key comes.
                time.sleep(0.3)
                problems = self.welcome_problems(self.shot(), points=600)
                self.check_screen(not problems, "the welcome picture did not stay: %s" % problems)

                self.tap("space")
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
                self.tap("Up")  # wraps round to Exit
                self.wait_for_menu(screens.MAIN_MENU, True, screens.MAIN_MENU.index("Exit"), game)
                self.tap("Return")
                self.assertEqual(game.wait_exit(15), 0, game.stderr_text())
                game.stop()
        print("start-up to the welcome picture under Wine: %s s (median %.2f s)"
              % (" ".join("%.2f" % s for s in startups), statistics.median(startups)),
              file=sys.stderr)

    def test_started_from_another_folder_finds_its_files(self):
        # (as a shortcut's "Start in" or a command prompt elsewhere would start it)
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=self.work)
        game = self.start_wine_game(hard_timeout=60, started_in=elsewhere)
        self.wait_for_welcome(game)
        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.tap("Up")
        self.wait_for_menu(screens.MAIN_MENU, True, screens.MAIN_MENU.index("Exit"), game)
        self.tap("Return")
        self.assertEqual(game.wait_exit(15), 0, game.stderr_text())

    def test_missing_welcome_picture_stops_with_a_message(self):
        game = self.start_wine_game(hard_timeout=40, leave_out=(paths.asset("welcome.bmp"),))
        box = self.wait_for_message_box(game)
        # The box waits for the player.
        time.sleep(0.5)
        self.assertTrue(game.running(), "the game ended before its message was acknowledged")
        self.answer_message_box(box)
        try:
            code = game.wait_exit(10)
        except runs.GameTimeout:
            self.fail_on_screen("Return at the message box did not end the game", self.shot())
        err = game.stderr_text()
        self.assertEqual(code, 1, err)
        self.assertIn(paths.asset("welcome.bmp"), err)
        self.assertIn(game.folder.windows_path(), err)


    def test_help_is_laid_out_for_its_message_box(self):
        game = self.start_wine_game(hard_timeout=40, args=("--help",))
        box = self.wait_for_message_box(game, owned=False)  # no game window yet
        self.answer_message_box(box)
        self.assertEqual(game.wait_exit(10), 0, game.stderr_text())
        # The box's text is the one printed: short lines in the box's
        # proportional font, nothing lined up by spaces.
        text = game.stdout_text().replace("\r\n", "\n")
        self.assertIn("--fullscreen: play fullscreen\n", text)
        self.assertIn("%APPDATA%\\Bolvex\\settings.cfg", text)
        for line in text.splitlines():
            self.assertNotIn("  ", line, "lined up by spaces: %r" % line)
            self.assertLessEqual(len(line), 60, "a line the box would wrap: %r" % line)


if __name__ == "__main__":
    unittest.main()
