"""The game on a 1920x1080 desktop: a window twice the picture's size with
sharp pixels, F11 and Alt+Enter to fullscreen (the picture centred on black)
and back from every kind of screen, and the command line."""

import os
import re
import socket
import subprocess
import time
import unittest

from PIL import ImageChops

from harness import navigate, paths, pictures, pixels, screens, xserver
from harness.display import DisplayWatcher, border_problems, centred_box, game_window
from harness.pixels import DEFAULT_TOL
from harness.testcase import GameTestCase

SCALE = 2  # the largest whole scale whose window leaves a tenth of 1920x1080 free
MATCH_TIMEOUT = 40  # nobody at the keys: a paddle misses within seconds


def picture_problems(shot, expected):
    """What keeps a shot read back at 640x480 from being the expected picture,
    every block of the larger screen one colour."""
    problems = []
    if shot.uneven_blocks is not None:
        problems.append("blocks of more than one colour within %s" % (shot.uneven_blocks,))
    worst = max(hi for _lo, hi in ImageChops.difference(shot.image, expected).getextrema())
    if worst > DEFAULT_TOL:
        problems.append("pixels differ from the picture by up to %d" % worst)
    return problems


def lives_digits(shot):
    """The two lives digits of a match frame, as the pixels of their cells."""
    green = pixels.through_16bpp(screens.LIVES_GREEN)
    return tuple(shot.glyph(x, y, green) for x, y in screens.lives_digit_cells())


