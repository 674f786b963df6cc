"""The Windows build under Wine hosts by code through the BitTorrent DHT, in
the simulated internet of harness/internet.py: two homes behind ordinary
firewalled routers, a fresh swarm of Debian's libtorrent nodes on the public
side (harness/dht_swarm.py), no meeting server and no route out. The Windows
host's own node reads its datagrams in ENet's intercept and sends through
the ENet host's Winsock socket; a Linux guest in the other home joins by the
code read off the Windows game's screen (the same as its --verbose line).
Both sides say and show they met by way of "the internet", both players
steer, every miss is answered by the player who made it until the match's
result, and the two step logs are the same to the last step. Wine runs
inside the host's home, its wineserver too; every namespace's output chain
counts the datagrams sent outside the simulated ranges, Wine's own included,
and the case fails unless the count is 0."""

import os
import re
import time
import unittest

from harness import dht_swarm, navigate, screens
from harness.internet import Internet
from harness.meeting import GUEST_WAY, HOST_WAY, INTERNET
from harness.runs import Game, RunFolder
from harness.text_lines import read_line, shows_line
from wine_network import MATCH_SECONDS, WineInternetCase, windows_path

OWN_CODE = re.compile(r"bolvex: dht: code ([0-9A-Z]{3}-[0-9A-Z]{3})")
JOIN = "Players join by code: "
# The guest is told within 30 s when nothing reaches the host; the Windows
# host starts and answers slower than Linux, on a busy machine slower still.
JOIN_BOUND = 30.0
MARGIN = 10.0
# Wine's services start before the game, and the code comes at once after.
CODE_TIMEOUT = 20
PLAYING = MATCH_SECONDS + JOIN_BOUND + 60


class WineDhtJoin(WineInternetCase):

    def dht_internet(self):
        """Two plain homes, a fresh swarm, and the count of what leaves the
        simulated ranges; the bootstrap nodes the games are given."""
        net = Internet()
        net.add_router()
        net.add_router()
        try:
            net.start()
        finally:
            self.addCleanup(self.leave_nothing_behind, net)
        try:
            nodes = dht_swarm.start_swarm(net)
        except RuntimeError as e:
            self.fail(str(e))
        bootstrap = ",".join("%s:%d" % (address, dht_swarm.NODE_PORT) for address in nodes[:8])
        return net, bootstrap

    def assert_nothing_sent_outside(self, net):
        counts = dht_swarm.sent_outside(net)
        self.assertEqual({ns: n for ns, n in counts.items() if n}, {},
                         "datagrams sent outside the simulated ranges")
        for router in net.routers:
            self.assertIn(router.homes[0], counts)

    def code_on_screen(self, host):
        """The code as the Windows host's player reads it off the screen,
        the same as its --verbose line says."""
        code = self.said(host, OWN_CODE, "the code", CODE_TIMEOUT)
        read = {}

        def shows(shot):
            read["line"] = read_line(shot, screens.line_y(2), screens.MENU_GREEN)
            return read["line"] == JOIN + code
        with self.on(self.wine_display):
            self.wait_for_screen(shows, "the code on the host's screen", game=host, timeout=15,
                                 explain=lambda s: ["line 2 reads %r" % read.get("line"),
                                                    host.stderr_text()])
        return read["line"][len(JOIN):]

    def test_a_windows_host_by_code_through_the_dht_plays_a_linux_guest_to_the_result(self):
        net, bootstrap = self.dht_internet()
        r1, r2 = net.routers
        host_log = os.path.join(self.work, "windows-host.log")
        guest_log = os.path.join(self.work, "linux-guest.log")
        host = self.start_wine_game(
            hard_timeout=PLAYING, launcher=net.in_ns(r1.homes[0], []),
            args=["--verbose", "--no-music", "--dht-bootstrap", bootstrap, "--host",
                  "--step-log", windows_path(host_log)])
        self.past_welcome(host, self.wine_display)
        code = self.code_on_screen(host)

        guest = Game(RunFolder(self.work), self.linux_display, hard_timeout=PLAYING,
                     wrapper=net.in_ns(r2.homes[0], []),
                     args=["--verbose", "--no-music", "--dht-bootstrap", bootstrap,
                           "--step-log", guest_log, "--join", code])
        self.games.append(guest.start())
        self.past_welcome(guest, self.linux_display)
        began = time.monotonic()
        sides = ((host, self.wine_display, "Up"), (guest, self.linux_display, "s"))
        for game, display, _ in sides:
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match met by code", game=game,
                                     timeout=JOIN_BOUND + MARGIN,
                                     explain=lambda shot: [host.stderr_text(),
                                                           guest.stderr_text()])
        took = time.monotonic() - began
        self.assertEqual(self.said(guest, GUEST_WAY, "the guest's way", 5), INTERNET,
                         guest.stderr_text())
        self.assertEqual(self.said(host, HOST_WAY, "the host's way", 5), INTERNET,
                         host.stderr_text())
        # Each found the other at its router's public address: the one the
        # DHT's nodes stored for the game's own socket.
        self.assertIn("dht: the host found at %s:" % r1.wan_address, guest.stderr_text())
        self.assertIn("dht: the guest found at %s:" % r2.wan_address, host.stderr_text())
        # The way is told on both screens over the match's first seconds.
        for game, display, _ in sides:
            with self.on(display):
                self.wait_for_screen(
                    lambda s: shows_line(s, 20, screens.MENU_GREEN, "Joined by code: " + INTERNET,
                                         right_x=638),
                    "the way on the match's screen", game=game, timeout=3)
        times = [re.search(pattern, game.stderr_text()) for game, pattern in (
            (host, r"dht: announced after (\d+) ms"),
            (guest, r"dht: the host found at \S+ after (\d+) ms"),
            (host, r"dht: the guest found at \S+ after (\d+) ms"))]
        print("the Windows host met by %s %.1f s after the Linux guest started (ms: the "
              "host's announce, the host found, the guest found: %s)"
              % (INTERNET, took, ", ".join(t.group(1) if t else "-" for t in times)))

        self.steer_until_logged(host, guest, sides, host_log, guest_log)
        end = self.play_to_the_result(host, guest, sides, guest)
        self.assert_logs_agree(host_log, guest_log, end)

        # The greeting stopped the DHT on both sides; both leave the result
        # for the main menu, and the Windows game exits cleanly.
        for game in (host, guest):
            self.assertIn("bolvex: dht: stopped after", game.stderr_text())
        for game, display, _ in sides:
            with self.on(display):
                self.press_enter()
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after it")
        with self.on(self.wine_display):
            self.assertEqual(navigate.exit_from_main_menu(self, host, 0, timeout=15), 0)
        guest.stop()
        self.assert_nothing_sent_outside(net)


if __name__ == "__main__":
    unittest.main()
