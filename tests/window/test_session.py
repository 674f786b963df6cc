"""A whole sitting at the game: menus, help, credits, a two-player match
played to its end, a computer match at a chosen difficulty, and Exit."""

import os
import time
import unittest

from harness import paths, pictures, pixels, screens
from harness import navigate as nav
from harness.testcase import GameTestCase

CREDITS_LINES = [(180, screens.MENU_GREEN), (195, screens.MENU_GREEN)]

# Two-player lives message: the digit ends each of its first two lines.
MESSAGE_LINES = ("Player 1 Lives Left: 0", "Player 2 Lives Left: 0")
RESULT_TEXT = "Player 0 Wins!"


def message_lives(shot, glyphs):
    return tuple(screens.read_glyph(shot, glyphs, screens.digit_cell_x(text, len(text) - 1),
                                    screens.line_y(i), screens.MESSAGE_BLUE)
                 for i, text in enumerate(MESSAGE_LINES))


class Session(GameTestCase):

    def setUp(self):
        super().setUp()
        self.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))

    def is_frame(self, shot):
        return not screens.match_frame_problems(shot, self.table) and \
            not screens.lives_message_shown(shot)

    def wait_for_frame(self, game, what="a match frame", timeout=10.0):
        return self.wait_for_screen(self.is_frame, what, timeout=timeout, game=game,
                                    explain=lambda s: screens.match_frame_problems(s, self.table))

    def test_session(self):
        game = self.start_game(hard_timeout=170)
        shot = self.to_main_menu(game)
        glyphs = screens.menu_digit_glyphs(shot)

        # The highlight wraps both ways.
        last = len(screens.MAIN_MENU) - 1
        moves = [("Down", i) for i in range(1, last + 1)] + \
            [("Down", 0), ("Up", last), ("Up", last - 1)]
        for key, expected in moves:
            self.tap(key)
            self.wait_for_menu(screens.MAIN_MENU, True, expected, game,
                               "%r highlighted after %s" % (screens.MAIN_MENU[expected], key))

        # Help (highlighted now), then Credits; each ends on any key and the
        # menu starts again at the top.
        self.tap("Return")
        self.check_text_screen(game, "help", nav.HELP_LINES)
        self.choose(game, screens.MAIN_MENU, True, screens.MAIN_MENU.index("Credits"))
        self.check_text_screen(game, "credits", CREDITS_LINES)

        buffered = self.play_two_player_match(game, glyphs)
        self.back_to_main_menu(game, buffered)

        # A match between two computer paddles, at Hard.
        self.start_match(game, 2, difficulty=2)
        self.check_play_moves(game)
        self.hold("Escape", 0.25)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after ESC")

        self.tap("Up")
        self.wait_for_menu(screens.MAIN_MENU, True, screens.MAIN_MENU.index("Exit"), game)
        self.tap("Return")
        self.assertEqual(game.wait_exit(10), 0, game.stderr_text())

    def check_text_screen(self, game, name, lines):
        """The screen shows only the given lines, waits, and any key ends it."""
        self.wait_for_screen(lambda s: not screens.text_problems(s, lines), "the %s screen" % name,
                             game=game, explain=lambda s: screens.text_problems(s, lines))
        time.sleep(0.3)
        problems = screens.text_problems(self.shot(), lines)
        self.check_screen(not problems, "the %s screen changed: %s" % (name, problems))
        self.tap("x")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after %s" % name)

    def play_two_player_match(self, game, glyphs):
        """Plays a two-player match with nobody at the keys until its result.

        Returns how many lives messages followed a left-side miss: those do
        not take their ENTER press out of the key buffer.
        """
        self.choose(game, screens.MAIN_MENU, True, 1)
        shot = self.wait_for_frame(game, "the first frame of the two-player match")
        left_cell, right_cell = screens.lives_digit_cells()
        glyphs[3] = shot.glyph(left_cell[0], left_cell[1],
                               pixels.through_16bpp(screens.LIVES_GREEN))
        self.assertNotIn(glyphs[3], (glyphs[1], glyphs[2]), "no lives digit in the first frame")
        self.assertEqual(screens.read_frame_lives(shot, glyphs), (3, 3))
        self.assertEqual([self.table.paddle_top(shot, side) for side in (0, 1)], [40, 70],
                         "paddle tops in the first frame")

        lives = (3, 3)
        buffered = 0
        for _ in range(5):  # five misses at most: two on one side, three on the other
            shot = self.wait_for_screen(
                lambda s: (s.count(pixels.through_16bpp(screens.MESSAGE_BLUE))
                           or screens.result_shown(s)),
                "a lives message or the result, lives now %s" % (lives,), timeout=60, game=game)
            if screens.result_shown(shot):
                break
            shot = self.wait_for_screen(screens.lives_message_shown,
                                        "the lives message in rows 180..217", timeout=2, game=game)
            counted = message_lives(shot, glyphs)
            self.check_screen(counted in ((lives[0] - 1, lives[1]), (lives[0], lives[1] - 1)),
                              "lives message reads %s after %s" % (counted, lives), shot)
            self.check_screen(screens.read_frame_lives(shot, glyphs) == lives,
                              "the frame under the message shows %s" % (lives,), shot)
            if counted[0] < lives[0]:
                buffered += 1
            lives = counted
            # The message stays until ENTER is held.
            time.sleep(0.3)
            self.check_screen(screens.lives_message_shown(self.shot()),
                              "the lives message went away")
            self.hold("Return", 0.15)
            self.wait_for_screen(lambda s: (self.is_frame(s)
                                            and screens.read_frame_lives(s, glyphs) == lives),
                                 "play to go on with lives %s" % (lives,), game=game,
                                 explain=lambda s: screens.match_frame_problems(s, self.table))
        else:
            self.fail("more than four lives messages in one match")

        # Only a side down to its last life can have lost it.
        winner = screens.read_glyph(shot, glyphs,
                                    screens.digit_cell_x(RESULT_TEXT, RESULT_TEXT.index("0")),
                                    screens.line_y(0), screens.MENU_GREEN)
        possible = {2} if lives[0] == 1 else set()
        possible |= {1} if lives[1] == 1 else set()
        self.check_screen(winner in possible, "result names player %s with lives %s before the "
                          "last miss" % (winner, lives), shot)
        time.sleep(0.3)
        self.check_screen(screens.result_shown(self.shot()), "the result screen went away")
        self.hold("Return", 0.15)
        return buffered

    def back_to_main_menu(self, game, buffered):
        """After the result the main menu waits at its first item, even with
        ENTER presses from the lives messages still unread by the match."""
        what = "the main menu after the result (%d ENTER left over from lives messages)" % buffered
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, what)
        time.sleep(0.3)
        self.assertEqual(screens.menu_selection(self.shot(), screens.MAIN_MENU, True), 0,
                         "%s did not wait" % what)

    def check_play_moves(self, game):
        """Ball and computer paddles move from frame to frame."""
        first = self.wait_for_frame(game, "the first frame of the computer match")
        start = ([self.table.paddle_top(first, side) for side in (0, 1)],
                 self.table.ball_box(first))
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            shot = self.shot()
            if not self.is_frame(shot):
                continue
            paddles = [self.table.paddle_top(shot, side) for side in (0, 1)]
            ball = self.table.ball_box(shot)
            if ball and start[1] and ball != start[1] and paddles != start[0]:
                return
            time.sleep(0.05)
        self.fail_on_screen("ball %s and paddles %s did not both move in 1.5 s"
                            % (start[1], start[0]))


if __name__ == "__main__":
    unittest.main()
