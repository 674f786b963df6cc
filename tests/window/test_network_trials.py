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
from harness.pixels import through_16bpp
from harness.text_lines import shows_line

GREEN = screens.MENU_GREEN
BLUE = screens.MESSAGE_BLUE
WAITING = "Waiting for the other player..."
OTHER_PLAYS_ON = "The other player is asked to press ENTER."
PRESS_ENTER = "Press enter to continue."
WAITING_Y = screens.line_y(7)
# The lives message's third line, and the row where a box once said who plays on.
PLAYS_ON_Y = screens.line_y(2)
OLD_BOX_Y = screens.line_y(9)
SECONDS_Y = screens.line_y(8)


def shows_frame_lives(shot, left, right):
    """The frame's two lives lines in its top left corner read so."""
    lines = ((screens.LIVES_LINE_YS[0], screens.LEFT_LIVES_PREFIX + str(left)),
             (screens.LIVES_LINE_YS[1], screens.RIGHT_LIVES_PREFIX + str(right)))
    return all(shows_line(shot, y, screens.LIVES_GREEN, text,
                          right_x=screens.LIVES_LINES_X + screens.FONT_W * len(text))
               for y, text in lines)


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
                shot = self.wait_for_screen(
                    lambda s: shows_line(s, 10, GREEN, "You play the %s." % text, right_x=638),
                    "the line naming the player's paddle", game=game)
                # Joined by address, no way of a code is told under it.
                self.check_screen(not shot.count(through_16bpp(GREEN), 320, 20, 640, 28),
                                  "a line under the paddle line in a match joined by address",
                                  shot)

    def test_join_a_game_says_a_code_goes_there_too_with_a_meeting_server(self):
        field = "Host name or address (and :port, if not 7007):"
        with_code = "Host name or address (and :port, if not 7007), or a code:"
        for args, line in (([], field), (["--meet", "127.0.0.1:1"], with_code)):
            with self.subTest(args=args):
                game = self.start_game(args=["--no-music"] + args)
                self.to_main_menu(game)
                self.choose(game, screens.MAIN_MENU, True,
                            screens.MAIN_MENU.index("Network Game"))
                self.choose(game, screens.NETWORK_MENU, False, 1)
                self.wait_for_screen(lambda s: shows_line(s, screens.line_y(2), GREEN, line),
                                     "the field's line %r" % line, game=game)
                game.stop()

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
        self.who_plays_on_is_told(missed[1], other[1])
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

    def who_plays_on_is_told(self, missed, other):
        """The side that missed is asked to press enter; on the other side,
        whose ENTER does nothing, the line in its place says who is asked."""
        with self.on(other):
            shot = self.shot()
            self.check_screen(shows_line(shot, PLAYS_ON_Y, BLUE, OTHER_PLAYS_ON) and
                              not shows_line(shot, PLAYS_ON_Y, BLUE, PRESS_ENTER) and
                              not shows_line(shot, OLD_BOX_Y, GREEN, OTHER_PLAYS_ON),
                              "the side that did not miss is not told that the other plays on, "
                              "in the third line's place", shot)
        with self.on(missed):
            shot = self.shot()
            self.check_screen(shows_line(shot, PLAYS_ON_Y, BLUE, PRESS_ENTER) and
                              not shows_line(shot, OLD_BOX_Y, GREEN, OTHER_PLAYS_ON),
                              "the side that missed is not asked to press enter", shot)

    def test_the_lives_lines_change_after_enter_as_offline_even_drawn_again(self):
        host, guest = self.start_pair()
        games = {"host": (host, self.host_display), "guest": (guest, self.guest_display)}
        for game, display in games.values():
            with self.on(display):
                self.wait_for_screen(screens.lives_message_shown, "the lives message",
                                     game=game, timeout=30)
        left_missed = "the left paddle missed" in host.stderr_text()
        missed, other = (games["host"], games["guest"]) if left_missed else \
            (games["guest"], games["host"])
        self.who_plays_on_is_told(missed[1], other[1])
        # Under the message the frame still shows the lives from before the
        # miss, on both sides, as an offline match's does.
        for game, display in games.values():
            with self.on(display):
                self.check_screen(shows_frame_lives(self.shot(), 3, 3),
                                  "the lives lines changed at the miss")
        # The side that missed stops: the other side draws its frame again
        # under the message, with the waiting line, and the lives stay.
        missed[0].proc.send_signal(signal.SIGSTOP)
        try:
            with self.on(other[1]):
                shot = self.wait_for_screen(
                    lambda s: shows_line(s, WAITING_Y, GREEN, WAITING) and
                    screens.lives_message_shown(s),
                    "the frame drawn again under the message", game=other[0], timeout=2.5)
                self.check_screen(shows_frame_lives(shot, 3, 3),
                                  "the lives lines changed when the frame was drawn again", shot)
                self.check_screen(shows_line(shot, PLAYS_ON_Y, BLUE, OTHER_PLAYS_ON),
                                  "the message drawn again lost its line", shot)
        finally:
            missed[0].proc.send_signal(signal.SIGCONT)
        # ENTER on the side that missed: both frames count the life lost.
        after = (2, 3) if left_missed else (3, 2)
        with self.on(missed[1]):
            self.wait_for_screen(lambda s: not shows_line(s, WAITING_Y, GREEN, WAITING) and
                                 screens.lives_message_shown(s),
                                 "the message again once the other is heard", game=missed[0])
            self.hold("Return", 0.2)
        for game, display in (missed, other):
            with self.on(display):
                self.wait_for_screen(
                    lambda s: self.shows_match(s) and not screens.lives_message_shown(s) and
                    shows_frame_lives(s, *after), "the lives lines after ENTER", game=game)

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
        self.compare_logs()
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
            self.assertEqual(read_log(watched_log), read_log(log), "the replay ran other steps")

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
            self.check_screen(shows_line(self.shot(), screens.line_y(3), GREEN,
                                         "Press a key to go back to the address field."),
                              "the line under the failure does not say where a key goes")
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
