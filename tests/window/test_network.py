"""A network match between two games on this machine, each on its own X
server: the host waits, the guest joins, each player's keys move their own
paddle on both screens, and both games log the same steps. ESC on one side
ends the match on both, and a guest of another protocol is turned away."""

import contextlib
import os
import random
import re
import socket
import time
import unittest

from harness import paths, pictures, screens
from harness.pixels import through_16bpp
from harness.relay import Relay, free_udp_port
from harness.testcase import GameTestCase
from harness.xserver import XServer

HIGHEST = screens.HIGHEST_PADDLE_TOP
LOWEST = screens.LOWEST_PADDLE_TOP


def read_log(path):
    try:
        with open(path) as f:
            return [line.split() for line in f if line.strip()]
    except FileNotFoundError:
        return []


class Network(GameTestCase):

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
        if link:
            relay = Relay(port, **link).start()
            self.addCleanup(relay.stop)
            joins = relay.port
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

    def test_each_player_steers_their_own_paddle_on_both_screens(self):
        self.play_and_compare(self.start_pair())

    def test_a_slow_bad_link_changes_nothing_the_two_agree_on(self):
        # 150 ms each way, up to 30 ms of jitter (which reorders), 5 % lost,
        # 3 % twice.
        self.play_and_compare(self.start_pair(delay=0.15, jitter=0.03, loss=0.05, repeat=0.03),
                              guesses_wrong=True)

    def test_a_quicker_bad_link_changes_nothing_the_two_agree_on(self):
        self.play_and_compare(self.start_pair(delay=0.05, jitter=0.02, loss=0.05, repeat=0.03),
                              guesses_wrong=True)

    def shows_pause_notice(self, shot):
        return shot.count(through_16bpp(screens.MENU_GREEN), 232, 232, 408, 250) > 0

    def wait_for_line(self, game, line, count=1):
        deadline = time.monotonic() + 10
        while game.stderr_text().count(line) < count:
            self.assertTrue(game.running(), game.stderr_text())
            self.assertLess(time.monotonic(), deadline, "no %r: %s" % (line, game.stderr_text()))
            time.sleep(0.05)

    def test_p_on_one_side_pauses_both_and_p_on_the_other_goes_on(self):
        host, guest = self.start_pair()
        with self.on(self.host_display):
            self.tap("p")
        self.wait_for_line(guest, "match paused by the other player")
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                first = self.wait_for_screen(self.shows_pause_notice, "the pause notice",
                                             game=game)
                time.sleep(0.3)
                self.check_screen(first.image.tobytes() == self.shot().image.tobytes(),
                                  "the table moved while paused")
        with self.on(self.guest_display):
            self.tap("p")
        self.wait_for_line(host, "match goes on")
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                seen = set()
                deadline = time.monotonic() + 5
                while len(seen) < 3:
                    self.assertLess(time.monotonic(), deadline, "the ball stands still after P")
                    shot = self.shot()
                    if screens.lives_message_shown(shot):
                        self.answer_lives_message()
                    elif self.shows_match(shot) and not self.shows_pause_notice(shot):
                        seen.add(self.table.ball_box(shot))
                    time.sleep(0.05)

    def test_a_guest_gone_without_a_word_is_lost_within_seconds(self):
        host, guest = self.start_pair()
        guest.stop()
        gone = time.monotonic()
        self.wait_for_line(host, "The connection to the other player was lost.")
        # Nothing heard for 3 s ends the match; ENet looks again now and then.
        self.assertLess(time.monotonic() - gone, 8.0)
        with self.on(self.host_display):
            self.tap("space")
            self.wait_for_menu(screens.MAIN_MENU, True, 0, host, "the host's main menu")

    def test_the_lives_message_shows_on_both_and_only_who_missed_plays_on(self):
        host, guest = self.start_pair()
        # Nobody plays: the ball soon passes a paddle.
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(screens.lives_message_shown, "the lives message",
                                     game=game, timeout=30)
        missed_left = "the left paddle missed" in host.stderr_text()
        missing, other = ((host, self.host_display), (guest, self.guest_display)) \
            if missed_left else ((guest, self.guest_display), (host, self.host_display))
        # ENTER on the side that did not miss plays nothing on.
        with self.on(other[1]):
            self.hold("Return", 0.3)
            time.sleep(0.3)
            self.check_screen(screens.lives_message_shown(self.shot()),
                              "the lives message went on the other player's ENTER")
        with self.on(missing[1]):
            self.hold("Return", 0.3)
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(
                    lambda s: self.shows_match(s) and not screens.lives_message_shown(s),
                    "play again after the ENTER of the player who missed", game=game)

    def test_a_match_played_to_its_end_ends_alike_on_both(self):
        host, guest = self.start_pair()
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
        for game, display in games:
            with self.on(display):
                self.wait_for_screen(screens.result_shown, "the result", game=game)
        host_steps, guest_steps = read_log(self.host_log), read_log(self.guest_log)
        self.assertEqual(host_steps, guest_steps, "the two games logged different matches")
        ends = [re.search(r"over at step (\d+)", g.stderr_text()).group(1) for g, _ in games]
        self.assertEqual(ends[0], ends[1], "the match ended at different steps")
        self.assertEqual(len(host_steps), int(ends[0]), "not every step was logged")
        for game, display in games:
            with self.on(display):
                self.hold("Return", 0.3)
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after it")

    def test_garbage_and_a_flood_at_the_host_change_nothing(self):
        import psutil
        host, guest = self.start_pair()
        self.host_port = int(host.args[host.args.index("--host") + 1])
        before = psutil.Process(host.proc.pid).memory_info().rss
        # Datagrams no game sends, from another port: ENet's and the game's
        # readers drop them, and the host holds no more memory for them.
        rng = random.Random(5)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            for i in range(20000):
                size = rng.choice((1, 4, 12, 48, 300, 1400))
                data = bytes(rng.getrandbits(8) for _ in range(size)) if i % 50 == 0 \
                    else b"BVXN" + bytes(size)
                s.sendto(data, ("127.0.0.1", self.host_port))
        self.play_and_compare((host, guest))
        grown = psutil.Process(host.proc.pid).memory_info().rss - before if host.running() else 0
        self.assertLess(grown, 16 << 20, "the host grew by %d bytes" % grown)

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
            self.hold("Escape", 0.3)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the guest's main menu")
        deadline = time.monotonic() + 10
        while "The other player left the match." not in host.stderr_text():
            self.assertLess(time.monotonic(), deadline,
                            "the host never heard the guest leave: %s" % host.stderr_text())
            time.sleep(0.05)

        if guesses_wrong:
            wrong = [int(m.group(1)) for m in re.finditer(
                r"(\d+) steps run again", host.stderr_text() + guest.stderr_text())]
            self.assertTrue(wrong and max(wrong) > 0,
                            "no guess was ever wrong: the link tested nothing (%s)" % wrong)
        host_steps, guest_steps = read_log(self.host_log), read_log(self.guest_log)
        common = min(len(host_steps), len(guest_steps))
        self.assertGreaterEqual(common, 180, "hardly a match was logged")
        self.assertEqual(host_steps[:common], guest_steps[:common],
                         "the two games logged different steps")
        # The logs hold what the players did: both paddles' keys are in them.
        self.assertTrue(any(int(step[1]) & 1 for step in host_steps[:common]), "no UP of the host")
        self.assertTrue(any(int(step[2]) & 2 for step in host_steps[:common]), "no DOWN of the guest")

    def test_the_network_menu_joins_the_host_typed_and_remembers_it(self):
        port = free_udp_port()
        host = self.start_game(args=["--verbose", "--no-music", "--host", str(port)])
        with self.on(self.host_display):
            self.wait_for_welcome(host)
            self.tap("space")
        guest = self.start_game(display=self.guest_display, args=["--verbose", "--no-music"])
        network = screens.MAIN_MENU.index("Network Game")
        with self.on(self.guest_display):
            self.to_main_menu(guest)
            # ESC leaves the network menu, and only that menu.
            self.choose(guest, screens.MAIN_MENU, True, network)
            self.wait_for_menu(screens.NETWORK_MENU, False, 0, guest, "the network menu")
            self.tap("Escape")
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu after ESC")
            self.choose(guest, screens.MAIN_MENU, True, network)
            self.choose(guest, screens.NETWORK_MENU, False, 1)
            # What is typed, a mistake taken back with BACKSPACE.
            self.xdotool("type", "--delay", "40", "127.0.0.1:%dq" % port)
            self.tap("BackSpace")
            self.tap("Return")
            self.wait_for_screen(self.shows_match, "the match joined from the menu", game=guest,
                                 timeout=15)
            self.hold("Escape", 0.3)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu after the match")
        settings = os.path.join(guest.folder.path, "config", "bolvex", "settings.cfg")
        with open(settings) as f:
            self.assertIn("join = 127.0.0.1:%d\n" % port, f.read())
        self.assertIn("joined 127.0.0.1:%d" % port, guest.stderr_text())

    def test_no_host_answering_is_said_and_the_menu_follows(self):
        port = free_udp_port()
        guest = self.start_game(display=self.guest_display,
                                args=["--verbose", "--no-music", "--join", "127.0.0.1:%d" % port])
        with self.on(self.guest_display):
            self.wait_for_welcome(guest)
            self.tap("space")
            deadline = time.monotonic() + 15
            while "No game answered at 127.0.0.1:%d." % port not in guest.stderr_text():
                self.assertTrue(guest.running(), guest.stderr_text())
                self.assertLess(time.monotonic(), deadline, guest.stderr_text())
                time.sleep(0.05)
            self.tap("space")
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu after it")


if __name__ == "__main__":
    unittest.main()
