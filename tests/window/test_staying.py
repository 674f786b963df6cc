"""A network match through the simulated internet of namespaces
(harness/internet.py) that meets a fault mid-match: every datagram between
the two routers dropped for a while (a firewall rule on the public side), or
one game stopped (SIGSTOP) and continued. Short of the 15 s bound both sides
show the waiting line with the seconds left, then go on from where they
stood, and the match is played to its end with both step logs equal; past
it both are told within 16 s that the link was lost, and go back to the
menu. The guest's router forgetting its flows and giving the next another
public port: the guest connects again with the session's token and the host
takes it back from the new port; a stranger saying the same with a token of
its own is let go, and nothing changes; the host's port mapping deleted on
its router is asked for again. The host's router giving the host's own flow
another public port, while its port mapping still leads in: the guest, on
the public side, hears its host from the new port once the host's answer
to the guest's connection made again comes from there, and plays on. The
host behind a UPnP router, the guest behind another, each game on an X
server of its own."""

import os
import re
import signal
import subprocess
import time
import unittest

from harness import screens
from harness.internet_case import JOIN_LINE, PORT, InternetCase
from harness.staying import GREEN, REMAPPED_PORTS, StayingSteps
from harness.text_lines import shows_line

LOST = "The connection to the other player was lost."
BOUND = 15.0

# What befalls the match, and for how long: "drop" is every datagram between
# the two routers' public addresses lost; "stop" the guest's process stopped;
# "remap" the guest's router forgetting its flows and giving the next another
# public port; "stranger" a third party, from an address of its own, saying
# it is the guest come back, with a token of its own; "host_remap" the
# host's router forgetting its flows and giving the host's another public
# port, its mapping to the host kept.
FAULTS = {
    "drop_2s": ("drop", 2.0),
    "drop_8s": ("drop", 8.0),
    "drop_14s": ("drop", 14.0),
    "drop_20s": ("drop", 20.0),
    "stop_5s": ("stop", 5.0),
    "remap": ("remap", 0.0),
    "stranger": ("stranger", 0.0),
    "unmap": ("unmap", 0.0),
    "host_remap": ("host_remap", 0.0),
}
# The tests' own short lease for the host's mapping (BOLVEX_TEST_PORT_LEASE):
# asked for again every half of it.
LEASE = 4
CAME_BACK = re.compile(r"came back on a new connection \(([0-9.]+):(\d+)\)")
HOST_MOVED = re.compile(r"the host is heard from a new address \(([0-9.]+):(\d+)\)")

CUT = """table inet bolvex_cut {
  chain forward { type filter hook forward priority filter - 10; policy accept;
    ip saddr { %(a)s, %(b)s } ip daddr { %(a)s, %(b)s } drop; }
}
"""
# The host's router, once it has forgotten its flows: the host's own flow
# goes out from another port, and the port mapping still leads in. Linux
# tracks one flow per pair of ends, so a mapping it tracked would clash with
# the host's new flow to the same guest and give the guest's flow another
# port instead (the guest moved, to the host): this router keeps its mapping
# as a rule that tracks nothing.
HOST_REMAP = """table ip bolvex_held {
  chain pre { type filter hook prerouting priority raw; policy accept;
    iifname "wan" ip daddr %(wan)s udp dport %(port)d notrack ip daddr set %(home)s; }
}
"""


