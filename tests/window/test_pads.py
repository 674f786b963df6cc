"""The game played with gamepads (harness/pads.py fakes them for Allegro's own
Linux driver): the menus and the screens that wait for any button, a paddle
for each pad, Start and Back in a match, the stick's dead zone, pads plugged
in after the start, and one pulled out while it is held."""

import os
import time
import unittest

from harness import navigate, paths, pictures, screens
from harness.pads import (A, B, BACK, HY, LY, START, X, PadFolder)
from harness.pixels import through_16bpp
from harness.testcase import GameTestCase

MAIN = screens.MAIN_MENU
TWO_PLAYERS = MAIN.index("New Game (2 Players)")
NO_PLAYERS = MAIN.index("New Game (0 Players)")
HIGHEST = screens.HIGHEST_PADDLE_TOP
LOWEST = screens.LOWEST_PADDLE_TOP


class Pads(GameTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))

    def setUp(self):
        super().setUp()
        self.pads = PadFolder(self.work)

    def tearDown(self):
        super().tearDown()
        self.pads.unplug_all()

    def start(self, count):
        """A game with count pads plugged in from the start."""
        plugged = [self.pads.plug(n) for n in range(count)]
        game = self.start_game(args=("--verbose",), env=self.pads.environment())
        return game, plugged

    # -- menus by pad

    def pad_to_main_menu(self, game, pad):
        self.wait_for_welcome(game)
        pad.tap(X)
        self.wait_for_menu(MAIN, True, 0, game, "the main menu after a pad's X")

    def pad_choose(self, game, pad, items, with_title, target, current=0):
        """Down the menu with the left stick from current to target, then A."""
        for i in range(current + 1, target + 1):
            pad.flick(LY, 1.0)
            self.wait_for_menu(items, with_title, i, game)
        pad.tap(A)

    def start_computer_match(self, game, pad):
        """A match of two computer paddles at Impossible (up from Easy wraps
        round to it), chosen by pad: no miss stops the ball."""
        self.pad_to_main_menu(game, pad)
        self.pad_choose(game, pad, MAIN, True, NO_PLAYERS)
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 0, game, "the difficulty menu")
        pad.flick(HY, -1.0)
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 3, game)
        pad.tap(A)
        self.wait_for_screen(self.in_play, "a match frame", game=game)

    def assert_stick_ends_nothing(self, game, pad, what):
        """Two flicks of the stick, then B: had the first ended the screen,
        the second would move the main menu's highlight."""
        pad.flick(LY, 1.0)
        pad.flick(LY, 1.0)
        pad.tap(B)
        self.wait_for_menu(MAIN, True, 0, game, "the main menu at its top after %s" % what)

    def test_menus_by_pad(self):
        game, (pad,) = self.start(1)
        self.wait_for_welcome(game)
        self.assert_stick_ends_nothing(game, pad, "the welcome")
        # Both sticks move the highlight, and it wraps round.
        exit_item, help_item = MAIN.index("Exit"), MAIN.index("Help")
        for axis, travel, selected in ((LY, 1.0, 1), (HY, 1.0, 2), (LY, -1.0, 1),
                                       (HY, -1.0, 0), (LY, -1.0, exit_item),
                                       (HY, -1.0, help_item)):
            pad.flick(axis, travel)
            self.wait_for_menu(MAIN, True, selected, game,
                               "%r after axis %d at %+.0f" % (MAIN[selected], axis, travel))
        pad.tap(A)
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.HELP,
                             "the help screen after A", game=game)
        self.assert_stick_ends_nothing(game, pad, "the help")

    def test_pads_plugged_in_after_the_start_are_found_at_the_main_menu(self):
        game, _ = self.start(0)
        self.wait_for_welcome(game)
        first = self.pads.plug(0)
        self.tap("space")
        self.wait_for_menu(MAIN, True, 0, game)
        first.flick(LY, 1.0)
        self.wait_for_menu(MAIN, True, 1, game, "the first pad's stick at the main menu")
        # A second pad, with the first one open: found once the main menu
        # comes again, after the credits.
        second = self.pads.plug(1)
        self.pad_choose(game, first, MAIN, True, MAIN.index("Credits"), current=1)
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.CREDITS,
                             "the credits", game=game)
        first.tap(B)
        self.wait_for_menu(MAIN, True, 0, game)
        second.flick(HY, 1.0)
        self.wait_for_menu(MAIN, True, 1, game, "the second pad's D-pad at the main menu")

    # -- matches

    def in_play(self, shot):
        return not screens.match_frame_problems(shot, self.table) \
            and not screens.lives_message_shown(shot)

    def start_two_player_match(self, game, pad):
        self.pad_to_main_menu(game, pad)
        self.pad_choose(game, pad, MAIN, True, TWO_PLAYERS)
        self.wait_for_paddles(game, self.table, lambda l, r: (l, r) == (40, 70),
                              "the paddles where a match starts")

    def test_each_pad_steers_its_paddle_in_a_two_player_match(self):
        game, (one, two) = self.start(2)
        self.start_two_player_match(game, one)
        one.move(LY, 1.0)
        left, right = self.wait_for_paddles(game, self.table, lambda l, r: l == LOWEST,
                                            "the left paddle down by pad 1")
        self.assertEqual(right, 70, "pad 1 moved the right paddle")
        two.move(HY, -1.0)
        left, right = self.wait_for_paddles(game, self.table, lambda l, r: r == HIGHEST,
                                            "the right paddle up by pad 2")
        self.assertEqual(left, LOWEST, "pad 2 moved the left paddle")
        # Nobody plays the ball: A answers the lives message, from either pad.
        self.wait_for_screen(screens.lives_message_shown, "a lives message", timeout=40,
                             game=game)
        two.tap(A)
        self.wait_for_screen(self.in_play, "play going on after A", game=game)

    def test_either_pad_steers_the_left_paddle_in_a_one_player_match(self):
        game, (one, two) = self.start(2)
        self.pad_to_main_menu(game, one)
        self.pad_choose(game, one, MAIN, True, 0)
        self.wait_for_menu(screens.DIFFICULTY_MENU, False, 0, game, "the difficulty menu")
        two.tap(A)  # either pad chooses
        self.wait_for_paddles(game, self.table, lambda l, r: l == 40,
                              "the left paddle where a match starts")
        for pad, name, axis, travel, top in ((two, "pad 2", HY, 1.0, LOWEST),
                                             (one, "pad 1", LY, -1.0, HIGHEST)):
            pad.move(axis, travel)
            self.wait_for_paddles(game, self.table, lambda l, r: l == top,
                                  "the left paddle moved by " + name)
            pad.move(axis, 0)

    def told(self, game, words, count, what):
        deadline = time.monotonic() + 5
        while game.stderr_text().count("bolvex: " + words) < count:
            if time.monotonic() > deadline or not game.running():
                self.fail_on_screen("no %r %s; stderr:\n%s" % (words, what, game.stderr_text()))
            time.sleep(0.05)

    def ball_places(self, enough=3, seconds=5.0):
        """Where the ball was seen in play; a miss's lives message on the way
        is answered with ENTER, as wait_for_paddles does."""
        places = set()
        deadline = time.monotonic() + seconds
        while len(places) < enough and time.monotonic() < deadline:
            shot = self.shot()
            if self.in_play(shot):
                places.add(self.table.ball_box(shot))
            elif screens.lives_message_shown(shot):
                self.hold("Return", 0.15)
            time.sleep(0.05)
        return places

    def test_start_pauses_a_match_and_goes_on(self):
        game, (pad,) = self.start(1)
        self.start_computer_match(game, pad)
        pad.tap(START)
        self.told(game, "match paused", 1, "after Start")
        notice = self.wait_for_screen(
            lambda s: s.count(through_16bpp(screens.MENU_GREEN), 232, 232, 408, 250) > 0,
            "the pause notice", game=game)
        time.sleep(0.5)  # a match in play changes the table between two shots
        self.check_screen(self.shot().image.tobytes() == notice.image.tobytes(),
                          "the table changed while paused")
        pad.tap(START)
        self.told(game, "match goes on", 1, "after Start again")
        self.assertGreaterEqual(len(self.ball_places()), 3, "the ball stands still after Start")
        self.assertEqual(game.stderr_text().count("bolvex: match paused"), 1)

    def test_back_held_leaves_a_match(self):
        game, (pad,) = self.start(1)
        self.start_computer_match(game, pad)
        pad.press(BACK)
        self.wait_for_menu(MAIN, True, 0, game, "the main menu while Back is held")
        pad.release(BACK)
        pad.flick(LY, 1.0)
        self.wait_for_menu(MAIN, True, 1, game, "the menu taking the pad after Back")

    def test_a_button_held_as_a_match_ends_chooses_nothing(self):
        # One pad: the main menu starts the joystick driver again, which
        # finds A down; that is no new press.
        game, (pad,) = self.start(1)
        self.start_computer_match(game, pad)
        pad.press(A)
        pad.press(BACK)
        self.wait_for_menu(MAIN, True, 0, game, "the main menu while Back is held")
        pad.release(BACK)
        pad.release(A)
        pad.flick(LY, 1.0)
        self.wait_for_menu(MAIN, True, 1, game, "the main menu, not what A would choose")

    def test_a_stick_inside_its_dead_zone_moves_nothing(self):
        game, (one, two) = self.start(2)
        self.start_two_player_match(game, one)
        # Pad 2 drives the right paddle to the end of the table meanwhile: a
        # couple of dozen steps of play, each with pad 1's stick as it is.
        cases = ((0.45, LOWEST, 40), (-0.45, HIGHEST, 40), (0.6, LOWEST, LOWEST))
        for travel, right_to, left_top in cases:
            one.move(LY, travel)
            two.move(HY, 1.0 if right_to == LOWEST else -1.0)
            self.wait_for_paddles(game, self.table, lambda l, r: r == right_to and l == left_top,
                                  "the right paddle at %d and the left one at %d, pad 1's "
                                  "stick at %+.2f of its travel" % (right_to, left_top, travel))

    def test_a_pad_pulled_out_while_held_stops_its_paddle(self):
        game, (one, two) = self.start(2)
        self.start_two_player_match(game, one)
        one.move(LY, 1.0)
        self.wait_for_paddles(game, self.table, lambda l, r: l == LOWEST,
                              "the left paddle down by pad 1")
        # Pushed up and pulled out at once: the driver keeps a stick's last
        # place for ever, the game must not.
        one.move(LY, -1.0)
        one.unplug()
        two.move(HY, 1.0)
        left, _ = self.wait_for_paddles(game, self.table, lambda l, r: r == LOWEST,
                                        "the right paddle down by pad 2 after pad 1 went")
        self.assertGreater(left, LOWEST - 5 * 12.5, "the left paddle went on up without its pad")
        two.move(HY, -1.0)
        left_now, _ = self.wait_for_paddles(game, self.table, lambda l, r: r == HIGHEST,
                                            "the right paddle up by pad 2")
        self.assertEqual(left_now, left, "the left paddle moved without its pad")
        self.assertGreaterEqual(len(self.ball_places()), 3, "the ball stands still")
        two.press(BACK)
        self.wait_for_menu(MAIN, True, 0, game, "the main menu after pad 2's Back")
        two.release(BACK)
        self.assertEqual(navigate.exit_from_main_menu(self, game, 0), 0, game.stderr_text())


    def test_pad_two_keeps_its_paddle_after_pad_one_is_pulled_out(self):
        game, (one, two) = self.start(2)
        self.pad_to_main_menu(game, one)
        one.unplug()
        # The credits and back: the main menu looks for pads again.
        self.pad_choose(game, two, MAIN, True, MAIN.index("Credits"))
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.CREDITS,
                             "the credits", game=game)
        two.tap(B)
        self.wait_for_menu(MAIN, True, 0, game)
        self.pad_choose(game, two, MAIN, True, TWO_PLAYERS)
        self.wait_for_paddles(game, self.table, lambda l, r: (l, r) == (40, 70),
                              "the paddles where a match starts")
        two.move(HY, 1.0)
        left, _ = self.wait_for_paddles(game, self.table, lambda l, r: r == LOWEST,
                                        "the right paddle down by pad 2")
        self.assertEqual(left, 40, "pad 2 moved the left paddle")


if __name__ == "__main__":
    unittest.main()
