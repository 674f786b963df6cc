"""The window's close button, as a window manager reports it (a WM_PROTOCOLS
client message carrying WM_DELETE_WINDOW), ends the game from every wait,
with code 0 and at once."""

import sys
import time
import unittest

from harness import screens
from harness import navigate as nav
from harness.close_button import WindowManager
from harness.testcase import GameTestCase

CLOSE_BOUND = 3.0  # seconds; the game notices the flag within a frame or a rest(1)


def result_up(shot):
    return nav.two_line_screen(shot) == nav.RESULT


def help_up(shot):
    return not screens.text_problems(shot, nav.HELP_LINES)


def credits_up(shot):
    return nav.two_line_screen(shot) == nav.CREDITS


class CloseButton(GameTestCase):

    times = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wm = WindowManager(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.wm.close()
        if cls.times:
            print("\nclose-button times: " + ", ".join(
                "%s %s" % (name, "%.3f s" % t if t is not None else "no end")
                for name, t in cls.times.items()), file=sys.stderr)
        super().tearDownClass()

    def game_window(self, game, timeout=5.0):
        """The game's top-level window, the one a window manager would close.

        The game titles it "Bolvex" and Allegro sets no _NET_WM_PID, so the
        search goes by name; each test class has its own X server.
        """
        deadline = time.monotonic() + timeout
        while True:
            named = self.wm.windows_named("Bolvex")
            windows = [w for w in named if self.wm.accepts_delete(w)]
            if len(windows) == 1:
                return windows[0]
            if time.monotonic() > deadline:
                self.fail("expected one window of the game taking WM_DELETE_WINDOW, found %s "
                          "(all its windows: %s)" % ([w.id for w in windows], [w.id for w in named]))
            time.sleep(0.1)

    def close_and_time(self, game, window):
        """Seconds from the close message to the end of the process, and its code."""
        self.assertTrue(game.running(), "the game ended before the close button: %s"
                        % game.stderr_text()[-2000:])
        start = time.monotonic()
        self.wm.send_delete(window)
        deadline = start + CLOSE_BOUND
        while game.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.002)
        took = time.monotonic() - start
        code = game.proc.poll()
        return took, code

    # -- ways to each wait, from a fresh start

    def to_welcome(self, game):
        self.wait_for_welcome(game)

    def choose_item(self, game, item):
        self.to_main_menu(game)
        self.choose(game, screens.MAIN_MENU, True, item)

    def to_difficulty_menu(self, game):
        self.choose_item(game, 0)
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 0, game, "the difficulty menu")

    def to_help(self, game):
        self.choose_item(game, screens.MAIN_MENU.index("Help"))
        self.wait_for_screen(help_up, "the help screen", game=game)

    def to_credits(self, game):
        self.choose_item(game, screens.MAIN_MENU.index("Credits"))
        self.wait_for_screen(credits_up, "the credits screen", game=game)

    def to_two_player_match(self, game):
        self.choose_item(game, screens.MAIN_MENU.index("New Game (2 Players)"))
        self.wait_for_screen(lambda s: nav.classify(s)[0] == nav.MATCH, "a match frame", game=game)
        time.sleep(0.5)  # well into play
        self.check_screen(nav.classify(self.shot())[0] == nav.MATCH, "no longer in play")

    def to_computer_match(self, game):
        self.choose_item(game, screens.MAIN_MENU.index("New Game (0 Players)"))
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 0, game, "the difficulty menu")
        self.tap("Return")
        self.wait_for_screen(lambda s: nav.classify(s)[0] == nav.MATCH, "a match frame", game=game)

    def to_lives_message(self, game):
        # Nobody at the keys: a paddle misses within seconds.
        self.to_two_player_match(game)
        self.wait_for_screen(screens.lives_message_shown, "the lives message in rows 180..217",
                             timeout=40, game=game)

    def answer_lives_message(self, game):
        """Holds ENTER until play goes on. The game polls for ENTER held; on a
        busy machine a short hold can come and go between two looks (seen
        once in ten runs side by side), so a player would press again."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            self.hold("Return", 0.3)
            look_until = time.monotonic() + 3
            while time.monotonic() < look_until:
                self.assertTrue(game.running(), "the game ended at the lives message")
                if nav.classify(self.shot())[0] == nav.MATCH:
                    return
                time.sleep(0.08)
        self.fail_on_screen("20 s of ENTER held did not bring play back after the lives message")

    def to_result(self, game):
        self.to_two_player_match(game)
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            shot = self.wait_for_screen(lambda s: screens.lives_message_shown(s) or result_up(s),
                                        "a lives message or the result", timeout=40, game=game)
            if result_up(shot):
                return
            self.answer_lives_message(game)
        self.fail("no result within 90 s")

    def close_on(self, name, way):
        """Gets to a wait by way, then closes the window there."""
        game = self.start_game(hard_timeout=150)
        window = self.game_window(game)
        way(game)
        # Still waiting there a moment later: the close is what ends it.
        time.sleep(0.3)
        self.assertTrue(game.running(), "the game ended by itself on the %s" % name)
        took, code = self.close_and_time(game, window)
        self.times[name] = took if code is not None else None
        self.assertIsNotNone(code, "the game still runs %.1f s after the close button on the %s"
                             % (CLOSE_BOUND, name))
        self.assertEqual(code, 0, "exit code after closing on the %s; stderr:\n%s"
                         % (name, game.stderr_text()[-2000:]))

    # One test per wait, so that they can run side by side.

    def test_welcome_screen(self):
        self.close_on("welcome screen", self.to_welcome)

    def test_main_menu(self):
        self.close_on("main menu", self.to_main_menu)

    def test_difficulty_menu(self):
        self.close_on("difficulty menu", self.to_difficulty_menu)

    def test_help_screen(self):
        self.close_on("help screen", self.to_help)

    def test_credits_screen(self):
        self.close_on("credits screen", self.to_credits)

    def test_two_player_match(self):
        self.close_on("two-player match", self.to_two_player_match)

    def test_computer_match(self):
        self.close_on("computer match", self.to_computer_match)

    def test_lives_message(self):
        self.close_on("lives message", self.to_lives_message)

    def test_result_screen(self):
        self.close_on("result screen", self.to_result)


if __name__ == "__main__":
    unittest.main()
