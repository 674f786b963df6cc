"""P pauses a match and goes on, ESC leaves a paused match, and losing the
keyboard focus pauses it, in a window and fullscreen, also at once after a
switch; a switch of the game's own between the two does not."""

import os
import time
import unittest

from Xlib import X

from harness import navigate, paths, pictures, screens, xserver
from harness.display import DisplayWatcher
from harness.pixels import through_16bpp
from harness.testcase import GameTestCase

SCALE = 2
STILL_FOR = 1.0  # seconds between two screens of a paused match
# Three places of the ball come within a second; a busy machine reads the
# screen back slowly.
MOVING_WITHIN = 5.0
# Alt+Tab "at once" after F11: the focus goes this soon after the key is let
# go of (the game switches on the release) or after the new display is told.
AT_ONCE = 0.1
VANISHING_WINDOWS = 1000


class Pause(DisplayWatcher, GameTestCase):

    screen_size = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))

    def start_match(self, *args):
        """A computer match at Impossible, so that no miss stops the ball."""
        game = self.start_in_window(SCALE, *args)
        self.to_main_menu(game)
        GameTestCase.start_match(self, game, screens.MAIN_MENU.index("New Game (0 Players)"),
                                 difficulty=3)
        self.wait_for_screen(self.in_play, "a match frame", game=game)
        return game

    def in_play(self, shot):
        return not screens.match_frame_problems(shot, self.table)

    def ball(self):
        shot = self.shot()
        return self.table.ball_box(shot) if self.in_play(shot) else None

    def assert_moving(self, what):
        places = set()
        deadline = time.monotonic() + MOVING_WITHIN
        while len(places) < 3 and time.monotonic() < deadline:
            ball = self.ball()
            if ball is not None:  # a screen with no ball found says nothing of its move
                places.add(ball)
            time.sleep(0.1)
        self.check_screen(len(places) >= 3, "the ball does not move %s" % what)

    def assert_paused(self, game, pauses, what):
        """Paused: told (pauses times in all), and the table the same a second later."""
        deadline = time.monotonic() + 5
        while game.stderr_text().count("match paused") < pauses:
            self.assertLess(time.monotonic(), deadline, "no pause %s" % what)
            time.sleep(0.05)
        # The X server may show the paused picture a moment after the line,
        # and a shot may catch it half drawn: a game that keeps moving
        # changes the table between every two shots, so one still pair will do.
        first = self.wait_for_screen(self.shows_pause_notice, "the pause notice %s" % what,
                                     timeout=5, game=game)
        for _ in range(2):
            time.sleep(STILL_FOR)
            second = self.shot()
            if first.image.tobytes() == second.image.tobytes():
                break
            first = second
        self.check_screen(first.image.tobytes() == second.image.tobytes(),
                          "the table changed while paused %s" % what, second)

    def resume(self, game, fullscreen, where):
        """The keys back to the game, P, and the ball moving again."""
        if fullscreen:
            xserver.give_focus(self.display, X.PointerRoot)  # the keys follow the grab
        else:
            self.follow_window(game, SCALE)
        self.tap("p")
        self.assert_moving("after P, %s" % where)

    def wait_for_display_line(self, game, kind, count, timeout=15.0):
        """As soon as --verbose has told of count displays of this kind."""
        deadline = time.monotonic() + timeout
        line = "bolvex: display: %s," % kind
        while game.stderr_text().count(line) < count:
            self.assertLess(time.monotonic(), deadline, "no display %d of kind %r" % (count, kind))
            time.sleep(0.005)

    def shows_pause_notice(self, shot):
        return shot.count(through_16bpp(screens.MENU_GREEN), 232, 232, 408, 250) > 0

    def test_p_pauses_and_p_goes_on(self):
        game = self.start_match()
        self.assert_moving("before P")
        self.tap("p")
        self.assert_paused(game, 1, "after P")
        self.tap("p")
        self.assert_moving("after P again")
        self.assertEqual(game.stderr_text().count("match goes on"), 1)

    def test_esc_leaves_a_paused_match(self):
        game = self.start_match()
        self.tap("p")
        self.assert_paused(game, 1, "after P")
        self.hold("Escape", 0.3)
        _, selected, passed = navigate.back_to_main_menu(self, game, timeout=10)
        self.assertEqual(selected, 0, "the main menu after ESC (screens: %s)" % passed)

    def test_lost_focus_pauses_in_a_window_and_fullscreen_but_a_switch_does_not(self):
        game = self.start_match()
        other = xserver.OtherClient(self.display)
        try:
            for fullscreen in (False, True):
                where = "fullscreen" if fullscreen else "in the window"
                if fullscreen:
                    self.tap("F11")
                    self.wait_for_display(game, "X11 fullscreen", 1)
                    self.follow_fullscreen(SCALE)
                    self.assert_moving("after the switch to fullscreen")
                pauses = game.stderr_text().count("match paused")
                other.take_focus(self.display)
                self.assert_paused(game, pauses + 1, "once the focus went %s" % where)
                self.resume(game, fullscreen, where)
            self.tap("F11")
            self.wait_for_display(game, "X11 window", 2)
            self.follow_window(game, SCALE)
            self.assert_moving("back in the window")
            self.assertEqual(game.stderr_text().count("match paused"), 2,
                             "a switch of display paused the match")
        finally:
            other.close()

    def test_focus_taken_at_once_after_a_switch_pauses(self):
        """Alt+Tab straight after F11, either way: the match pauses."""
        game = self.start_match()
        other = xserver.OtherClient(self.display)
        shown = {"X11 window": 1, "X11 fullscreen": 0}
        try:
            for after in ("the key", "the new display"):
                for kind in ("X11 fullscreen", "X11 window"):
                    fullscreen = kind == "X11 fullscreen"
                    where = "%s after %s" % ("fullscreen" if fullscreen else "in the window",
                                             after)
                    with self.subTest(to=kind, after=after):
                        pauses = game.stderr_text().count("match paused")
                        self.tap("F11")
                        since = time.monotonic()
                        if after == "the new display":
                            self.wait_for_display_line(game, kind, shown[kind] + 1)
                            since = time.monotonic()
                        other.take_focus(self.display)
                        self.assertLess(time.monotonic() - since, AT_ONCE,
                                        "the focus was not taken at once %s" % where)
                        shown[kind] += 1
                        self.wait_for_display(game, kind, shown[kind])
                        if fullscreen:
                            self.follow_fullscreen(SCALE)
                        self.assert_paused(game, pauses + 1, "once the focus went %s" % where)
                        self.resume(game, fullscreen, where)
        finally:
            other.close()

    def test_windows_that_take_the_focus_and_vanish_at_once_leave_it_paused(self):
        # The game asks X who has the focus and walks up from that window,
        # which may be gone by then.
        game = self.start_match()
        conn = xserver.connection(self.display)
        screen = conn.screen()
        for i in range(VANISHING_WINDOWS):
            outer = screen.root.create_window(1700, 10, 50, 50, 0, screen.root_depth,
                                              X.InputOutput, X.CopyFromParent)
            inner = outer.create_window(0, 0, 10, 10, 0, screen.root_depth, X.InputOutput,
                                        X.CopyFromParent)
            outer.map()
            inner.map()
            conn.set_input_focus(inner, X.RevertToParent, X.CurrentTime)
            conn.flush()
            time.sleep(0.002 * (i % 5))  # gone at various moments of the game's look
            outer.destroy()
            conn.flush()
        conn.sync()
        self.assert_paused(game, 1, "after the windows took the focus")
        self.assertTrue(game.running(), game.stderr_text()[-1500:])

    def test_a_window_nobody_focuses_is_asked_about_ten_times_a_second(self):
        # No window manager gives the game's new window the focus, so the game
        # waits for it as long as nobody does: its waits look at the keys every
        # millisecond, and asked the X server who held the focus at each look.
        log = os.path.join(self.work, "focus-questions")
        preload = os.environ.get("LD_PRELOAD")
        env = {"LD_PRELOAD": paths.env_path("BOLVEX_FOCUS_PROBE") +
               (":" + preload if preload else ""), "BOLVEX_FOCUS_LOG": log}
        game = self.start_game(args=("--verbose",), env=env)
        self.wait_for_display(game, "X11 window", 1)

        def questions():
            try:
                with open(log, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                return []
            return [int.from_bytes(data[i:i + 8], "little") / 1e9
                    for i in range(0, len(data) - 7, 8)]

        time.sleep(2.0)  # the welcome picture's wait, and the focus nobody gives
        asked = questions()
        self.assertGreaterEqual(len(asked), 3, "the game stopped asking: %s" % asked)
        span = asked[-1] - asked[0]
        # At most one question every 100 ms (counted in whole milliseconds),
        # and a few more for the focus events of the window's mapping.
        self.assertLessEqual(len(asked), span / 0.099 + 4,
                             "%d questions in %.2f s" % (len(asked), span))
        # Given the focus, the game notices it and asks no more.
        self.follow_window(game, SCALE)
        time.sleep(0.5)
        before = len(questions())
        time.sleep(1.0)
        self.assertEqual(len(questions()), before, "still asking once it had the focus")

    def test_under_a_window_manager_a_switch_pauses_nothing_but_a_new_window_does(self):
        # Openbox parks the focus on a window of its own while the game is
        # fullscreen, and gives a newly mapped window the focus.
        manager = xserver.WindowManager(self.display).start()
        self.addCleanup(manager.stop)
        game = self.start_match()
        for trip in (1, 2):
            self.tap("F11")
            self.wait_for_display(game, "X11 fullscreen", trip)
            self.follow_fullscreen(SCALE)
            self.assert_moving("fullscreen under a window manager, trip %d" % trip)
            self.tap("F11")
            self.wait_for_display(game, "X11 window", trip + 1)
            self.follow_window(game, SCALE)
            self.assert_moving("back in the window under a window manager, trip %d" % trip)
        self.assertEqual(game.stderr_text().count("match paused"), 0,
                         "a switch of display paused the match under a window manager")
        other = xserver.OtherClient(self.display)
        self.addCleanup(other.close)
        self.assert_paused(game, 1, "once a new window took the focus")


if __name__ == "__main__":
    unittest.main()
