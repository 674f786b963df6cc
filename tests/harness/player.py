"""A player at the keys: keys pressed through the X server's XTEST extension
(as a keyboard would), the screen watched until it shows what is awaited,
and the ways through the menus."""

import os
import time

from Xlib import XK, X
from Xlib.ext import xtest

from harness import screens
from harness.paths import asset, assets_dir
from harness.pictures import picture_mismatches, read_bmp, sample_points
from harness.processes import run_tool
from harness.xserver import connection, screenshot


def send_key(display, name, down):
    """Presses (down) or releases a key by its X name ("Return", "Up", "x"),
    as a keyboard would."""
    kept = connection(display)
    keysym = XK.string_to_keysym(name)
    code = kept.keysym_to_keycode(keysym) if keysym else 0
    if not code:
        raise ValueError("no key %r on display %s" % (name, display))
    xtest.fake_input(kept, X.KeyPress if down else X.KeyRelease, code)
    kept.sync()


class Player:
    """Keys, screenshots and the ways through the menus, for a test or the
    benchmark. Needs self.display; failures go through fail_on_screen."""

    display = None
    last_shot = None
    # How long a game may take from its start to its welcome picture.
    start_timeout = 20.0
    # Where the game's picture is and how large: (box, scale) when it is not
    # the whole 640x480 screen. Screenshots are then of the box, read back at
    # 640x480, so that every check of a screen works at any scale.
    view = None

    def fail_on_screen(self, message, shot=None):
        raise AssertionError(message)

    # -- keys

    def xdotool(self, *args):
        run_tool(["xdotool"] + list(args), self.display)

    def key_down(self, key):
        send_key(self.display, key, True)

    def key_up(self, key):
        send_key(self.display, key, False)

    def tap(self, key, held=0.1):
        """Press and release, long enough for the game's key[] polling too."""
        self.key_down(key)
        time.sleep(held)
        self.key_up(key)

    def hold(self, key, seconds):
        self.tap(key, held=seconds)

    # -- screens

    def shot(self):
        if self.view is None:
            self.last_shot = screenshot(self.display)
        else:
            box, scale = self.view
            self.last_shot = screenshot(self.display, box).unscaled(scale)
        return self.last_shot

    def wait_for_screen(self, predicate, what, timeout=10.0, game=None, explain=None,
                        interval=0.08):
        """Polls screenshots until predicate(shot) is true; fails after timeout.

        explain(shot) may describe, for the failure message, what is wrong
        with the last screen.
        """
        deadline = time.monotonic() + timeout
        while True:
            shot = self.shot()
            if predicate(shot):
                return shot
            if game is not None and not game.running():
                self.fail_on_screen("the game ended (code %s) while waiting for %s; stderr:\n%s"
                                    % (game.proc.returncode, what, game.stderr_text()[-2000:]))
            if time.monotonic() > deadline:
                detail = ("\n" + "\n".join(explain(shot))) if explain else ""
                self.fail_on_screen("timed out after %.0f s waiting for %s%s"
                                    % (timeout, what, detail))
            time.sleep(interval)

    def welcome_problems(self, shot, points=300):
        if getattr(self, "_welcome", None) is None:
            self._welcome = read_bmp(os.path.join(assets_dir(), asset("welcome.bmp")))
        wrong = picture_mismatches(shot, self._welcome, (0, 0),
                                   sample_points(self._welcome.width, self._welcome.height, points))
        return ["%d sampled pixels differ from welcome.bmp, e.g. %s" % (len(wrong), wrong[:4])] \
            if wrong else []

    def wait_for_welcome(self, game, timeout=None, interval=0.08):
        return self.wait_for_screen(lambda s: not self.welcome_problems(s), "the welcome picture",
                                    timeout=timeout or self.start_timeout, game=game, explain=self.welcome_problems,
                                    interval=interval)

    def wait_for_menu(self, items, with_title, selected, game, what=None, timeout=10.0):
        """Waits until the screen is exactly this menu with item selected red."""
        return self.wait_for_screen(
            lambda s: screens.menu_selection(s, items, with_title) == selected,
            what or "%r highlighted" % items[selected], timeout=timeout, game=game,
            explain=lambda s: screens.menu_problems(s, items, with_title, selected))

    def wait_for_paddles(self, game, table, wanted, what, timeout=5.0):
        """Waits for a frame of play whose paddle tops (left, right) please
        wanted(left, right), and returns them; a lives message on the way is
        answered with ENTER (the paddles stay where they are)."""
        def ready(shot):
            if screens.lives_message_shown(shot):
                self.hold("Return", 0.15)
                return False
            tops = table.paddle_tops(shot)
            return tops is not None and wanted(*tops)
        shot = self.wait_for_screen(ready, what, timeout=timeout, game=game,
                                    explain=lambda s: ["paddle tops %s" % (table.paddle_tops(s),)])
        return table.paddle_tops(shot)

    # -- the ways through the menus

    def to_main_menu(self, game):
        """From the start of a run: past the welcome picture to the main menu."""
        self.wait_for_welcome(game)
        self.tap("space")
        return self.wait_for_menu(screens.MAIN_MENU, True, 0, game)

    def exit_from_main_menu(self, game):
        """From the main menu with its first item red: UP wraps round to Exit,
        and ENTER chooses it. Returns when the key was let go of."""
        self.tap("Up")
        self.wait_for_menu(screens.MAIN_MENU, True, screens.MAIN_MENU.index("Exit"), game)
        self.tap("Return")

    def move_highlight(self, game, items, with_title, target, current=0):
        """Moves the highlight down from current to target, one key at a time."""
        for i in range(current + 1, target + 1):
            self.tap("Down")
            self.wait_for_menu(items, with_title, i, game)

    def choose(self, game, items, with_title, target, current=0):
        """Moves the highlight down from current to target and presses ENTER."""
        self.move_highlight(game, items, with_title, target, current)
        self.tap("Return")

    def start_match(self, game, item, difficulty=None):
        """From the main menu at its first item: the match on that item, at the
        given difficulty for the modes that ask for one (reached the short way
        round: UP from Easy wraps to the last)."""
        self.choose(game, screens.MAIN_MENU, True, item)
        if difficulty is None:
            return
        menu = screens.DIFFICULTY_MENU
        self.wait_for_menu(menu, False, 0, game, "the difficulty menu")
        last = len(menu) - 1
        if difficulty == last:
            self.tap("Up")
            self.wait_for_menu(menu, False, last, game)
            self.tap("Return")
        else:
            self.choose(game, menu, False, difficulty)
