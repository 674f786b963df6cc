"""Meeting by code, in the simulated internet (harness/internet.py): bolvex-meet
runs on the public side, the host in one home registers and shows its code, and
a guest in another home joins by that code. Whichever way the two then reach
each other (straight through both routers, on the home network they share, or
through the server's relay), the greeting decides who plays, the match is
played with keys on both sides and the two step logs agree. A wrong code and a
server that is down are told within the bound."""

import os
import time
import unittest

from harness import screens
from harness.meeting import (BOUND, MARGIN, MEET_PORT, MEETING_SERVER, RELAY, SAME_NETWORK,
                             SERVER)
from harness.meeting_case import MeetingCase
from harness.text_lines import screen_rows, text_rows

# How long bolvex-meet keeps a code its host does not register again.
LIFETIME = 30


class ByCode(MeetingCase):

    # -- the ways through

    def test_two_home_routers_with_firewalls_meet_directly(self):
        self.meet_and_play([dict(), dict()], [(0, 0), (1, 0)], MEETING_SERVER)

    def test_two_bare_masquerades_meet_directly_by_the_probes_first_every_time(self):
        # Without the probes first, the guest's first datagram makes the
        # host's router map the host's flow to another port (measured: 4 of
        # 15 runs got through with both sides at once).
        for run in range(3):
            with self.subTest(run=run), self.one_case():
                self.meet_and_play([dict(firewall=False), dict(firewall=False)],
                                   [(0, 0), (1, 0)], MEETING_SERVER)

    def test_two_homes_behind_one_router_meet_on_their_network(self):
        self.meet_and_play([dict(homes=2)], [(0, 0), (0, 1)], SAME_NETWORK)

    def test_a_host_waiting_past_its_codes_lifetime_keeps_it(self):
        # The server forgets a code not registered again for 30 s.
        self.meet_and_play([dict(homes=2)], [(0, 0), (0, 1)], SAME_NETWORK,
                           join_after=LIFETIME + 2)

    def test_a_code_typed_in_join_a_game_joins_and_is_not_offered_again(self):
        guest = self.meet_and_play([dict(), dict()], [(0, 0), (1, 0)], MEETING_SERVER,
                                   by_menu=True)
        # A code is gone once its host stops: it is not offered next time.
        settings = os.path.join(guest.folder.path, "config", "bolvex", "settings.cfg")
        written = ""
        if os.path.exists(settings):  # written only when there is something to keep
            with open(settings) as f:
                written = f.read()
        self.assertNotIn("join =", written)

    def test_a_symmetric_router_on_either_side_or_both_is_met_through_the_relay(self):
        for symmetric in ((False, True), (True, False), (True, True)):
            with self.subTest(symmetric=symmetric), self.one_case():
                self.meet_and_play([dict(symmetric=s) for s in symmetric], [(0, 0), (1, 0)],
                                   RELAY)

    # -- what goes wrong is told

    def refused_in_time(self, net, home, code, line, most, by_menu):
        guest = self.start_meeting_guest(net, home, code, by_menu)
        began = time.monotonic()
        while line not in guest.stderr_text():
            self.assertTrue(guest.running(), guest.stderr_text())
            self.assertLess(time.monotonic() - began, most + MARGIN,
                            "not told: %s" % guest.stderr_text())
            time.sleep(0.02)
        return time.monotonic() - began

    def test_a_wrong_code_is_told_at_once_and_a_server_down_within_the_bound(self):
        # Typed in "Join a Game", the code's M and P are letters there, not
        # the music and pause keys.
        cases = [(True, "ABC-DEF", False,
                  "No game is hosted with the code ABC-DEF (mistyped, or its host stopped).", 0.0),
                 (True, "MPM-PPM", True,
                  "No game is hosted with the code MPM-PPM (mistyped, or its host stopped).", 0.0),
                 (False, "ABC-DEF", False,
                  "The meeting server at %s:%d did not answer." % (SERVER, MEET_PORT), BOUND)]
        for server, code, by_menu, line, most in cases:
            with self.subTest(server=server, code=code), self.one_case():
                net = self.meet_internet([dict()], server=server)
                took = self.refused_in_time(net, net.routers[0].homes[0], code, line, most,
                                            by_menu)
                self.assertNotIn("music on", self.games[-1].stderr_text())
                if server:
                    # Before the bound: the server said so, the game did not wait it out.
                    self.assertLess(took, BOUND, "a wrong code was told only after the bound")
                else:
                    self.assertGreater(took, BOUND - 0.5, "told before the server had its time")
                with self.on(self.guest_display):
                    self.wait_for_screen(
                        lambda shot: screen_rows(shot, screens.line_y(0), screens.MENU_GREEN)
                        == text_rows(line)[0], "the line on the guest's screen",
                        game=self.games[-1], timeout=MARGIN)


if __name__ == "__main__":
    unittest.main()