class StayingInTheMatch(StayingSteps, InternetCase):

    def test_every_datagram_dropped_for_2_s(self):
        self.meet_fault("drop_2s")

    def test_every_datagram_dropped_for_8_s(self):
        self.meet_fault("drop_8s")

    def test_every_datagram_dropped_for_14_s(self):
        self.meet_fault("drop_14s")

    def test_every_datagram_dropped_for_20_s_loses_the_match_at_the_bound(self):
        self.meet_fault("drop_20s")

    def test_the_guest_stopped_for_5_s_and_continued(self):
        self.meet_fault("stop_5s")

    def test_the_guests_router_gives_its_flow_another_port(self):
        self.meet_fault("remap")

    def test_the_hosts_router_gives_the_hosts_flow_another_port(self):
        self.meet_fault("host_remap")

    def test_a_stranger_with_a_wrong_token_from_a_new_address_changes_nothing(self):
        self.meet_fault("stranger")

    def test_the_hosts_port_mapping_gone_mid_match_is_asked_for_again(self):
        self.meet_fault("unmap")

    def start_match(self, env=None, guest_on_the_public_side=False):
        net = self.internet(dict(upnp=True))
        r1, r2 = net.routers
        host = self.start_host(net, env=env)
        said = self.router_line(host)
        self.assertTrue(JOIN_LINE.search(said), "no public address: %s" % said)
        # A guest with no router of its own hears its host from any port.
        guest = self.start_guest(net, net.inet if guest_on_the_public_side else r2.homes[0],
                                 "%s:%d" % (r1.wan_address, PORT))
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match over the internet", game=game,
                                     timeout=15)
        return net, host, guest

    def cut_between_routers(self, net):
        r1, r2 = net.routers
        rules = os.path.join(net.folder, "cut.nft")
        with open(rules, "w") as f:
            f.write(CUT % {"a": r1.wan_address, "b": r2.wan_address})
        net.run_in(net.inet, ["nft", "-f", rules])

    def mend_between_routers(self, net):
        net.run_in(net.inet, ["nft", "delete", "table", "inet", "bolvex_cut"])

    def remap_hosts_router(self, net):
        r1 = net.routers[0]
        rules = os.path.join(net.folder, "held.nft")
        with open(rules, "w") as f:
            f.write(HOST_REMAP % {"wan": r1.wan_address, "port": PORT,
                                  "home": r1.home_addresses[0]})
        net.run_in(r1.ns, ["nft", "-f", rules])
        net.run_in(r1.ns, ["nft", "insert", "rule", "ip", "nat", "post", "oifname", "wan",
                           "ip", "saddr", r1.home_addresses[0], "udp", "sport",
                           str(PORT), "masquerade", "to",
                           ":%d-%d" % REMAPPED_PORTS])
        net.run_in(r1.ns, ["conntrack", "-F"])

    def wait_for_stderr(self, game, pattern, timeout):
        deadline = time.monotonic() + timeout
        while not re.search(pattern, game.stderr_text()):
            self.assertTrue(game.running(), game.stderr_text())
            self.assertLess(time.monotonic(), deadline,
                            "no %r: %s" % (pattern, game.stderr_text()))
            time.sleep(0.05)

    def meet_address_fault(self, kind, net, host, guest):
        r1, r2 = net.routers
        if kind == "unmap":
            # The router forgets the host's mapping (deleted from the host's
            # own home, as a router restart would lose it); the flow the
            # match runs on outlives it, and the host asks for the mapping
            # again, so that the port leads in again for a new sender.
            mapping = (PORT, r1.home_addresses[0], PORT)
            self.assertIn(mapping, net.upnp_mappings(r1))
            said = net.run_in(r1.homes[0], ["upnpc", "-d", str(PORT),
                                            "UDP"]).stdout
            # Listing takes about as long as the game takes to ask again.
            self.assertIn("UPNP_DeletePortMapping() returned : 0", said)
            deadline = time.monotonic() + 2 * LEASE
            while mapping not in net.upnp_mappings(r1):
                self.assertLess(time.monotonic(), deadline, "the mapping was not asked again")
                time.sleep(0.2)
            return
        if kind == "host_remap":
            self.remap_hosts_router(net)
            # The guest hears its host from the new port once the host has
            # answered its connection made again, and the host takes that
            # connection back from the guest's own address.
            self.wait_for_stderr(guest, HOST_MOVED.pattern, timeout=8)
            address, port = HOST_MOVED.search(guest.stderr_text()).groups()
            self.assertEqual(address, r1.wan_address)
            self.assertTrue(REMAPPED_PORTS[0] <= int(port) <= REMAPPED_PORTS[1],
                            "the host was heard from port %s" % port)
            self.wait_for_stderr(host, CAME_BACK.pattern, timeout=5)
            self.assertIn("connecting again", guest.stderr_text())
            return
        if kind == "remap":
            self.remap_guests_router(net)
            # The guest connects again, and the host takes it back from its
            # new public port.
            self.wait_for_stderr(host, CAME_BACK.pattern, timeout=8)
            address, port = CAME_BACK.search(host.stderr_text()).groups()
            self.assertEqual(address, r2.wan_address)
            self.assertTrue(REMAPPED_PORTS[0] <= int(port) <= REMAPPED_PORTS[1],
                            "the guest came back from port %s" % port)
            self.assertIn("connecting again", guest.stderr_text())
            return
        stranger = net.popen(net.inet, [os.environ["BOLVEX_SILENT_PEER"], "return",
                                        r1.wan_address, str(PORT), "5"],
                             stdout=subprocess.PIPE, universal_newlines=True)
        said = stranger.communicate(timeout=15)[0].split()
        self.assertEqual(said[:3], ["ready", "connected", "disconnected"],
                         "the stranger was not let go: %s" % said)
        self.assertNotIn("came back", host.stderr_text())

    def meet_fault(self, name):
        kind, seconds = FAULTS[name]
        lost = seconds > BOUND
        net, host, guest = self.start_match(
            env={"BOLVEX_TEST_PORT_LEASE": str(LEASE)} if kind == "unmap" else None,
            guest_on_the_public_side=kind == "host_remap")
        # A moment of play first.
        self.wait_for_log_lines(60)
        if kind in ("remap", "stranger", "unmap", "host_remap"):
            self.meet_address_fault(kind, net, host, guest)
            self.play_on_to_the_end(host, guest)
            return
        began = time.monotonic()
        if kind == "drop":
            self.cut_between_routers(net)
        else:
            guest.proc.send_signal(signal.SIGSTOP)
        try:
            # The host, which still runs, says it waits, and how long it will.
            with self.on(self.host_display):
                shot = self.wait_for_screen(self.shows_waiting, "the waiting line", game=host,
                                            timeout=5)
                left = [n for n in range(1, 16) if shows_line(
                    shot, screens.line_y(8), GREEN, "Giving up in %d s." % n)]
                self.check_screen(len(left) == 1, "no seconds under the waiting line", shot)
            if lost:
                self.told_lost_within(host, guest, began, BOUND + 1.0)
            else:
                time.sleep(max(0.0, began + seconds - time.monotonic()))
        finally:
            if kind == "drop":
                self.mend_between_routers(net)
            else:
                guest.proc.send_signal(signal.SIGCONT)
        if lost:
            for game, display in ((host, self.host_display), (guest, self.guest_display)):
                with self.on(display):
                    self.tap("space")
                    self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu")
            return
        self.play_on_to_the_end(host, guest)
        # The stopped guest heard its host at once; the host heard the
        # guest again after the silence.
        self.assertRegex(host.stderr_text(), r"heard again after \d+ ms of silence")

    def told_lost_within(self, host, guest, began, bound):
        while not all(LOST in g.stderr_text() for g in (host, guest)):
            self.assertLess(time.monotonic() - began, bound,
                            "not both told the link was lost: %s\n%s"
                            % (host.stderr_text(), guest.stderr_text()))
            time.sleep(0.05)
        # No sooner than the bound, less the last inputs' trip.
        self.assertGreater(time.monotonic() - began, BOUND - 1.0)


if __name__ == "__main__":
    unittest.main()
