"""Hosting from behind a home router, in a simulated internet of network
namespaces (harness/internet.py): the host asks its router to forward the
port, says on its waiting screen where players on the internet join (or why
they cannot), and a guest behind another router joins that address. After
hosting the router holds no mapping of the game's, and nothing from outside
reaches the host's port any more. The games run inside the homes, each on an
X server of its own, reached through the server's file socket."""

import subprocess
import sys
import time
import unittest

from harness import screens
from harness.close_button import WindowManager
from harness.internet_case import BOUND, JOIN_LINE, PORT, SENDER, InternetCase
from harness.text_lines import screen_rows, text_rows

# A UDP listener on a home's port: says "ready", then each datagram's bytes.
LISTENER = """
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", int(sys.argv[1])))
s.settimeout(0.1)
print("ready", flush=True)
until = time.monotonic() + float(sys.argv[2])
while time.monotonic() < until:
    try:
        print(s.recv(100).decode(errors="replace"), flush=True)
    except socket.timeout:
        pass
"""


class OverTheInternet(InternetCase):

    # -- the router's mapping, and who reaches the host

    def shows_address_below(self, host, shot, line, address):
        self.check_screen(screen_rows(shot, screens.line_y(line), screens.MENU_GREEN) ==
                          text_rows("This machine: " + address)[0],
                          "line %d is not the LAN address %s" % (line, address), shot)

    def mapping_gone(self, net, router, port, timeout=5.0):
        """Until the router's own rules forward nothing to the port."""
        deadline = time.monotonic() + timeout
        while True:
            rules = net.nat_rules(router)
            forwarding = [line.strip() for line in rules.splitlines()
                          if "dnat" in line and ":%d" % port in line]
            if not forwarding and not net.leases(router):
                return
            if time.monotonic() > deadline:
                self.fail("the router still forwards the port: %s, leases %s"
                          % (forwarding, net.leases(router)))
            time.sleep(0.1)

    def reaches(self, net, home, port, sender_ns, source, to, seconds=1.5):
        """Whether datagrams sent from sender_ns (from source) to to:port get
        to a listener on the home's port."""
        listener = net.popen(home, [sys.executable, "-c", LISTENER, str(port), str(seconds)],
                             stdout=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(listener.stdout.readline().strip(), "ready")
        net.run_in(sender_ns, [sys.executable, "-c", SENDER, source, to, str(port), "knock"])
        out, _ = listener.communicate(timeout=seconds + 5)
        return "knock" in out

    # -- the tests

    def play_through(self, way, host_router):
        net = self.internet(host_router)
        r1, r2 = net.routers
        host = self.start_host(net)
        said = self.router_line(host)
        joined = JOIN_LINE.search(said)
        self.assertTrue(joined, "no public address to join: %s" % said)
        address, port, told_way = joined.group(1), int(joined.group(2)), joined.group(3)
        self.assertEqual((address, port, told_way), (r1.wan_address, PORT, way))
        shot = self.wait_for_lines(host, ["Players on the internet join: %s:%d" % (address, port)],
                                   "the public address on the host's screen")
        self.shows_address_below(host, shot, 4, r1.home_addresses[0])
        if way == "UPnP":
            self.assertIn((PORT, r1.home_addresses[0], PORT), net.upnp_mappings(r1))
        # The guest, behind the other router, joins the address shown.
        guest = self.start_guest(net, r2.homes[0], "%s:%d" % (address, port))
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match over the internet", game=game,
                                     timeout=15)
        self.play_and_compare((host, guest))
        # Hosting is over: no mapping left, and a new sender from outside no
        # longer gets through (the one the host answered would, for as long as
        # the router remembers the flow).
        self.mapping_gone(net, r1, PORT)
        if way == "UPnP":
            self.assertEqual(net.upnp_mappings(r1), [])
        self.assertIn("router: the port mapping is deleted", host.stderr_text())
        host.stop()
        self.assertTrue(self.reaches(net, r1.homes[0], PORT, r1.ns, "", r1.home_addresses[0]),
                        "the listener heard nothing even from its own router")
        self.assertFalse(self.reaches(net, r1.homes[0], PORT, net.inet, "203.0.113.1",
                                      r1.wan_address),
                         "a datagram from outside still reaches the host's port")

    def test_through_a_upnp_router_a_guest_joins_the_public_address_shown(self):
        self.play_through("UPnP", dict(upnp=True))

    def test_through_a_nat_pmp_router_a_guest_joins_the_public_address_shown(self):
        self.play_through("NAT-PMP", dict(natpmp=True))

    def test_with_no_router_answering_the_host_says_so_in_time_and_waits(self):
        net = self.internet(dict(), homes=2, guest_router=False)
        r1 = net.routers[0]
        host = self.start_host(net)
        while "hosting on port" not in host.stderr_text():
            self.assertTrue(host.running(), host.stderr_text())
            time.sleep(0.02)
        began = time.monotonic()
        said = self.router_line(host)
        self.assertLess(time.monotonic() - began, BOUND + 1.0, "told only after the bound")
        line = "The router opened no port: no UPnP or NAT-PMP router answered."
        self.assertEqual(said, line)
        shot = self.wait_for_lines(host, [line], "no router on the host's screen")
        self.shows_address_below(host, shot, 4, r1.home_addresses[0])
        # Still waiting: a player of the same home joins its LAN address.
        guest = self.start_guest(net, r1.homes[1], r1.home_addresses[0])
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match in the home", game=game,
                                     timeout=15)

    def test_a_router_behind_another_says_it_has_no_public_address(self):
        net = self.internet(dict(public=False, upnp=True, natpmp=True), guest_router=False)
        host = self.start_host(net)
        lines = ["The router has no public address of its own:",
                 "another router or the provider's carrier-grade NAT stands between."]
        self.assertEqual(self.router_line(host), " ".join(lines))
        shot = self.wait_for_lines(host, lines, "no public address on the host's screen")
        self.shows_address_below(host, shot, 5, net.routers[0].home_addresses[0])

    def test_a_port_another_machine_of_the_home_holds_is_not_taken_over(self):
        # UPnP alone: the host sees the other's mapping and leaves it. With
        # NAT-PMP the router grants the host another public port.
        cases = [(dict(upnp=True),
                  "The router opened no port: another machine holds port %d." % PORT),
                 (dict(upnp=True, natpmp=True), None)]
        for router, told in cases:
            with self.subTest(router=router):
                net = self.internet(router, homes=2, guest_router=False)
                r1 = net.routers[0]
                other = r1.home_addresses[1]
                net.run_in(r1.homes[1], ["upnpc", "-a", other, str(PORT), str(PORT), "UDP",
                                         "600"])
                self.assertIn((PORT, other, PORT), net.upnp_mappings(r1))
                host = self.start_host(net)
                said = self.router_line(host)
                if told:
                    self.assertEqual(said, told)
                    self.wait_for_lines(host, [told], "the port held on the host's screen")
                else:
                    joined = JOIN_LINE.search(said)
                    self.assertTrue(joined, said)
                    self.assertNotEqual(int(joined.group(2)), PORT, said)
                    self.wait_for_lines(host, ["Players on the internet join: %s:%s"
                                               % joined.group(1, 2)],
                                        "the port granted on the host's screen")
                self.assertIn((PORT, other, PORT), net.upnp_mappings(r1),
                              "the other machine's mapping was taken")
                with self.on(self.host_display):
                    self.hold("Escape", 0.3)
                    self.wait_for_menu(screens.MAIN_MENU, True, 0, host, "the main menu")
                self.assertIn((PORT, other, PORT), net.upnp_mappings(r1),
                              "the other machine's mapping was deleted")
                host.stop()
                self.doCleanups()

    def test_a_lease_the_router_lets_run_out_is_asked_for_again_while_hosting(self):
        # The tests' own short lease (BOLVEX_TEST_PORT_LEASE); the router
        # lets a mapping run out at its lease, as another machine's shows.
        lease = 4
        net = self.internet(dict(upnp=True), homes=2)
        r1, r2 = net.routers
        net.run_in(r1.homes[1], ["upnpc", "-a", r1.home_addresses[1], "7100", "7100", "UDP",
                                 str(lease)])
        host = self.start_host(net, env={"BOLVEX_TEST_PORT_LEASE": str(lease)})
        self.assertIn("lease %d s" % lease, self.router_line(host))
        deadline = time.monotonic() + 3 * lease
        while time.monotonic() < deadline:
            self.assertTrue(host.running(), host.stderr_text())
            time.sleep(0.2)
        mapped = net.upnp_mappings(r1)
        self.assertNotIn((7100, r1.home_addresses[1], 7100), mapped,
                         "the router kept a lease past its time: the test shows nothing")
        self.assertIn((PORT, r1.home_addresses[0], PORT), mapped, "the lease ran out")
        self.assertGreaterEqual(host.stderr_text().count("router: the port asked for again"), 4)
        # And it still leads in from outside.
        guest = self.start_guest(net, r2.homes[0], "%s:%d" % (r1.wan_address, PORT))
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match after the renewals", game=game,
                                     timeout=15)

    def test_the_close_button_while_hosting_ends_the_game_at_once_and_deletes_the_port(self):
        # With the port mapped, and with the router still being asked (no
        # router: UPnP's discovery alone waits 4 s). Either way the game is
        # gone within a second or so, and leaves no mapping.
        for router, mapped in ((dict(upnp=True), True), (dict(), False)):
            with self.subTest(router=router):
                net = self.internet(router, guest_router=False)
                r1 = net.routers[0]
                host = self.start_host(net)
                if mapped:
                    self.assertIn("Players on the internet join", self.router_line(host))
                else:
                    while "hosting on port" not in host.stderr_text():
                        self.assertTrue(host.running(), host.stderr_text())
                        time.sleep(0.02)
                wm = WindowManager(self.host_display)
                self.addCleanup(wm.close)
                window = [w for w in wm.windows_named("Bolvex") if wm.accepts_delete(w)][0]
                began = time.monotonic()
                wm.send_delete(window)
                self.assertEqual(host.wait_exit(5), 0)
                took = time.monotonic() - began
                print("close button while hosting, %s: %.3f s"
                      % ("mapped" if mapped else "asking", took), file=sys.stderr)
                self.assertLess(took, 2.0, "the close button took %.2f s while hosting" % took)
                if mapped:
                    self.assertEqual(net.upnp_mappings(r1), [])
                    self.mapping_gone(net, r1, PORT, timeout=0.5)
                self.doCleanups()


if __name__ == "__main__":
    unittest.main()
