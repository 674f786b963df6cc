"""F11, Alt+Enter, M and P held down while the X server repeats them each act
once: the display switches once, the music goes off once, a match pauses once."""

import time
import unittest

from harness import navigate, screens
from harness.display import DisplayWatcher
from harness.testcase import GameTestCase

HELD = 2.0  # seconds: dozens of repeats at the X server's pace
SETTLE = 1.0  # for anything late to show
SPLIT_GAP = 0.01  # seconds between a repeat's release and its press


class HeldKeys(DisplayWatcher, GameTestCase):

    screen_size = (1920, 1080)
    autorepeat = True

    def told(self, game, words):
        return game.stderr_text().count("bolvex: " + words)

    def hold_and_count(self, game, key, words):
        before = self.told(game, words)
        self.hold(key, HELD)
        time.sleep(SETTLE)
        return self.told(game, words) - before

    def test_each_held_key_acts_once(self):
        game = self.start_in_window(2)
        self.wait_for_welcome(game)

        self.assertEqual(self.hold_and_count(game, "F11", "display: X11 fullscreen"), 1)
        self.assertEqual(self.told(game, "display: X11 window"), 1, "switched back by a repeat")
        self.follow_fullscreen(2)
        self.wait_for_welcome(game)  # and the welcome screen stays

        self.key_down("Alt_L")
        switched = self.hold_and_count(game, "Return", "display: X11 window")
        self.key_up("Alt_L")
        self.assertEqual(switched, 1, "Alt+Enter held")
        self.follow_window(game, 2)
        self.wait_for_welcome(game)  # no ENTER reached it

        self.assertEqual(self.hold_and_count(game, "m", "music off"), 1)
        self.assertEqual(self.told(game, "music on"), 1, "only the start's")

        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=3)
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.MATCH, "the match",
                             game=game)
        self.assertEqual(self.hold_and_count(game, "p", "match paused"), 1)
        self.assertEqual(self.told(game, "match goes on"), 0)

    def hold_with_split_repeats(self, key, repeats=5):
        """Holds key while repeats reach the game as a release and, a moment
        later, a press: what a busy machine makes of X's repeat pairs."""
        self.key_down(key)
        time.sleep(0.2)
        for _ in range(repeats):
            self.key_up(key)
            time.sleep(SPLIT_GAP)
            self.key_down(key)
            time.sleep(0.1)
        self.key_up(key)
        time.sleep(SETTLE)

    def test_a_repeat_split_in_two_still_acts_once(self):
        game = self.start_in_window(2)
        self.wait_for_welcome(game)
        # Not Alt+Enter: should the machine hold back a split repeat's press
        # long enough to count as the player's, the switch comes while Alt
        # is held, Allegro forgets Alt as the focus moves, and the next
        # ENTER reaches the game.
        for key, words in (("F11", "display: X11 fullscreen"),
                           ("F11", "display: X11 window"),
                           ("m", "music off")):
            before = self.told(game, words)
            self.hold_with_split_repeats(key)
            self.assertEqual(self.told(game, words) - before, 1, "%s held: %s" % (key, words))
            if words.endswith("window"):
                self.follow_window(game, 2)
            elif words.endswith("fullscreen"):
                self.follow_fullscreen(2)
        self.wait_for_welcome(game)  # none of them reached it as a key
        self.assertEqual(self.told(game, "display: X11 fullscreen"), 1)
        self.assertEqual(self.told(game, "music on"), 1, "only the start's")


if __name__ == "__main__":
    unittest.main()
