"""Two network games on this machine, each on its own X server, for the
network window tests: a host and a guest that joins it straight or through a
relay that makes the link bad, keys and screenshots for either, and a match
played and compared by the two games' step logs."""

import contextlib
import os
import re
import time

from harness import paths, pictures, screens
from harness.relay import Relay, free_udp_port
from harness.text_lines import shows_line
from harness.testcase import GameTestCase
from harness.xserver import XServer

HIGHEST = screens.HIGHEST_PADDLE_TOP
LOWEST = screens.LOWEST_PADDLE_TOP


def read_log(path):
    """The step lines of a step log, its matches' # lines left out."""
    try:
        with open(path) as f:
            return [line.split() for line in f if line.strip() and not line.startswith("#")]
    except FileNotFoundError:
        return []


def log_headers(path):
    """The # line each match of a step log starts with, in order."""
    with open(path) as f:
        return [line.rstrip("\n") for line in f if line.startswith("#")]


class NetworkCase(GameTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        cls.guest_server = XServer()
        cls.guest_display = cls.guest_server.start()
        cls.host_display = cls.display

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.guest_server.stop()

    @contextlib.contextmanager
    def on(self, display):
        """Keys and screenshots go to this game's X server meanwhile."""
        before, self.display = self.display, display
        self.view = None
        try:
            yield
        finally:
            self.display = before
            self.view = None

    def shows_match(self, shot):
        return not screens.match_frame_problems(shot, self.table)

    def answer_lives_message(self):
        """ENTER on both sides: only the side that missed plays on with it,
        and on the other it does nothing."""
        for display in (self.host_display, self.guest_display):
            with self.on(display):
                self.hold("Return", 0.15)

    def wait_for_network_paddles(self, game, wanted, what, timeout=10.0):
        """As wait_for_paddles, a lives message on the way answered on both sides."""
        def ready(shot):
            if screens.lives_message_shown(shot):
                self.answer_lives_message()
                return False
            tops = self.table.paddle_tops(shot)
            return tops is not None and wanted(*tops)
        shot = self.wait_for_screen(
            ready, what, timeout=timeout, game=game,
            explain=lambda s: ["paddle tops %s" % (self.table.paddle_tops(s),)])
        return self.table.paddle_tops(shot)

    def start_pair(self, **link):
        """The host and a guest that joins it straight, or through a relay
        that makes the link as bad as link asks."""
        port = free_udp_port()
        self.host_log = os.path.join(self.work, "host-%d.log" % port)
        self.guest_log = os.path.join(self.work, "guest-%d.log" % port)
        joins = port
        self.relay = None
        if link:
            self.relay = Relay(port, **link).start()
            self.addCleanup(self.relay.stop)
            joins = self.relay.port
        host = self.start_game(args=["--verbose", "--no-music", "--host", str(port),
                                     "--step-log", self.host_log])
        guest = self.start_game(display=self.guest_display,
                                args=["--verbose", "--no-music", "--join",
                                      "127.0.0.1:%d" % joins, "--step-log", self.guest_log])
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_welcome(game)
                self.tap("space")
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the network match", game=game,
                                     timeout=15)
        return host, guest

    def wait_for_line(self, game, line, count=1, timeout=10):
        deadline = time.monotonic() + timeout
        while game.stderr_text().count(line) < count:
            self.assertTrue(game.running(), game.stderr_text())
            self.assertLess(time.monotonic(), deadline, "no %r: %s" % (line, game.stderr_text()))
            time.sleep(0.05)

    def told(self, game, line, what):
        """The line on stderr and on the screen, over the line that a key goes
        back to the menu."""
        self.wait_for_line(game, line)
        self.wait_for_screen(
            lambda s: not screens.text_problems(s, [(screens.line_y(0), screens.MENU_GREEN),
                                                    (screens.line_y(3), screens.MENU_GREEN)]),
            what, game=game)

    def leave(self, game, what):
        """ESC held ends the match; the player who left is told so, and a key
        goes back to the main menu."""
        self.hold("Escape", 0.3)
        self.told(game, "You left the match.", "the line for the player who left")
        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, what)

    def play_and_compare(self, games, guesses_wrong=False):
        host, guest = games
        # The host's player takes the left paddle up, the guest's the right down.
        with self.on(self.host_display):
            self.key_down("Up")
        with self.on(self.guest_display):
            self.key_down("s")
        try:
            for game, display in ((host, self.host_display), (guest, self.guest_display)):
                with self.on(display):
                    self.wait_for_network_paddles(game, lambda l, r: (l, r) == (HIGHEST, LOWEST),
                                                  "each paddle moved by its own player")
        finally:
            with self.on(self.host_display):
                self.key_up("Up")
            with self.on(self.guest_display):
                self.key_up("s")

        # Three seconds of play logged on both sides, both players tapping
        # their keys, which the other side cannot guess.
        deadline = time.monotonic() + 20
        taps = 0
        while min(len(read_log(self.host_log)), len(read_log(self.guest_log))) < 180:
            self.assertTrue(host.running() and guest.running(),
                            host.stderr_text() + guest.stderr_text())
            self.assertLess(time.monotonic(), deadline, "the steps were not logged")
            with self.on(self.host_display if taps % 2 else self.guest_display):
                self.tap(("Down", "Up", "w", "s")[taps % 4], held=0.05)
            taps += 1

        # ESC held on the guest's side ends the match on both.
        with self.on(self.guest_display):
            self.leave(guest, "the guest's main menu")
        deadline = time.monotonic() + 10
        while "The other player left the match." not in host.stderr_text():
            self.assertLess(time.monotonic(), deadline,
                            "the host never heard the guest leave: %s" % host.stderr_text())
            time.sleep(0.05)

        self.compare_logs()
        if guesses_wrong:
            wrong = [int(m.group(1)) for m in re.finditer(
                r"(\d+) steps run again", host.stderr_text() + guest.stderr_text())]
            self.assertTrue(wrong and max(wrong) > 0,
                            "no guess was ever wrong: the link tested nothing (%s)" % wrong)
        host_steps = read_log(self.host_log)
        self.assertGreaterEqual(len(host_steps), 180, "hardly a match was logged")
        # The logs hold what the players did: both paddles' keys are in them.
        self.assertTrue(any(int(step[1]) & 1 for step in host_steps), "no UP of the host")
        self.assertTrue(any(int(step[2]) & 2 for step in host_steps), "no DOWN of the guest")

    def compare_logs(self):
        """Left by either side, both logs hold the same steps, up to the one
        the Leave named, each after the same # line."""
        host_steps, guest_steps = read_log(self.host_log), read_log(self.guest_log)
        self.assertEqual(len(host_steps), len(guest_steps),
                         "the host logged %d steps and the guest %d"
                         % (len(host_steps), len(guest_steps)))
        self.assertEqual(host_steps, guest_steps, "the two games logged different steps")
        headers = [log_headers(log) for log in (self.host_log, self.guest_log)]
        self.assertEqual(len(headers[0]), 1, "the host's log has no # line of its match")
        self.assertTrue(headers[0][0].startswith("# Bolvex "), headers[0])
        self.assertEqual(headers[0], headers[1], "the two logs start differently")

    def play_whole_match(self, pair):
        """The match played to its result on both sides, each miss answered
        by the player who made it; both logs the same, to the last step."""
        host, guest = pair
        games = ((host, self.host_display), (guest, self.guest_display))
        # Nobody plays; after each miss the player who missed plays on, until
        # one side has no life left and both show the result.
        deadline = time.monotonic() + 150
        answered = 0
        while True:
            self.assertLess(time.monotonic(), deadline, "no result within the time")
            lines = host.stderr_text().count("paddle missed")
            if "network match over" in host.stderr_text() and \
                    "network match over" in guest.stderr_text():
                break
            if lines > answered:
                missed_left = host.stderr_text().split("paddle missed")[-2].rstrip().endswith("left")
                with self.on(self.host_display if missed_left else self.guest_display):
                    self.wait_for_screen(screens.lives_message_shown, "the lives message",
                                         game=host if missed_left else guest)
                    self.hold("Return", 0.3)
                answered = lines
            time.sleep(0.1)
        for (game, display), paddle in zip(games, ("left paddle (Player 1)",
                                                   "right paddle (Player 2)")):
            with self.on(display):
                shot = self.wait_for_screen(screens.network_result_shown, "the result", game=game)
                self.check_screen(shows_line(shot, screens.line_y(3), screens.MENU_GREEN,
                                             "You played the %s." % paddle),
                                  "the result does not say whose paddle was whose", shot)
        self.compare_logs()
        host_steps = read_log(self.host_log)
        ends = [re.search(r"over at step (\d+)", g.stderr_text()).group(1) for g, _ in games]
        self.assertEqual(ends[0], ends[1], "the match ended at different steps")
        self.assertEqual(len(host_steps), int(ends[0]), "not every step was logged")
        for game, display in games:
            with self.on(display):
                self.hold("Return", 0.3)
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after it")
