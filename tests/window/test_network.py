"""A network match between two games on this machine, each on its own X
server: the host waits, the guest joins, each player's keys move their own
paddle on both screens, and both games log the same steps. ESC on one side
ends the match on both, and a guest of another protocol is turned away."""

import os
import random
import socket
import time
import unittest

from harness import screens
from harness.network import HIGHEST, LOWEST, NetworkCase, free_udp_port, log_headers, read_log
from harness.pixels import through_16bpp
from harness.text_lines import shows_line


class Network(NetworkCase):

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

    def test_p_on_one_side_pauses_both_and_p_on_the_other_goes_on(self):
        host, guest = self.start_pair()
        with self.on(self.host_display):
            self.tap("p")
        self.wait_for_line(guest, "match paused by the other player")
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                first = self.wait_for_screen(self.shows_pause_notice, "the pause notice",
                                             game=game)
                # Past the time that would tell the other side quiet: in a
                # pause the two still hear each other.
                time.sleep(0.9)
                self.check_screen(first.image.tobytes() == self.shot().image.tobytes(),
                                  "the table moved, or a line came, while paused")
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
        self.wait_for_line(host, "The connection to the other player was lost.", timeout=25)
        # Nothing heard for 15 s ends the match, and no sooner: the guest's
        # last inputs left just before it was stopped.
        waited = time.monotonic() - gone
        self.assertGreater(waited, 14.0)
        self.assertLess(waited, 20.0)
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
        self.play_whole_match(self.start_pair())

    def test_a_whole_match_through_the_cross_play_link_ends_alike_on_both(self):
        # The Linux pair through the link the Windows and Linux games play
        # over in the Wine tests: 50 ms each way, up to 20 ms more, 5 % lost,
        # 3 % twice. Neither side may lose the other on the way.
        host, guest = self.start_pair(delay=0.05, jitter=0.02, loss=0.05, repeat=0.03)
        self.play_whole_match((host, guest))
        for game in (host, guest):
            self.assertIn("(played to its end;", game.stderr_text())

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

    def test_the_network_menu_joins_the_host_typed_and_remembers_it(self):
        port = free_udp_port()
        self.host_log = os.path.join(self.work, "host-%d.log" % port)
        self.guest_log = os.path.join(self.work, "guest-%d.log" % port)
        host = self.start_game(args=["--verbose", "--no-music", "--host", str(port),
                                     "--step-log", self.host_log])
        with self.on(self.host_display):
            self.wait_for_welcome(host)
            self.tap("space")
        guest = self.start_game(display=self.guest_display,
                                args=["--verbose", "--no-music", "--step-log", self.guest_log])
        network = screens.MAIN_MENU.index("Network Game")
        with self.on(self.guest_display):
            self.to_main_menu(guest)
            # An offline match first: the network match's steps follow its own
            # in the run's one log.
            self.choose(guest, screens.MAIN_MENU, True,
                        screens.MAIN_MENU.index("New Game (2 Players)"))
            self.wait_for_screen(self.shows_match, "the offline match", game=guest)
            while len(read_log(self.guest_log)) < 30:
                self.assertTrue(guest.running(), guest.stderr_text())
                time.sleep(0.05)
            self.hold("Escape", 0.3)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu after it")
            offline_steps = len(read_log(self.guest_log))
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
            while len(read_log(self.guest_log)) < offline_steps + 60:
                self.assertTrue(guest.running(), guest.stderr_text())
                time.sleep(0.05)
            self.leave(guest, "the main menu after the match")
        settings = os.path.join(guest.folder.path, "config", "bolvex", "settings.cfg")
        with open(settings) as f:
            self.assertIn("join = 127.0.0.1:%d\n" % port, f.read())
        self.assertIn("joined 127.0.0.1:%d" % port, guest.stderr_text())
        self.wait_for_line(host, "The other player left the match.")
        # The guest's one log: the offline match, then the network match,
        # the same steps as the host's.
        headers = log_headers(self.guest_log)
        self.assertEqual(len(headers), 2, headers)
        self.assertIn(": a match, two players:", headers[0])
        self.assertEqual(headers[1:], log_headers(self.host_log))
        guest_steps = read_log(self.guest_log)
        self.assertGreaterEqual(offline_steps, 30)
        self.assertEqual(guest_steps[:offline_steps][-1][0], str(offline_steps - 1),
                         "the offline match's steps were not kept whole")
        self.assertEqual(guest_steps[offline_steps:], read_log(self.host_log),
                         "the network match from the menu logged other steps than the host")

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
            # Joined from the command line, a key goes to the main menu.
            self.wait_for_screen(lambda s: shows_line(s, screens.line_y(3), screens.MENU_GREEN,
                                                      "Press a key to go back to the menu."),
                                 "the line saying a key goes back to the menu", game=guest)
            self.tap("space")
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu after it")


if __name__ == "__main__":
    unittest.main()