class Display(DisplayWatcher, GameTestCase):

    screen_size = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        welcome = pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("welcome.bmp")))
        cls.welcome_image = pictures.screen_image(welcome)
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))

    def start(self, *args):
        return self.start_in_window(SCALE, *args)

    def press(self, key):
        if key == "Alt+Enter":
            self.key_down("Alt_L")
            self.tap("Return")
            self.key_up("Alt_L")
        else:
            self.tap(key)

    def switch(self, game, key, to_fullscreen):
        """Presses F11 or Alt+Enter and follows the game to fullscreen (the
        picture centred, black around it) or back to its window."""
        kind = "X11 fullscreen" if to_fullscreen else "X11 window"
        seen = game.stderr_text().count("display: %s," % kind)
        self.press(key)
        self.wait_for_display(game, kind, seen + 1)
        if to_fullscreen:
            self.follow_fullscreen(SCALE)
            problems = border_problems(xserver.screenshot(self.display),
                                       centred_box(self.display, SCALE))
            self.assertEqual(problems, [], "around the fullscreen picture")
        else:
            self.follow_window(game, SCALE)

    def welcome_shown(self, game, what):
        shot = self.wait_for_welcome(game)
        self.assertEqual(picture_problems(shot, self.welcome_image), [], what)

    def test_window_twice_the_picture_with_sharp_pixels(self):
        game = self.start()
        self.assertIn("X11 window, 1280x960", game.stderr_text())
        self.welcome_shown(game, "the welcome picture at twice its size")
        self.tap("space")
        shot = self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.assertIsNone(shot.uneven_blocks, "the main menu's blocks")

    def test_switches_at_the_welcome_screen(self):
        game = self.start()
        self.welcome_shown(game, "at the start")
        window = self.view
        for key in ("F11", "Alt+Enter"):
            with self.subTest(key=key):
                self.switch(game, key, True)
                self.welcome_shown(game, "fullscreen after %s" % key)
                self.switch(game, key, False)
                self.assertEqual(self.view, window, "back to the same window")
                self.welcome_shown(game, "back in the window after %s" % key)
        # Neither key ended the welcome screen: any other key does.
        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)

    def test_switch_keeps_a_menu_as_it_was(self):
        game = self.start()
        self.to_main_menu(game)
        self.move_highlight(game, screens.MAIN_MENU, True, 2)
        title = screens.title_colours(self.shot())
        for key, fullscreen in (("F11", True), ("Alt+Enter", False)):
            self.switch(game, key, fullscreen)
            shot = self.wait_for_menu(screens.MAIN_MENU, True, 2, game,
                                      "the same item highlighted after %s" % key)
            # Not drawn again: a new drawing gives the title a new colour.
            self.assertEqual(screens.title_colours(shot), title, "the title after %s" % key)
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 3, game, "the menu still takes its keys")

    def test_alt_held_across_two_switches_keeps_enter_from_the_menu(self):
        # Allegro lets go of every key as the keyboard focus moves, Alt too:
        # the second ENTER, Alt held all along, must switch back, not choose.
        game = self.start()
        self.to_main_menu(game)
        title = screens.title_colours(self.shot())
        self.key_down("Alt_L")
        try:
            for fullscreen in (True, False):
                kind = "X11 fullscreen" if fullscreen else "X11 window"
                seen = game.stderr_text().count("display: %s," % kind)
                self.tap("Return")
                self.wait_for_display(game, kind, seen + 1)
                if fullscreen:
                    self.follow_fullscreen(SCALE)
                else:
                    self.follow_window(game, SCALE)
                shot = self.wait_for_menu(screens.MAIN_MENU, True, 0, game,
                                          "the main menu after ENTER with Alt held")
                # Not drawn again: any key that reached the menu would give
                # the title a new colour.
                self.assertEqual(screens.title_colours(shot), title,
                                 "the menu took a key (fullscreen %s)" % fullscreen)
        finally:
            self.key_up("Alt_L")
        # Still the main menu, not a difficulty menu an ENTER chose.
        self.tap("Down")
        self.wait_for_menu(screens.MAIN_MENU, True, 1, game, "the main menu taking DOWN")

    def test_switch_at_a_lives_message_leaves_it_waiting(self):
        game = self.start()
        self.to_main_menu(game)
        self.choose(game, screens.MAIN_MENU, True, screens.MAIN_MENU.index("New Game (2 Players)"))
        self.wait_for_screen(screens.lives_message_shown, "a lives message",
                             timeout=MATCH_TIMEOUT, game=game)
        for fullscreen in (True, False):
            self.switch(game, "Alt+Enter", fullscreen)
            self.wait_for_screen(screens.lives_message_shown, "the lives message shown again",
                                 game=game)
            time.sleep(0.5)  # ENTER with Alt held did not answer it
            self.check_screen(screens.lives_message_shown(self.shot()),
                              "the lives message was answered by Alt+Enter")
        self.hold("Return", 0.3)
        self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.MATCH,
                             "play going on after ENTER", game=game)

    def test_switch_in_a_match_keeps_play_going(self):
        game = self.start()
        self.to_main_menu(game)
        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"), difficulty=3)
        shot = self.wait_for_screen(lambda s: not screens.match_frame_problems(s, self.table),
                                    "a match frame", game=game)
        lives = lives_digits(shot)
        for fullscreen in (True, False):
            self.switch(game, "F11", fullscreen)
            self.assertGreaterEqual(len(self.ball_places(game)), 3,
                                    "the ball stands still after F11")
            self.assertEqual(lives_digits(self.shot()), lives, "the lives after F11")

    def ball_places(self, game, enough=3, seconds=5.0):
        """The places of the ball seen, until there are enough."""
        places = set()
        deadline = time.monotonic() + seconds
        while len(places) < enough and time.monotonic() < deadline:
            shot = self.shot()
            if not screens.match_frame_problems(shot, self.table):
                places.add(self.table.ball_box(shot))
            time.sleep(0.05)
        return places

    def test_window_tells_the_desktop_its_icon_process_and_machine(self):
        game = self.start()
        props = xserver.window_properties(self.display, game_window(self.display).id)
        # Docks and task bars take the icon from _NET_WM_ICON: images of
        # width, height and that many ARGB pixels, at the sizes they use.
        icon, sizes = list(props.get("_NET_WM_ICON", [])), []
        while len(icon) >= 2:
            w, h = icon[0], icon[1]
            pixels_of = icon[2:2 + w * h]
            self.assertEqual(len(pixels_of), w * h, "a short icon image %dx%d" % (w, h))
            opaque = sum(1 for p in pixels_of if p >> 24 == 0xff)
            self.assertGreater(opaque, w * h // 4, "the %dx%d icon is nearly empty" % (w, h))
            self.assertLess(opaque, w * h, "the %dx%d icon has no transparent corners" % (w, h))
            sizes.append((w, h))
            icon = icon[2 + w * h:]
        for size in ((16, 16), (32, 32), (48, 48)):
            self.assertIn(size, sizes)
        # The process behind the window, and the machine it runs on, so that
        # a desktop can end a program whose window hangs.
        self.assertEqual(props.get("_NET_WM_PID"), [game.proc.pid])
        self.assertEqual(props.get("WM_CLIENT_MACHINE"), socket.gethostname())

    def test_command_line(self):
        game_binary = paths.game_binary()
        # Refused before any window opens: with no display at all, a game
        # that went on would stop for want of one, with code 1.
        # A bad option is refused wherever it stands, and so are options
        # that cannot go together, with a line saying which.
        refused = [(["--bogus"], "--bogus"), (["--scale", "0"], "--scale"),
                   (["--scale", "x"], "--scale"), (["--scale", "9"], "--scale"),
                   (["--scale"], "--scale"), (["--window", "--fullscreen", "extra"], "extra"),
                   (["--version", "--bogus"], "--bogus"), (["--bogus", "--version"], "--bogus"),
                   (["--help", "--bogus"], "--bogus"),
                   (["--fullscreen", "--window"], "--fullscreen cannot go with --window"),
                   (["--join", "127.0.0.1", "--host"], "--join cannot go with --host")]
        for args, line in refused:
            with self.subTest(args=args):
                env = dict(os.environ)
                env.pop("DISPLAY", None)
                result = subprocess.run([game_binary] + args, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, universal_newlines=True,
                                        timeout=10)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("Usage: bolvex", result.stderr)
                self.assertRegex(result.stderr.splitlines()[0], "^bolvex: .*" + re.escape(line))
        for args, wanted in ((["--help"], r"Usage: bolvex.*F11.*settings\.cfg"),
                             (["--version"], r"^Bolvex \d+\.\d+\.\d+\n$")):
            with self.subTest(args=args):
                result = subprocess.run([game_binary] + args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, universal_newlines=True,
                                        timeout=10)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, re.compile(wanted, re.S))

        started = [(["--scale", "3"], "X11 window, 1280x960", "does not fit"),
                   (["--fullscreen"], "X11 fullscreen, 1920x1080", "at 320,60 (scale 2)"),
                   (["--window", "--scale", "1"], "X11 window, 640x480", "(scale 1)")]
        for args, display, also in started:
            with self.subTest(args=args):
                game = self.start_game(args=["--verbose"] + args)
                self.wait_for_display(game, display, 1)
                self.assertIn(also, game.stderr_text())
                game.stop()


if __name__ == "__main__":
    unittest.main()
