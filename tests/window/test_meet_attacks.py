"""bolvex-meet under attack, in the simulated internet (harness/internet.py): a
third party on the public side (harness/meet_attacker.py), with a range of
addresses of its own and the power to forge any other, fills what it can of
the server or forges a relayed member's datagrams; meanwhile a real host in a
home behind a symmetric router still gets its code, a real guest behind
another still joins by it, and their match through the server's relay, keys
on both sides, plays on with both step logs equal. A host the server refused
(full) asks again and shows its code once there is room."""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

from harness.meeting import CODE_LINE, RELAY
from harness.meeting_case import MeetingCase

ATTACKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness",
                        "meet_attacker.py")
# Both routers symmetric: the two reach each other through the relay only.
BEHIND_SYMMETRIC = [dict(symmetric=True), dict(symmetric=True)]
HOMES = [(0, 0), (1, 0)]


class UnderAttack(MeetingCase):

    def attack(self, net, args, ready, timeout=60):
        """The attacker started in the public side with args, once it says a
        line that ready(line) takes; its lines are in self.attack_log."""
        net.run_in(net.inet, ["ip", "route", "add", "local", "100.64.0.0/10", "dev", "lo"])
        self.attack_log = os.path.join(self.work, "attacker-%s.log" % args[0])
        with open(self.attack_log, "w") as out:
            attacker = net.popen(net.inet, [sys.executable, ATTACKER] + [str(a) for a in args],
                                 stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while not any(ready(line) for line in self.attack_lines()):
            self.assertIsNone(attacker.poll(), "the attacker ended: %s" % self.attack_lines())
            self.assertLess(time.monotonic(), deadline,
                            "the attack did not take hold: %s" % self.attack_lines()[-5:])
            time.sleep(0.1)
        return attacker

    def attack_lines(self):
        with open(self.attack_log) as f:
            return f.read().splitlines()

    def number_said(self, word):
        """The last number the attacker said after word."""
        found = [re.search(re.escape(word) + r" (\d+)", line) for line in self.attack_lines()]
        found = [f.group(1) for f in found if f]
        return int(found[-1]) if found else 0

    def play_during(self, net, attacker, hold=0.0):
        """A real host and guest meet and play through the relay while the
        attacker goes on (the match under attack for hold seconds first)."""
        self.meet_in_internet(net, HOMES, RELAY, hold)
        self.assertIsNone(attacker.poll(), "the attacker stopped during the match")
        sys.stderr.write("the attacker: %s\n" % " / ".join(self.attack_lines()[-3:]))

    def meet_in_internet(self, net, homes, way, hold=0.0):
        host = self.start_meeting_host(net, net.routers[homes[0][0]].homes[homes[0][1]])
        code = self.code_on_screen(host)
        self.play_with(net, host, code, homes[1], way, hold)

    def play_with(self, net, host, code, guest_at, way, hold=0.0):
        guest = self.start_meeting_guest(net, net.routers[guest_at[0]].homes[guest_at[1]],
                                         code)
        self.see_both_met(host, guest, way)
        until = time.monotonic() + hold
        while time.monotonic() < until:
            self.assertTrue(host.running() and guest.running(),
                            host.stderr_text() + guest.stderr_text())
            time.sleep(0.2)
        self.play_and_compare((host, guest))

    def test_guessers_from_more_addresses_than_are_counted_lock_out_no_new_guest(self):
        # 6 wrong codes and one more from each of 8,192 addresses, again and
        # again: the table of counted addresses is full all along.
        net = self.meet_internet(BEHIND_SYMMETRIC)
        attacker = self.attack(net, ["joins", 8192],
                               lambda line: "addresses with a token 8192" in line)
        self.play_during(net, attacker)
        self.assertGreater(self.number_said("joins sent"), 8192 * 7)

    def test_codes_held_from_a_few_networks_leave_room_for_real_hosts(self):
        # 128 addresses in 4 /24s, 32 codes each: all 4,096 codes if nothing
        # bounded a network's share.
        net = self.meet_internet(BEHIND_SYMMETRIC)
        attacker = self.attack(net, ["codes", 4, 32, 32],
                               lambda line: line.startswith("codes held"))
        self.play_during(net, attacker)
        held = self.number_said("codes held")
        self.assertGreater(held, 0)
        self.assertLess(held, 4096)

    def test_relays_made_from_a_few_addresses_leave_room_for_real_players(self):
        # Relayed sessions from 8 host and 43 guest addresses, each kept with
        # a small datagram every 5 s: every relay if nothing bounded them.
        net = self.meet_internet(BEHIND_SYMMETRIC)
        attacker = self.attack(net, ["relays", 8, 43],
                               lambda line: "ready" in line and self.number_said("ready") > 0)
        self.play_during(net, attacker)

    def test_datagrams_forged_from_the_members_addresses_do_not_end_their_match(self):
        # 5,000 datagrams a second of 16 bytes, forged from each member's
        # address and port as the relay sees them, from the first relayed one;
        # the match under attack for 8 s before its keys are played.
        net = self.meet_internet(BEHIND_SYMMETRIC)
        attacker = self.attack(net, ["forge", 5000], lambda line: True)
        self.play_during(net, attacker, hold=8)
        self.assertGreaterEqual(len([line for line in self.attack_lines()
                                     if line.startswith("forging from")]), 2)
        # At the strength that ended such a match before (2,400 a second).
        self.assertGreaterEqual(self.number_said("members,"), 2400)

    def test_a_host_refused_by_a_full_server_asks_again_and_shows_its_code(self):
        # A server of 64 codes, all held by the attacker; then let go.
        net = self.meet_internet(BEHIND_SYMMETRIC, server_args=["--codes", "64"])
        attacker = self.attack(net, ["codes", 1, 2, 32],
                               lambda line: line == "codes held 64")
        host = self.start_meeting_host(net, net.routers[0].homes[0])
        self.wait_for_lines(host, ["No code: the meeting server is full."],
                            "the host told the server is full")
        attacker.send_signal(signal.SIGUSR1)
        # Asked again after a wait that grows to 20 s at most.
        code = self.said(host, CODE_LINE, "the code after the refusal", 20 + 3)
        self.wait_for_lines(host, ["Players join by code: " + code], "the code on the screen")
        self.play_with(net, host, code, HOMES[1], RELAY)


if __name__ == "__main__":
    unittest.main()
