"""The Windows build under Wine hosts by code through bolvex-meet, in the
simulated internet of harness/internet.py: the meeting server on the public
side, the Windows host behind a symmetric router (a port of its own for every
destination, so that no punch gets through), and a Linux guest behind a plain
one joins by the code read off the Windows game's screen. The two meet through
the server's relay: its ENet socket talks to the server through the intercept
callback and the relay's datagrams reach its ENet, as on Linux. Both players
steer, the two step logs agree, and both sides say they went by the relay."""

import os
import unittest

from harness.meeting import CODE_LINE, GUEST_WAY, HOST_WAY, MEET_PORT, RELAY, SERVER
from harness.runs import Game, RunFolder
from wine_network import WineInternetCase, windows_path

# The game's bound on each wait of the meeting (three of them before the relay
# is taken), with room for Wine, which starts and answers slower than Linux.
BOUND = 3.0


class WineMeet(WineInternetCase):

    def test_a_windows_host_behind_a_symmetric_router_plays_a_linux_guest_by_the_relay(self):
        net = self.meet_internet([dict(symmetric=True), dict()])
        r1, r2 = net.routers
        host_log = os.path.join(self.work, "windows-host.log")
        guest_log = os.path.join(self.work, "linux-guest.log")
        host = self.start_wine_game(
            hard_timeout=150, launcher=net.in_ns(r1.homes[0], []),
            args=["--verbose", "--no-music", "--meet", SERVER, "--host", "--step-log",
                  windows_path(host_log)])
        self.past_welcome(host, self.wine_display)

        # The code as the player reads it off the Windows game's screen, the
        # same as its --verbose line says.
        code = self.said(host, CODE_LINE, "the code", 15)
        with self.on(self.wine_display):
            self.wait_for_lines(host, {2: "Players join by code: " + code},
                                "the code on the host's screen")

        guest = Game(RunFolder(self.work), self.linux_display, hard_timeout=150,
                     wrapper=net.in_ns(r2.homes[0], []),
                     args=["--verbose", "--no-music",
                           "--meet", "%s:%d" % (SERVER, MEET_PORT), "--join", code,
                           "--step-log", guest_log])
        self.games.append(guest.start())
        self.past_welcome(guest, self.linux_display)
        sides = ((host, self.wine_display, "Up"), (guest, self.linux_display, "s"))
        for game, display, _ in sides:
            with self.on(display):
                # The punch's tries, the relay after them, and the greeting.
                self.wait_for_screen(self.shows_match, "the match met by code", game=game,
                                     timeout=3 * BOUND + 30,
                                     explain=lambda shot, g=game: [g.stderr_text()])
        self.assertEqual(self.said(guest, GUEST_WAY, "the guest's way", 5), RELAY)
        self.assertEqual(self.said(host, HOST_WAY, "the host's way", 5), RELAY)

        self.steer_until_logged(host, guest, sides, host_log, guest_log)

        # The Linux guest leaves; the Windows host hears it through the relay.
        with self.on(self.linux_display):
            self.hold("Escape", 0.3)
        self.wait_for_stderr(guest, "You left the match.")
        self.wait_for_stderr(host, "The other player left the match.")
        self.assert_logs_agree(host_log, guest_log)


if __name__ == "__main__":
    unittest.main()
