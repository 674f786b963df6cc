"""Knowing which screen the game shows, and finding the way back to the main
menu and out through Exit from any of them."""

import time

from harness import screens
from harness.pixels import through_16bpp

# Rows not listed stay black: rows 225, 315 and 390 separate the help's
# sections (the paddle keys; the keys that act anywhere; the pads).
HELP_LINES = [(180, screens.HEADING_RED), (195, screens.MENU_GREEN), (210, screens.MENU_GREEN),
              (240, screens.HEADING_RED), (255, screens.MENU_GREEN), (270, screens.MENU_GREEN),
              (285, screens.MENU_GREEN), (300, screens.MENU_GREEN),
              (330, screens.HEADING_RED), (345, screens.MENU_GREEN), (360, screens.MENU_GREEN),
              (375, screens.MENU_GREEN),
              (405, screens.HEADING_RED), (420, screens.MENU_GREEN), (435, screens.MENU_GREEN)]
# Credits and results both have two green lines at the top; the result's
# second line ("Press enter to continue.") is half as wide as the credits'.
TWO_GREEN_LINES = [(180, screens.MENU_GREEN), (195, screens.MENU_GREEN)]
RESULT_SECOND_LINE = "Press enter to continue."

EXIT_ITEM = screens.MAIN_MENU.index("Exit")

# Screens a player can be on.
WELCOME = "welcome"
MAIN_MENU = "main menu"
DIFFICULTY_MENU = "difficulty menu"
NETWORK_MENU = "network menu"
HELP = "help"
CREDITS = "credits"
RESULT = "result"
LIVES_MESSAGE = "lives message"
MATCH = "match"
UNKNOWN = "unknown"


def has_lives_lines(shot):
    """The two green lives lines at the top left of a match frame."""
    green = through_16bpp(screens.LIVES_GREEN)
    return all(shot.count(green, 0, y, screens.SCREEN_W // 2, y + screens.FONT_H)
               for y in screens.LIVES_LINE_YS)


def two_line_screen(shot):
    """CREDITS or RESULT for a black screen with two green lines, else None."""
    if screens.text_problems(shot, TWO_GREEN_LINES):
        return None
    lo, hi = shot.extent(through_16bpp(screens.MENU_GREEN), 0, 195, screens.SCREEN_W,
                         195 + screens.FONT_H)
    # Allow a glyph of slack either way: the text's own edges are not inked everywhere.
    return RESULT if hi - lo + 1 <= screens.FONT_W * (len(RESULT_SECOND_LINE) + 1) else CREDITS


def classify(shot, is_welcome=None):
    """(screen, selected item or None). is_welcome(shot) recognises the
    welcome picture; without it that screen reads as UNKNOWN."""
    # The lives message is drawn over the frame, so it comes first.
    if screens.lives_message_shown(shot):
        return LIVES_MESSAGE, None
    if has_lives_lines(shot):
        return MATCH, None
    selected = screens.menu_selection(shot, screens.MAIN_MENU, True)
    if selected is not None:
        return MAIN_MENU, selected
    selected = screens.menu_selection(shot, screens.DIFFICULTY_MENU, False)
    if selected is not None:
        return DIFFICULTY_MENU, selected
    selected = screens.menu_selection(shot, screens.NETWORK_MENU, False)
    if selected is not None:
        return NETWORK_MENU, selected
    if not screens.text_problems(shot, HELP_LINES):
        return HELP, None
    kind = two_line_screen(shot)
    if kind:
        return kind, None
    if is_welcome is not None and is_welcome(shot):
        return WELCOME, None
    return UNKNOWN, None


def back_to_main_menu(test, game, timeout=30.0, is_welcome=None, may_exit=False):
    """Leaves whatever screen the game is on until the main menu shows.

    Returns (last shot, selected item, screens passed on the way); with
    may_exit, None if the game ends well (code 0) first, as it does when keys
    pressed before the way back chose Exit.
    """
    deadline = time.monotonic() + timeout
    passed = []
    unknown_since = None
    unknown_tries = 0
    while True:
        if not game.running():
            if may_exit and game.proc.returncode == 0:
                return None
            test.fail_on_screen("the game ended (code %s) on the way back to the main menu "
                                "after %s; stderr:\n%s" % (game.proc.returncode, passed,
                                                          game.stderr_text()[-2000:]))
        if time.monotonic() > deadline:
            test.fail_on_screen("no main menu within %.0f s; screens on the way: %s"
                                % (timeout, passed))
        shot = test.shot()
        kind, selected = classify(shot, is_welcome)
        if not passed or passed[-1] != kind:
            passed.append(kind)
        if kind == MAIN_MENU:
            return shot, selected, passed
        if kind != UNKNOWN:
            unknown_since = None
        if kind == MATCH:
            test.hold("Escape", 0.25)
        elif kind in (LIVES_MESSAGE, RESULT):
            test.hold("Return", 0.15)
        elif kind == DIFFICULTY_MENU:
            test.tap("Return")  # the only way on is a match, left next round with ESC
        elif kind in (HELP, CREDITS, WELCOME):
            test.tap("x")
        elif kind == NETWORK_MENU:
            test.tap("Escape")
        else:
            # Between two screens, or a picture we cannot name: x ends the
            # screens that wait for any key and does nothing anywhere else;
            # ESC, tried in turn, leaves the network screens (waiting for a
            # player, joining, typing the host, where x is a letter).
            unknown_since = unknown_since or time.monotonic()
            if time.monotonic() - unknown_since > 1.0:
                unknown_tries += 1
                test.tap("Escape" if unknown_tries % 2 == 0 else "x")
                unknown_since = None
        time.sleep(0.05)


def exit_from_main_menu(test, game, selected, timeout=10.0):
    """Moves the highlight to Exit the short way round, chooses it, and
    returns the exit code."""
    items = len(screens.MAIN_MENU)
    down = (EXIT_ITEM - selected) % items
    key, steps, step = ("Down", down, 1) if down <= items - down else ("Up", items - down, -1)
    for _ in range(steps):
        test.tap(key)
        selected = (selected + step) % items
        test.wait_for_menu(screens.MAIN_MENU, True, selected, game)
    test.tap("Return")
    return game.wait_exit(timeout)
