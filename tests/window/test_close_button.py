"""The window's close button, as a window manager reports it (a WM_PROTOCOLS
client message carrying WM_DELETE_WINDOW), ends the game from every wait,
with code 0 and at once."""

import ctypes
import ctypes.util
import sys
import time
import unittest

import harness as h
import navigate as nav

CLOSE_BOUND = 3.0  # seconds; the game notices the flag within a frame or a rest(1)

CLIENT_MESSAGE = 33  # X event type


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Xlib:
    """The few libX11 calls a window manager makes to close a window."""

    def __init__(self):
        path = ctypes.util.find_library("X11") or "libX11.so.6"
        x = self.lib = ctypes.CDLL(path)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_int)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_XEvent)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        # Xlib's own handler ends the process on an X error, for instance a
        # window that went away between the search and the message.
        self.errors = 0

        def on_error(_display, _event):
            self.errors += 1
            return 0

        self._handler = _ERROR_HANDLER(on_error)
        x.XSetErrorHandler(self._handler)

    def open(self, display):
        d = self.lib.XOpenDisplay(display.encode())
        if not d:
            raise RuntimeError("cannot open X display %s" % display)
        return d

    def accepts_delete(self, d, window):
        """Whether the window lists WM_DELETE_WINDOW in its WM_PROTOCOLS."""
        x = self.lib
        wanted = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        atoms = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_int()
        if not x.XGetWMProtocols(d, window, ctypes.byref(atoms), ctypes.byref(count)):
            return False
        found = any(atoms[i] == wanted for i in range(count.value))
        x.XFree(atoms)
        return found

    def send_delete(self, d, window):
        """The message a window manager sends when the close button is clicked."""
        x = self.lib
        event = _XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        before = self.errors
        ok = x.XSendEvent(d, window, 0, 0, ctypes.byref(event))
        x.XSync(d, 0)
        return ok and self.errors == before


def result_up(shot):
    return nav.two_line_screen(shot) == nav.RESULT


def help_up(shot):
    return not h.text_problems(shot, nav.HELP_LINES)


def credits_up(shot):
    return nav.two_line_screen(shot) == nav.CREDITS


class CloseButton(h.GameTestCase):

    times = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x = Xlib()
        cls.xdisplay = cls.x.open(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.x.lib.XCloseDisplay(cls.xdisplay)
        if cls.times:
            print("\nclose-button times: " + ", ".join(
                "%s %s" % (name, "%.3f s" % t if t is not None else "no end")
                for name, t in cls.times.items()), file=sys.stderr)
        super().tearDownClass()

    def game_window(self, game, timeout=5.0):
        """The game's top-level window, the one a window manager would close.

        Allegro names it after the executable and sets no _NET_WM_PID, so the
        search goes by name; each test class has its own X server.
        """
        deadline = time.monotonic() + timeout
        while True:
            out = h.run_tool(["xdotool", "search", "--name", "^bolvex$"], self.display,
                             check=False).stdout.split()
            windows = [int(w) for w in out if self.x.accepts_delete(self.xdisplay, int(w))]
            if len(windows) == 1:
                return windows[0]
            if time.monotonic() > deadline:
                self.fail("expected one window of the game taking WM_DELETE_WINDOW, found %s "
                          "(all its windows: %s)" % (windows, out))
            time.sleep(0.1)

    def close_and_time(self, game, window):
        """Seconds from the close message to the end of the process, and its code."""
        self.assertTrue(game.running(), "the game ended before the close button: %s"
                        % game.stderr_text()[-2000:])
        start = time.monotonic()
        self.assertTrue(self.x.send_delete(self.xdisplay, window), "the close message was refused")
        deadline = start + CLOSE_BOUND
        while game.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.002)
        took = time.monotonic() - start
        code = game.proc.poll()
        return took, code

    # -- ways to each wait, from a fresh start

    def to_welcome(self, game):
        self.wait_for_welcome(game)

    def to_main_menu(self, game):
        self.wait_for_welcome(game)
        self.tap("space")
        self.wait_for_menu(h.MAIN_MENU, True, 0, game)

    def choose(self, game, item):
        self.to_main_menu(game)
        for i in range(1, item + 1):
            self.tap("Down")
            self.wait_for_menu(h.MAIN_MENU, True, i, game)
        self.tap("Return")

    def to_difficulty_menu(self, game):
        self.choose(game, 0)
        self.wait_for_menu(h.DIFFICULTY_MENU, False, 0, game, "the difficulty menu")

    def to_help(self, game):
        self.choose(game, h.MAIN_MENU.index("Help"))
        self.wait_for_screen(help_up, "the help screen", game=game)

    def to_credits(self, game):
        self.choose(game, h.MAIN_MENU.index("Credits"))
        self.wait_for_screen(credits_up, "the credits screen", game=game)

    def to_two_player_match(self, game):
        self.choose(game, h.MAIN_MENU.index("New Game (2 Players)"))
        self.wait_for_screen(lambda s: nav.classify(s)[0] == nav.MATCH, "a match frame", game=game)
        time.sleep(0.5)  # well into play
        self.check_screen(nav.classify(self.shot())[0] == nav.MATCH, "no longer in play")

    def to_computer_match(self, game):
        self.choose(game, h.MAIN_MENU.index("New Game (0 Players)"))
        self.wait_for_menu(h.DIFFICULTY_MENU, False, 0, game, "the difficulty menu")
        self.tap("Return")
        self.wait_for_screen(lambda s: nav.classify(s)[0] == nav.MATCH, "a match frame", game=game)

    def to_lives_message(self, game):
        # Nobody at the keys: a paddle misses within seconds.
        self.to_two_player_match(game)
        self.wait_for_screen(h.lives_message_shown, "the lives message in rows 180..217",
                             timeout=40, game=game)

    def to_result(self, game):
        self.to_two_player_match(game)
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            shot = self.wait_for_screen(lambda s: h.lives_message_shown(s) or result_up(s),
                                        "a lives message or the result", timeout=40, game=game)
            if result_up(shot):
                return
            self.hold("Return", 0.15)
            self.wait_for_screen(lambda s: nav.classify(s)[0] == nav.MATCH,
                                 "play after the lives message", game=game)
        self.fail("no result within 90 s")

    CASES = [
        ("welcome screen", "to_welcome"),
        ("main menu", "to_main_menu"),
        ("difficulty menu", "to_difficulty_menu"),
        ("help screen", "to_help"),
        ("credits screen", "to_credits"),
        ("two-player match", "to_two_player_match"),
        ("computer match", "to_computer_match"),
        ("lives message", "to_lives_message"),
        ("result screen", "to_result"),
    ]

    def test_close_button_ends_every_wait(self):
        for name, way in self.CASES:
            with self.subTest(wait=name):
                game = self.start_game(hard_timeout=150)
                try:
                    window = self.game_window(game)
                    getattr(self, way)(game)
                    # Still waiting there a moment later: the close is what ends it.
                    time.sleep(0.3)
                    self.assertTrue(game.running(), "the game ended by itself on the %s" % name)
                    took, code = self.close_and_time(game, window)
                    self.times[name] = took if code is not None else None
                    self.assertIsNotNone(code, "the game still runs %.1f s after the close "
                                         "button on the %s" % (CLOSE_BOUND, name))
                    self.assertEqual(code, 0, "exit code after closing on the %s; stderr:\n%s"
                                     % (name, game.stderr_text()[-2000:]))
                finally:
                    game.stop()


if __name__ == "__main__":
    unittest.main()
