"""Joining by code through the BitTorrent DHT, in the simulated internet
(harness/internet.py) with a swarm of another program's DHT nodes on its
public side (harness/dht_swarm.py): the host in one home shows a code of its
own (no meeting server), a guest in another home joins by it, and the two
meet through the swarm, "the internet", with the match played with keys on
both sides and the two step logs equal. A router that gives every
destination another port is told to the guest within 30 s (and, with a
meeting server set, the relay joins them); a wrong code within 30 s; every
DHT node gone within 20 s. Each case has a fresh swarm, and every
namespace's output chain counts the datagrams sent outside the simulated
ranges: each case fails unless the count is 0."""

import os
import re
import time
import unittest

from harness import dht_swarm, screens
from harness.meeting import INTERNET, RELAY, SERVER
from harness.meeting_case import MeetingCase
from harness.text_lines import screen_rows, text_rows

OWN_CODE = re.compile(r"bolvex: dht: code ([0-9A-Z]{3}-[0-9A-Z]{3})")
CODE_LINE = re.compile(r"bolvex: meeting: code ([0-9A-Z]{3}-[0-9A-Z]{3}) from ")
# The game's bounds: a join by code told within 30 s, every DHT node gone
# within 20 s; and a margin for a busy machine.
JOIN_BOUND = 30.0
GONE_BOUND = 20.0
MARGIN = 5.0
NO_WAY = "Nothing reached the host of "


class ThroughTheDht(MeetingCase):

    def dht_internet(self, routers, server=False):
        """The routers, a fresh swarm on the public side, and the meeting
        server if wanted."""
        if not os.path.exists(dht_swarm.NODES_SCRIPT):
            self.skipTest("no swarm script")
        net = self.meet_internet(routers, server=server)
        self.addCleanup(self.nothing_sent_outside, net)
        try:
            nodes = dht_swarm.start_swarm(net)
        except RuntimeError as e:
            self.fail(str(e))
        self.bootstrap = ",".join("%s:%d" % (address, dht_swarm.NODE_PORT)
                                  for address in nodes[:8])
        return net

    def nothing_sent_outside(self, net):
        counts = dht_swarm.sent_outside(net)
        self.assertEqual({ns: n for ns, n in counts.items() if n}, {},
                         "datagrams sent outside the simulated ranges")

    def start_dht_host(self, net, home, meet=False):
        self.host_log = os.path.join(self.work, "host-%s.log" % home)
        args = ["--no-open-port", "--dht-bootstrap", self.bootstrap, "--host",
                "--step-log", self.host_log]
        host = self.start_in(net, home, self.host_display,
                             (["--meet", SERVER] if meet else []) + args)
        code = self.said(host, CODE_LINE if meet else OWN_CODE, "the code", 10)
        self.wait_for_lines(host, ["Players join by code: " + code], "the code on the screen")
        return host, code

    def start_dht_guest(self, net, home, code, meet=False):
        self.guest_log = os.path.join(self.work, "guest-%s.log" % home)
        args = ["--dht-bootstrap", self.bootstrap, "--step-log", self.guest_log, "--join", code]
        return self.start_in(net, home, self.guest_display,
                             (["--meet", SERVER] if meet else []) + args)

    def join_and_play(self, routers, way=INTERNET, meet=False):
        net = self.dht_internet(routers, server=meet)
        host, code = self.start_dht_host(net, net.routers[0].homes[0], meet)
        guest = self.start_dht_guest(net, net.routers[1].homes[0], code, meet)
        began = time.monotonic()
        self.see_both_met(host, guest, way, timeout=JOIN_BOUND + MARGIN)
        print("met by %s in %.1f s" % (way, time.monotonic() - began))
        self.see_way_on_both_screens(host, guest, way)
        self.play_and_compare((host, guest))
        # The greeting stopped the DHT on both sides, its good nodes saved.
        for game in (host, guest):
            self.assertIn("bolvex: dht: stopped after", game.stderr_text())
            saved = os.path.join(game.folder.path, "config", "bolvex", "dht-nodes.txt")
            with open(saved) as f:
                self.assertEqual(f.readline(), "bolvex dht nodes 1\n")
                self.assertIn("198.19.0.", f.read())

    def told_in_time(self, game, words, most):
        """The guest's line holding words, on its screen and in --verbose,
        within most seconds of now; the line."""
        began = time.monotonic()
        line = self.said(game, re.compile(r"bolvex: (%s.*)" % re.escape(words)), words,
                         most + MARGIN)
        took = time.monotonic() - began
        self.assertLess(took, most + MARGIN, "told after %.1f s" % took)
        return line, took

    # -- the ways through

    def test_two_homes_behind_firewalled_routers_meet_through_the_dht(self):
        self.join_and_play([dict(), dict()])

    def test_two_bare_masquerades_meet_through_the_dht(self):
        self.join_and_play([dict(firewall=False), dict(firewall=False)])

    def test_a_router_that_gives_every_destination_another_port_is_told_or_relayed(self):
        with self.subTest(meeting_server=False), self.one_case():
            net = self.dht_internet([dict(), dict(symmetric=True)])
            host, code = self.start_dht_host(net, net.routers[0].homes[0])
            guest = self.start_dht_guest(net, net.routers[1].homes[0], code)
            line, _ = self.told_in_time(guest, NO_WAY, JOIN_BOUND)
            self.assertIn("router gives every destination another port", line)
            self.assertIn("the meeting server: none is set", line)
            with self.on(self.guest_display):
                self.wait_for_screen(
                    lambda shot: screen_rows(shot, screens.line_y(0), screens.MENU_GREEN)
                    == text_rows(NO_WAY + code + ":")[0], "the line on the guest's screen",
                    game=guest, timeout=MARGIN)
        with self.subTest(meeting_server=True), self.one_case():
            self.join_and_play([dict(), dict(symmetric=True)], way=RELAY, meet=True)

    # -- what goes wrong is told

    def test_a_wrong_code_is_told_within_the_bound(self):
        net = self.dht_internet([dict(), dict()])
        host, code = self.start_dht_host(net, net.routers[0].homes[0])
        wrong = ("ABC-DEF" if code != "ABC-DEF" else "ABC-DEG")
        guest = self.start_dht_guest(net, net.routers[1].homes[0], wrong)
        line, took = self.told_in_time(guest, NO_WAY, JOIN_BOUND)
        self.assertIn("no host of this code was found", line)
        self.assertGreater(took, JOIN_BOUND - MARGIN, "told before the DHT had its time")
        self.assertTrue(host.running())

    def test_every_dht_node_gone_is_told_within_20_s(self):
        net = self.dht_internet([dict()], server=False)
        # The swarm's link cut: none of its nodes answers any more.
        net.run_in(net.swarm_ns, ["ip", "link", "set", "eth0", "down"])
        guest = self.start_dht_guest(net, net.routers[0].homes[0], "ABC-DEF")
        line, took = self.told_in_time(guest, NO_WAY, GONE_BOUND)
        self.assertIn("no node of the DHT answered", line)



if __name__ == "__main__":
    unittest.main()
