"""Two games in the simulated internet of network namespaces
(harness/internet.py), for the tests built on it: the internet made and left
clean, the host and the guest started in their homes, each on its own X
server, and what the host says of its router and shows on its waiting
screen."""

import os
import re
import time

from harness import screens
from harness.internet import Internet
from harness.network import NetworkCase
from harness.text_lines import screen_rows, text_rows

# The port the host hosts on.
PORT = 7007
# The game's own bound on asking the router, and a margin for a busy machine.
BOUND = 5.0
MARGIN = 3.0
ROUTER_LINE = re.compile(r"bolvex: router: (.*)")
JOIN_LINE = re.compile(r"Players on the internet join: ([0-9.]+):(\d+) \((UPnP|NAT-PMP)")


# Sends argv[4] five times from argv[1] (any address if empty) to argv[2]:argv[3].
SENDER = """
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
if sys.argv[1]:
    s.bind((sys.argv[1], 0))
for _ in range(5):
    s.sendto(sys.argv[4].encode(), (sys.argv[2], int(sys.argv[3])))
"""

class InternetCase(NetworkCase):

    def internet(self, host_router, homes=1, guest_router=True):
        """Router 1 as host_router asks (public, upnp, natpmp), with homes;
        router 2 a plain public one with the guest's home."""
        net = Internet()
        net.add_router(homes=homes, **host_router)
        if guest_router:
            net.add_router()
        try:
            net.start()
        finally:
            self.addCleanup(self.leave_nothing_behind, net)
        return net

    def start_in(self, net, ns, display, args, env=None):
        game = self.start_game(display=display, args=["--verbose", "--no-music"] + args,
                               env=env, open_port=True, wrapper=net.in_ns(ns, []))
        with self.on(display):
            self.wait_for_welcome(game)
            self.tap("space")
        return game

    def start_host(self, net, home=None, env=None):
        home = home or net.routers[0].homes[0]
        self.host_log = os.path.join(self.work, "host-%s.log" % home)
        return self.start_in(net, home, self.host_display,
                             ["--host", str(PORT), "--step-log", self.host_log], env)

    def start_guest(self, net, ns, where):
        self.guest_log = os.path.join(self.work, "guest-%s.log" % ns)
        return self.start_in(net, ns, self.guest_display,
                             ["--join", where, "--step-log", self.guest_log])

    def router_line(self, host, timeout=BOUND + MARGIN):
        """What the host said its router did, once it knows."""
        deadline = time.monotonic() + timeout
        while True:
            found = ROUTER_LINE.search(host.stderr_text())
            if found:
                return found.group(1)
            self.assertTrue(host.running(), host.stderr_text())
            self.assertLess(time.monotonic(), deadline,
                            "the host told nothing of its router: %s" % host.stderr_text())
            time.sleep(0.05)

    def wait_for_lines(self, host, lines, what):
        """The host's waiting screen, its lines from the third on being these
        (drawn as the game draws text), with its LAN address under them."""
        rows = text_rows(*lines)

        def shows(shot):
            return all(screen_rows(shot, screens.line_y(2 + i), screens.MENU_GREEN) == r
                       for i, r in enumerate(rows))
        with self.on(self.host_display):
            return self.wait_for_screen(shows, what, game=host, timeout=BOUND + MARGIN)
