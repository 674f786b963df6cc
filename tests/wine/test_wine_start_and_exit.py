"""The Windows package under Wine: the welcome picture, the first menu and Exit,
and the message box when the welcome picture is missing."""

import os
import statistics
import sys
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
                self.wait_for_menu(screens.MAIN_MENU, True, 5, game)
                self.tap("Return")
                self.assertEqual(game.wait_exit(15), 0, game.stderr_text())
                game.stop()
        print("start-up to the welcome picture under Wine: %s s (median %.2f s)"
              % (" ".join("%.2f" % s for s in startups), statistics.median(startups)),
              file=sys.stderr)

    def test_missing_welcome_picture_stops_with_a_message(self):
        game = self.start_wine_game(hard_timeout=40, leave_out=(paths.asset("welcome.bmp"),))
        deadline = time.monotonic() + 30
        box = None
        while not box and game.running() and time.monotonic() < deadline:
            box = self.message_box()
            if not box:
                time.sleep(0.1)
        self.assertTrue(box, "no message box came up; exit code %s, stderr:\n%s"
                        % (game.proc.poll(), game.stderr_text()))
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


if __name__ == "__main__":
    unittest.main()
