"""Meeting by code, in the simulated internet (harness/internet.py): bolvex-meet
runs on the public side, the host in one home registers and shows its code, and
a guest in another home joins by that code. Whichever way the two then reach
each other (straight through both routers, on the home network they share, or
through the server's relay), the greeting decides who plays, the match is
played with keys on both sides and the two step logs agree. A wrong code and a
server that is down are told within the bound."""

import contextlib
import os
import re
import subprocess
import time
import unittest

import test_internet
from harness import screens
from harness.meeting import (CODE_LINE, GUEST_WAY, HOST_WAY, MEET_PORT, MEETING_SERVER, RELAY,
                             SAME_NETWORK, SERVER)
from harness.text_lines import screen_rows, shows_line, text_rows
from harness.testcase import own_tests_only

# The game's bound on each wait of the meeting, and a margin for a busy machine.
BOUND = 3.0
# How long bolvex-meet keeps a code its host does not register again.
LIFETIME = 30
MARGIN = 3.0


class ByCode(test_internet.OverTheInternet):

    @contextlib.contextmanager
    def one_case(self):
        """A case of a table: its games and its internet gone after it, even
        when it fails, so that the next case starts clean."""
        try:
            yield
        finally:
            for game in self.games:
                game.stop()
            self.doCleanups()

    def meet_internet(self, routers, server=True, server_args=()):
        """Routers as listed (add_router's words), the meeting server on the
        public side unless not wanted (with server_args, its bounds)."""
        net = test_internet.Internet()
        for router in routers:
            net.add_router(**router)
        try:
            net.start()
        finally:
            self.addCleanup(self.leave_nothing_behind, net)
        if server:
            meet = os.environ.get("BOLVEX_MEET")
            if not meet:
                self.skipTest("no bolvex-meet in this build")
            self.server = net.popen(net.inet, [meet, "--address", SERVER, "--port",
                                               str(MEET_PORT)] + list(server_args),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 5
            while ":%d " % MEET_PORT not in net.run_in(net.inet, ["ss", "-uln"]).stdout:
                self.assertIsNone(self.server.poll(), "bolvex-meet did not start")
                self.assertLess(time.monotonic(), deadline, "bolvex-meet does not listen")
                time.sleep(0.02)
        return net

    def start_meeting_host(self, net, home):
        self.host_log = os.path.join(self.work, "host-%s.log" % home)
        return self.start_in(net, home, self.host_display,
                             ["--no-open-port", "--meet", SERVER, "--host",
                              "--step-log", self.host_log])

    def start_meeting_guest(self, net, home, code, by_menu=False):
        """Joining by --join CODE, or by the code typed (in lower case) into
        "Join a Game"."""
        self.guest_log = os.path.join(self.work, "guest-%s.log" % home)
        args = ["--meet", "%s:%d" % (SERVER, MEET_PORT), "--step-log", self.guest_log]
        guest = self.start_in(net, home, self.guest_display,
                              args + ([] if by_menu else ["--join", code]))
        if by_menu:
            with self.on(self.guest_display):
                self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu")
                self.choose(guest, screens.MAIN_MENU, True,
                            screens.MAIN_MENU.index("Network Game"))
                self.choose(guest, screens.NETWORK_MENU, False, 1)
                def field_shows(text):
                    row = text_rows(text + "_")[0]
                    self.wait_for_screen(
                        lambda shot: screen_rows(shot, screens.line_y(4),
                                                 screens.MENU_GREEN) == row,
                        "the field showing %r" % text, game=guest, timeout=5)
                # One key at a time, each seen in the field before the next.
                field_shows("")
                for i, key in enumerate(code.lower()):
                    self.tap("minus" if key == "-" else key)
                    field_shows(code.lower()[:i + 1])
                self.tap("Return")
            self.said(guest, re.compile(r"bolvex: joining by code (\S+)"), "the code typed",
                      5)
        return guest

    def said(self, game, pattern, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            found = pattern.search(game.stderr_text())
            if found:
                return found.group(1)
            self.assertTrue(game.running(), game.stderr_text())
            self.assertLess(time.monotonic(), deadline,
                            "%s was not told: %s" % (what, game.stderr_text()))
            time.sleep(0.05)

    def code_on_screen(self, host):
        code = self.said(host, CODE_LINE, "the code", BOUND + MARGIN)
        self.wait_for_lines(host, ["Players join by code: " + code], "the code on the screen")
        return code

    def see_both_met(self, host, guest, way):
        """Waits for the match on both screens (the punch, the relay after it,
        and the greeting), and for both sides to say they met by that way."""
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match met by code", game=game,
                                     timeout=3 * BOUND + 15,
                                     explain=lambda shot: [host.stderr_text(),
                                                           guest.stderr_text()])
        self.assertEqual(self.said(guest, GUEST_WAY, "the guest's way", 1), way,
                         guest.stderr_text())
        self.assertEqual(self.said(host, HOST_WAY, "the host's way", 1), way,
                         host.stderr_text())

    def meet_and_play(self, routers, homes, way, by_menu=False, join_after=0.0):
        net = self.meet_internet(routers)
        host_home = net.routers[homes[0][0]].homes[homes[0][1]]
        guest_home = net.routers[homes[1][0]].homes[homes[1][1]]
        host = self.start_meeting_host(net, host_home)
        code = self.code_on_screen(host)
        deadline = time.monotonic() + join_after
        while time.monotonic() < deadline:
            self.assertTrue(host.running(), host.stderr_text())
            time.sleep(0.2)
        guest = self.start_meeting_guest(net, guest_home, code, by_menu)
        self.see_both_met(host, guest, way)
        # The way found is told on both screens over the match's first
        # seconds, under the paddle line.
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(
                    lambda s: shows_line(s, 20, screens.MENU_GREEN, "Joined by code: " + way,
                                         right_x=638),
                    "the way of the code on the match's screen", game=game, timeout=3)
        # A match started from the menu is logged as one started by --join;
        # the guest leaves it.
        self.play_and_compare((host, guest))
        return guest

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


load_tests = own_tests_only(ByCode)


if __name__ == "__main__":
    unittest.main()
