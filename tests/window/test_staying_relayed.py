"""A match met by code through the meeting server's relay (two homes behind
symmetric routers, bolvex-meet on the public side, as in test_meet.py) that
meets a fault mid-match, as the direct ones of test_staying.py: the guest's
router forgetting its flows and giving the next another public port (the
relay follows the guest there), or every datagram between one member's
router and the server dropped for 8 s, or both members' for 14 s (the relay,
which has carried the match, waits the silence out). Each is played on to the end with both step
logs equal."""

import os
import re
import time
import unittest

from harness.meeting import RELAY, SERVER
from harness.meeting_case import MeetingCase
from harness.staying import REMAPPED_PORTS, StayingSteps

BEHIND_SYMMETRIC = [dict(symmetric=True), dict(symmetric=True)]
# The match's steps before each fault (60 a second): the relay has carried
# more than its first window by then, and waits out a silence as long as it
# carried the match (20 s at most).

# Every datagram between a member's router and the server: the server is on
# the public side's own loopback, so they pass its input and output hooks.
CUT = """table inet bolvex_cut {
  chain input { type filter hook input priority filter - 10; policy accept;
    ip saddr { %(members)s } ip daddr %(server)s drop; }
  chain output { type filter hook output priority filter - 10; policy accept;
    ip saddr %(server)s ip daddr { %(members)s } drop; }
}
"""
# conntrack's line for the guest's flow to the server: the port its router
# gave it is the reply's destination port.
FLOW = re.compile(r"dst=%s sport=\d+ dport=\d+ src=%s dst=[0-9.]+ sport=\d+ dport=(\d+)"
                  % (re.escape(SERVER), re.escape(SERVER)))

# What befalls the match, after how many steps: "remap" the guest's router
# giving its flow another port; "cut" every datagram between the server and
# the routers named (0 the host's, 1 the guest's) dropped for a while.
FAULTS = {
    "remap": ("remap", (), 0.0, 900),
    "guest_cut_8s": ("cut", (1,), 8.0, 900),
    "host_cut_8s": ("cut", (0,), 8.0, 900),
    "both_cut_14s": ("cut", (0, 1), 14.0, 1300),
}


class StayingThroughTheRelay(StayingSteps, MeetingCase):

    def test_the_guests_router_gives_its_flow_another_port(self):
        self.meet_fault("remap")

    def test_every_datagram_between_the_guest_and_the_relay_dropped_for_8_s(self):
        self.meet_fault("guest_cut_8s")

    def test_every_datagram_between_the_host_and_the_relay_dropped_for_8_s(self):
        self.meet_fault("host_cut_8s")

    def test_every_datagram_between_both_members_and_the_relay_dropped_for_14_s(self):
        self.meet_fault("both_cut_14s")

    def start_relayed_match(self):
        net = self.meet_internet(BEHIND_SYMMETRIC)
        r1, r2 = net.routers
        host = self.start_meeting_host(net, r1.homes[0])
        code = self.code_on_screen(host)
        guest = self.start_meeting_guest(net, r2.homes[0], code)
        self.see_both_met(host, guest, RELAY)
        return net, host, guest

    def guests_port_to_the_server(self, net):
        listing = net.run_in(net.routers[1].ns, ["conntrack", "-L", "-p", "udp"],
                             check=False).stdout
        found = FLOW.search(listing)
        return int(found.group(1)) if found else None

    def meet_fault(self, name):
        kind, members, seconds, steps_before = FAULTS[name]
        net, host, guest = self.start_relayed_match()
        self.wait_for_log_lines(steps_before, timeout=steps_before / 60 + 25)
        if kind == "remap":
            before = self.guests_port_to_the_server(net)
            self.assertIsNotNone(before, "no flow of the guest's to the server")
            self.remap_guests_router(net)
            # The guest's datagrams reach the server from another port, and
            # the relay follows it there.
            deadline = time.monotonic() + 5
            port = None
            while port is None:
                self.assertLess(time.monotonic(), deadline, "the guest sends nothing again")
                time.sleep(0.1)
                port = self.guests_port_to_the_server(net)
            lowest, highest = REMAPPED_PORTS
            self.assertTrue(lowest <= port <= highest, "the guest's flow kept port %d" % port)
            self.play_on_to_the_end(host, guest)
            return
        rules = os.path.join(net.folder, "cut.nft")
        with open(rules, "w") as f:
            f.write(CUT % {"members": ", ".join(net.routers[m].wan_address for m in members),
                           "server": SERVER})
        began = time.monotonic()
        net.run_in(net.inet, ["nft", "-f", rules])
        try:
            # The host, whichever side is cut off, hears nothing and says it waits.
            with self.on(self.host_display):
                self.wait_for_screen(self.shows_waiting, "the waiting line", game=host,
                                     timeout=5)
            time.sleep(max(0.0, began + seconds - time.monotonic()))
        finally:
            net.run_in(net.inet, ["nft", "delete", "table", "inet", "bolvex_cut"])
        self.play_on_to_the_end(host, guest)
        self.assertRegex(host.stderr_text(), r"heard again after \d+ ms of silence|came back")


if __name__ == "__main__":
    unittest.main()
