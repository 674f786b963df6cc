"""A network match tried as new players and strangers would: datagrams from
anyone at either side's port end nothing, each player is told which paddle
is theirs, that the other side has gone quiet and who is to play on after a
miss; a short press answers the lives message through a bad link; a peer
that never greets frees the host's place; a failed join goes back to where
it was typed."""

import glob
import os
import signal
import socket
import struct
import subprocess
import time
import unittest

import psutil

from harness import paths, screens
from harness.network import NetworkCase, free_udp_port, read_log
from harness.text_lines import shows_line

GREEN = screens.MENU_GREEN
WAITING = "Waiting for the other player..."
OTHER_PLAYS_ON = "The other player is asked to press ENTER."
WAITING_Y = screens.line_y(7)
SECONDS_Y = screens.line_y(8)
PLAYS_ON_Y = screens.line_y(9)


def enet_datagram(peer_field, *commands):
    """An ENet datagram: the header with its sent time, then the commands."""
    return struct.pack(">HH", peer_field | 0x8000, 1234) + b"".join(commands)


def enet_shaped_datagrams():
    """What a stranger who knows ENet might send: each of these reached
    parts of ENet that a hostile datagram has broken before."""
    connect = struct.pack(">BBH", 2 | 0x80, 0xFF, 1) + struct.pack(
        ">HBBIIIIIIIIII", 0, 0xFF, 0xFF, 1400, 32768, 1, 0, 0, 5000, 2, 2, 0xdeadbeef, 0)
    fragment = struct.pack(">BBH", 8 | 0x80, 0, 2) + struct.pack(
        ">HHIIII", 1, 100, 0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF, 0xFFFFFF00) + bytes(100)
    ping = struct.pack(">BBH", 5 | 0x80, 0xFF, 3)
    return [
        enet_datagram(0x0FFF, connect),                    # a connect from nobody we know
        enet_datagram(0, fragment),                        # a fragment of a huge message
        enet_datagram(0x0ABC, ping),                       # a peer id no one has
        enet_datagram(0x4000, ping),                       # compressed
        enet_datagram(0x3000, ping),                       # another session
        enet_datagram(0, struct.pack(">BBH", 14, 0, 4)),   # a command ENet does not know
    ]


