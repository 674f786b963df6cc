"""The Windows build under Wine hosts from behind a home router that answers
UPnP, in the simulated internet of harness/internet.py (miniupnpd on the
router), and a Linux game behind another router joins the public address
read off the Windows game's screen. Both players steer, the two step logs
agree, and once the Windows host has left the match, the router holds no
mapping of its port. Both games run inside their homes (ip netns exec), each
on an X server of its own."""

import os
import re
import time
import unittest

from harness import navigate, screens
from harness.internet import Internet
from harness.runs import Game, RunFolder
from harness.text_lines import read_line
from wine_network import WineInternetCase, windows_path

PORT = 7007
JOIN = "Players on the internet join: "
# The game gives up on the router after 5 s; Wine starts slower than Linux.
ROUTER_TIMEOUT = 15


class WineInternet(WineInternetCase):

    def internet(self):
        """Router 1 answers UPnP, with the host's home; router 2 a plain one,
        with the guest's."""
        net = Internet()
        net.add_router(upnp=True)
        net.add_router()
        try:
            net.start()
        finally:
            self.addCleanup(self.leave_nothing_behind, net)
        return net

    def public_address_shown(self, host):
        """The address after "Players on the internet join:", as the host's
        screen shows it once the router has answered."""
        read = {}

        def shows(shot):
            read["line"] = read_line(shot, screens.line_y(2), screens.MENU_GREEN)
            return bool(read["line"]) and read["line"].startswith(JOIN)
        with self.on(self.wine_display):
            shot = self.wait_for_screen(shows, "the public address on the host's screen",
                                        game=host, timeout=ROUTER_TIMEOUT,
                                        explain=lambda s: ["line 2 reads %r" % read.get("line"),
                                                           host.stderr_text()])
        return read["line"][len(JOIN):], shot

    def mapping_gone(self, net, router, timeout=5.0):
        """Until the router forwards nothing to the port: no rule, no lease,
        nothing its IGD lists."""
        deadline = time.monotonic() + timeout
        while True:
            forwarding = [line.strip() for line in net.nat_rules(router).splitlines()
                          if "dnat" in line and ":%d" % PORT in line]
            left = (forwarding, net.leases(router), net.upnp_mappings(router))
            if left == ([], [], []):
                return
            if time.monotonic() > deadline:
                self.fail("the router still maps the port (rules, leases, IGD): %s" % (left,))
            time.sleep(0.1)

    def test_a_windows_host_behind_a_upnp_router_plays_a_linux_guest_and_leaves_no_mapping(self):
        net = self.internet()
        r1, r2 = net.routers
        host_log = os.path.join(self.work, "windows-host.log")
        guest_log = os.path.join(self.work, "linux-guest.log")
        host = self.start_wine_game(
            hard_timeout=120, open_port=True, launcher=net.in_ns(r1.homes[0], []),
            args=["--verbose", "--no-music", "--host", str(PORT), "--step-log",
                  windows_path(host_log)])
        self.past_welcome(host, self.wine_display)

        # What the player reads off the screen: the router's public address
        # and the port, the home address below; the router holds that mapping.
        address, shot = self.public_address_shown(host)
        self.assertEqual(address, "%s:%d" % (r1.wan_address, PORT))
        self.assertEqual(read_line(shot, screens.line_y(4), screens.MENU_GREEN),
                         "This machine: " + r1.home_addresses[0])
        said = re.search(r"bolvex: router: (.*)", host.stderr_text())
        self.assertTrue(said and said.group(1).startswith(JOIN + address + " (UPnP"),
                        host.stderr_text())
        self.assertEqual(net.upnp_mappings(r1), [(PORT, r1.home_addresses[0], PORT)])

        guest = Game(RunFolder(self.work), self.linux_display, hard_timeout=120,
                     wrapper=net.in_ns(r2.homes[0], []),
                     args=["--verbose", "--no-music", "--join", address, "--step-log", guest_log])
        self.games.append(guest.start())
        self.past_welcome(guest, self.linux_display)
        sides = ((host, self.wine_display, "Up"), (guest, self.linux_display, "s"))
        for game, display, _ in sides:
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match over the internet", game=game,
                                     timeout=30)

        self.steer_until_logged(host, guest, sides, host_log, guest_log)

        # The Windows host leaves: hosting is over, and its mapping with it,
        # while the game goes on.
        with self.on(self.wine_display):
            self.hold("Escape", 0.3)
        self.wait_for_stderr(host, "You left the match.")
        self.wait_for_stderr(guest, "The other player left the match.")
        self.wait_for_stderr(host, "router: the port mapping is deleted")
        self.mapping_gone(net, r1)
        self.assert_logs_agree(host_log, guest_log)
        with self.on(self.wine_display):
            self.tap("space")
            self.wait_for_menu(screens.MAIN_MENU, True, 0, host, "the host's main menu")
            self.assertEqual(navigate.exit_from_main_menu(self, host, 0, timeout=15), 0)


if __name__ == "__main__":
    unittest.main()
