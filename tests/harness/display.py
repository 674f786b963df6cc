"""Where the game's picture is on a screen larger than 640x480: in its window,
a whole number of times larger, or fullscreen, centred on black."""

import time

from harness import screens
from harness.screens import BLACK
from harness.xserver import child_boxes, give_focus, screen_size, top_level_windows

TITLE = "Bolvex"


def game_window(display):
    """The game's window (a TopLevel), or None: fullscreen shows none."""
    found = [w for w in top_level_windows(display) if w.name == TITLE]
    return found[0] if len(found) == 1 else None


def drawing_area(display, window, size):
    """Where a window of the game shows a picture of that size (width,
    height): the whole window, or, where Wine draws the window's frame
    itself (no window manager), the child window inside it; None if neither
    is of that size."""
    def size_of(box):
        return (box[2] - box[0], box[3] - box[1])
    if size_of(window.box) == size:
        return window.box
    for box in child_boxes(display, window.id):
        if size_of(box) == size:
            return box
    return None


def centred_box(display, scale):
    """Where a fullscreen game shows its picture at that scale."""
    width, height = screen_size(display)
    w, h = screens.SCREEN_W * scale, screens.SCREEN_H * scale
    x0, y0 = (width - w) // 2, (height - h) // 2
    return (x0, y0, x0 + w, y0 + h)


def border_problems(shot, box):
    """What is not black around the box on a shot of the whole screen."""
    x0, y0, x1, y1 = box
    strips = [(0, 0, shot.width, y0), (0, y1, shot.width, shot.height),
              (0, y0, x0, y1), (x1, y0, shot.width, y1)]
    problems = []
    for strip in strips:
        sx0, sy0, sx1, sy1 = strip
        area = (sx1 - sx0) * (sy1 - sy0)
        if area and shot.count(BLACK, *strip, tol=0) != area:
            problems.append("not all black in %s: %s" % (strip, sorted(
                shot.colours(*strip).items(), key=lambda kv: -kv[1])[:3]))
    return problems


class DisplayWatcher:
    """For a test: follows the game between its window and fullscreen."""

    def start_in_window(self, scale, *args):
        """A game started with --verbose (and args), followed into its window."""
        game = self.start_game(args=("--verbose",) + args)
        self.wait_for_display(game, "X11 window", 1)
        self.follow_window(game, scale)
        return game

    def follow_window(self, game, scale, timeout=10.0):
        """Waits for the game's window at that scale, gives it the keyboard
        focus as a window manager would, and reads the picture from it."""
        deadline = time.monotonic() + timeout
        want = (screens.SCREEN_W * scale, screens.SCREEN_H * scale)
        while True:
            window = game_window(self.display)
            box = window and drawing_area(self.display, window, want)
            if box:
                break
            if time.monotonic() > deadline or not game.running():
                self.fail_on_screen("no %dx%d window titled %r came up (found %s); stderr:\n%s"
                                    % (want + (TITLE, window, game.stderr_text()[-1500:])))
            time.sleep(0.05)
        while not give_focus(self.display, window.id):
            if time.monotonic() > deadline:
                self.fail_on_screen("the game's window did not take the keyboard focus")
            time.sleep(0.05)
        self.view = (box, scale)
        return window

    def follow_fullscreen(self, scale):
        self.view = (centred_box(self.display, scale), scale)

    def wait_for_display(self, game, kind, count, timeout=15.0):
        """Waits until --verbose has told of count displays of this kind
        ("X11 window", "X11 fullscreen"...); the last such line."""
        deadline = time.monotonic() + timeout
        while True:
            lines = [line for line in game.stderr_text().splitlines()
                     if line.startswith("bolvex: display: %s," % kind)]
            if len(lines) >= count:
                return lines[-1]
            if time.monotonic() > deadline or not game.running():
                self.fail_on_screen("no display %d of kind %r; stderr:\n%s"
                                    % (count, kind, game.stderr_text()[-1500:]))
            time.sleep(0.05)