class NetworkTrials(NetworkCase):

    def udp_port(self, game):
        """The port the game's ENet socket is bound to."""
        ports = [c.laddr.port for c in psutil.Process(game.proc.pid).connections(kind="udp")]
        self.assertTrue(ports, "the game has no UDP socket")
        return ports[0]

    def test_stray_datagrams_at_either_side_end_nothing(self):
        host, guest = self.start_pair()
        sizes = (0, 1, 4095, 4097, 5000, 65507)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            for game in (host, guest):
                to = ("127.0.0.1", self.udp_port(game))
                for size in sizes:
                    s.sendto(os.urandom(size), to)
                for _ in range(300):  # more in one burst than ENet reads in one call
                    s.sendto(os.urandom(8), to)
                for datagram in enet_shaped_datagrams():
                    s.sendto(datagram, to)
        self.play_and_compare((host, guest))
        for game in (host, guest):
            self.assertNotIn("connection to the other player was lost", game.stderr_text())
        dropped = int(host.stderr_text().split(" datagrams dropped")[0].rsplit(" ", 1)[-1])
        self.assertGreaterEqual(dropped, 300, "the host's filter saw too little of the junk")

    def test_each_side_is_told_its_paddle_at_the_start(self):
        host, guest = self.start_pair()
        for game, display, text in ((host, self.host_display, "left paddle (Player 1)"),
                                    (guest, self.guest_display, "right paddle (Player 2)")):
            with self.on(display):
                self.wait_for_screen(
                    lambda s: shows_line(s, 10, GREEN, "You play the %s." % text, right_x=638),
                    "the line naming the player's paddle", game=game)

    def test_a_quiet_other_side_is_told_and_the_line_goes(self):
        host, guest = self.start_pair()
        guest.proc.send_signal(signal.SIGSTOP)
        try:
            with self.on(self.host_display):
                self.wait_for_screen(lambda s: shows_line(s, WAITING_Y, GREEN, WAITING),
                                     "the host telling that the guest is quiet", game=host,
                                     timeout=2.5)
                # Under it, the seconds left before the match is given up,
                # counting down from the bound.
                for left in (14, 13):
                    self.wait_for_screen(
                        lambda s: shows_line(s, WAITING_Y, GREEN, WAITING) and
                        shows_line(s, SECONDS_Y, GREEN, "Giving up in %d s." % left),
                        "%d s left" % left, game=host, timeout=2.5)
        finally:
            guest.proc.send_signal(signal.SIGCONT)
        with self.on(self.host_display):
            self.wait_for_screen(lambda s: self.shows_match(s) and
                                 not shows_line(s, WAITING_Y, GREEN, WAITING),
                                 "the match again once the guest is heard", game=host)
        self.assertNotIn("was lost", host.stderr_text() + guest.stderr_text())

    def test_a_short_press_answers_the_lives_message_through_a_bad_link(self):
        # 50 ms each way, 5 % lost.
        host, guest = self.start_pair(delay=0.05, jitter=0.01, loss=0.05)
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(screens.lives_message_shown, "the lives message",
                                     game=game, timeout=30)
        left_missed = "the left paddle missed" in host.stderr_text()
        missed, other = ((host, self.host_display), (guest, self.guest_display)) \
            if left_missed else ((guest, self.guest_display), (host, self.host_display))
        # Only the side that did not miss is told that the other plays on.
        with self.on(other[1]):
            self.check_screen(shows_line(self.shot(), PLAYS_ON_Y, GREEN, OTHER_PLAYS_ON),
                              "no line for the side that did not miss")
        with self.on(missed[1]):
            self.check_screen(not shows_line(self.shot(), PLAYS_ON_Y, GREEN, OTHER_PLAYS_ON),
                              "the side that missed is told the other plays on")
        # While the message stands the steps go on as fast as in play, on both.
        logs = (self.host_log, self.guest_log)
        before = [len(read_log(log)) for log in logs]
        time.sleep(1.0)
        ran = [len(read_log(log)) - b for log, b in zip(logs, before)]
        self.assertGreater(min(ran), 40, "steps a second during the lives message: %s" % ran)
        with self.on(missed[1]):
            self.tap("Return", held=0.02)
        for game, display in (missed, other):
            with self.on(display):
                self.wait_for_screen(
                    lambda s: self.shows_match(s) and not screens.lives_message_shown(s),
                    "play again after a press of 20 ms", game=game, timeout=3)

    def test_the_guest_is_told_and_goes_back_when_the_host_leaves_unheard(self):
        # Through a bad link whose relay, once the host says goodbye, loses
        # every word of the guest's: the goodbye is never acknowledged.
        host, guest = self.start_pair(delay=0.05, jitter=0.02, loss=0.05,
                                      mute_guest_after_goodbye=True)
        with self.on(self.host_display):
            self.leave(host, "the host's main menu")
        self.assertTrue(self.relay.goodbye_seen, "the host's goodbye never passed the relay")
        with self.on(self.guest_display):
            self.told(guest, "The other player left the match.", "the guest told the host left")
            self.tap("space")
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the guest's main menu")

    def test_both_sides_keep_the_match_as_a_replay_with_the_steps_they_agreed(self):
        host, guest = self.start_pair()
        deadline = time.monotonic() + 20
        while min(len(read_log(self.host_log)), len(read_log(self.guest_log))) < 120:
            self.assertLess(time.monotonic(), deadline, "the steps were not logged")
            time.sleep(0.05)
        with self.on(self.guest_display):
            self.leave(guest, "the guest's main menu")
        with self.on(self.host_display):
            self.told(host, "The other player left the match.", "the host told the guest left")
        for game in (host, guest):
            game.stop()  # the replays are watched on the host's screen
        for game, log in ((host, self.host_log), (guest, self.guest_log)):
            replays = glob.glob(os.path.join(game.settings_home, "bolvex", "replays",
                                             "*_two-players.bvr"))
            self.assertEqual(len(replays), 1, game.stderr_text())
            watched_log = log + ".watched"
            watching = self.start_game(args=["--replay", replays[0], "--step-log", watched_log])
            self.wait_for_welcome(watching)
            self.tap("space")
            # Where the match was left, the replay ends the game by itself.
            self.assertEqual(watching.wait_exit(30), 0, watching.stderr_text())
            watched = [line.split() for line in open(watched_log) if not line.startswith("#")]
            self.assertEqual(watched, read_log(log), "the replay ran other steps")

    def silent_peer(self, role, port, seconds=15):
        peer = subprocess.Popen([paths.env_path("BOLVEX_SILENT_PEER"), role, str(port),
                                 str(seconds)], stdout=subprocess.PIPE, text=True)
        self.addCleanup(peer.kill)
        self.assertEqual(peer.stdout.readline().strip(), "ready")
        return peer

    def test_a_peer_that_never_greets_frees_the_hosts_place(self):
        port = free_udp_port()
        host = self.start_game(args=["--verbose", "--no-music", "--host", str(port)])
        self.wait_for_welcome(host)
        self.tap("space")
        self.wait_for_line(host, "hosting on port")
        peer = self.silent_peer("join", port)
        self.assertEqual(peer.stdout.readline().strip(), "connected")
        self.wait_for_line(host, "a peer that never greeted was let go")
        self.assertEqual(peer.stdout.readline().strip(), "disconnected")
        guest = self.start_game(display=self.guest_display,
                                args=["--verbose", "--no-music", "--join", "127.0.0.1:%d" % port])
        with self.on(self.guest_display):
            self.wait_for_welcome(guest)
            self.tap("space")
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match with the real guest",
                                     game=game, timeout=15)

    def test_a_host_that_never_answers_is_told_and_typed_again(self):
        port = free_udp_port()
        self.silent_peer("host", port)
        guest = self.start_game(display=self.guest_display, args=["--verbose", "--no-music"])
        network = screens.MAIN_MENU.index("Network Game")
        with self.on(self.guest_display):
            self.to_main_menu(guest)
            self.choose(guest, screens.MAIN_MENU, True, network)
            self.choose(guest, screens.NETWORK_MENU, False, 1)
            self.xdotool("type", "--delay", "40", "127.0.0.1:%d" % port)
            self.tap("Return")
            asked = time.monotonic()
            self.told(guest, "No game answered at 127.0.0.1:%d." % port, "the join's failure")
            self.assertLess(time.monotonic() - asked, 8.0)
            # A key goes back to the typing field, the text still there.
            self.tap("space")
            self.wait_for_screen(
                lambda s: shows_line(s, screens.line_y(4), GREEN, "127.0.0.1:%d_" % port),
                "the typing field with the address that failed", game=guest)
            self.tap("Escape")
            self.wait_for_menu(screens.NETWORK_MENU, False, 0, guest, "the network menu")
        settings = os.path.join(guest.folder.path, "config", "bolvex", "settings.cfg")
        if os.path.exists(settings):
            with open(settings) as f:
                self.assertNotIn("join =", f.read(), "an address where no game answered was kept")


if __name__ == "__main__":
    unittest.main()
