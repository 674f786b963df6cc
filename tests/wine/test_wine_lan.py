"""The Windows build under Wine hosts on a home network, in the simulated
internet of harness/internet.py: one router, two machines behind it, no
meeting server. The Windows host answers the Linux guest's look for games
(its interfaces from the IP helper, its machine name from Winsock) with its
code, and the guest given that code joins it on the same network. Both
players steer and the two step logs agree."""

import os
import re
import unittest

from harness.internet import Internet
from harness.runs import Game, RunFolder
from wine_network import WineInternetCase, windows_path

CODE_LINE = re.compile(r"bolvex: answering games looked for on this network as (.*), "
                       r"code ([0-9A-Z]{3}-[0-9A-Z]{3})")
JOINED = re.compile(r"bolvex: joining by code (\S+) by way of the same network \(([0-9.]+):")


class WineLan(WineInternetCase):

    def test_a_windows_host_on_the_home_network_is_joined_by_its_code_from_linux(self):
        net = Internet()
        net.add_router(homes=2)
        try:
            net.start()
        finally:
            self.addCleanup(self.leave_nothing_behind, net)
        r1 = net.routers[0]
        host_log = os.path.join(self.work, "windows-host.log")
        guest_log = os.path.join(self.work, "linux-guest.log")
        host = self.start_wine_game(
            hard_timeout=150, launcher=net.in_ns(r1.homes[0], []), open_port=True, lan=True,
            args=["--verbose", "--no-music", "--host", "--step-log", windows_path(host_log)])
        self.past_welcome(host, self.wine_display)
        code = self.said_match(host, CODE_LINE, "the code", 15).group(2)
        with self.on(self.wine_display):
            self.wait_for_lines(host, {2: "Players join by code: " + code},
                                "the code on the host's screen")

        guest = Game(RunFolder(self.work), self.linux_display, hard_timeout=150,
                     wrapper=net.in_ns(r1.homes[1], []), open_port=True, lan=True,
                     args=["--verbose", "--no-music", "--join", code, "--step-log", guest_log])
        self.games.append(guest.start())
        self.past_welcome(guest, self.linux_display)
        joined = self.said_match(guest, JOINED, "the join on the same network", 15)
        self.assertEqual(joined.group(1, 2), (code, r1.home_addresses[0]))
        sides = ((host, self.wine_display, "Up"), (guest, self.linux_display, "s"))
        for game, display, _ in sides:
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match on the home network",
                                     game=game, timeout=30,
                                     explain=lambda shot, g=game: [g.stderr_text()])
        self.steer_until_logged(host, guest, sides, host_log, guest_log)
        with self.on(self.linux_display):
            self.hold("Escape", 0.3)
        self.wait_for_stderr(guest, "You left the match.")
        self.wait_for_stderr(host, "The other player left the match.")
        self.assert_logs_agree(host_log, guest_log)



if __name__ == "__main__":
    unittest.main()
