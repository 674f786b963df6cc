"""Meeting by code in the simulated internet, for the tests built on it:
bolvex-meet on the public side, a host that registers and shows its code, a
guest that joins by it (on the command line or typed into "Join a Game"), and
both sides met by a way they both tell."""

import contextlib
import os
import re
import subprocess
import time

from harness import screens
from harness.internet import Internet
from harness.internet_case import InternetCase
from harness.meeting import BOUND, CODE_LINE, GUEST_WAY, HOST_WAY, MARGIN, MEET_PORT, SERVER
from harness.text_lines import screen_rows, shows_line, text_rows


class MeetingCase(InternetCase):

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
        net = Internet()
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

    def code_on_screen(self, host):
        code = self.said(host, CODE_LINE, "the code", BOUND + MARGIN)
        self.wait_for_lines(host, ["Players join by code: " + code], "the code on the screen")
        return code

    def see_both_met(self, host, guest, way, timeout=3 * BOUND + 15):
        """Waits for the match on both screens (the punch, the relay after it,
        and the greeting), and for both sides to say they met by that way."""
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match met by code", game=game,
                                     timeout=timeout,
                                     explain=lambda shot: [host.stderr_text(),
                                                           guest.stderr_text()])
        self.assertEqual(self.said(guest, GUEST_WAY, "the guest's way", 1), way,
                         guest.stderr_text())
        self.assertEqual(self.said(host, HOST_WAY, "the host's way", 1), way,
                         host.stderr_text())

    def see_way_on_both_screens(self, host, guest, way):
        """The way found, told on both screens over the match's first
        seconds, under the paddle line."""
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(
                    lambda s: shows_line(s, 20, screens.MENU_GREEN, "Joined by code: " + way,
                                         right_x=638),
                    "the way of the code on the match's screen", game=game, timeout=3)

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
        self.see_way_on_both_screens(host, guest, way)
        # A match started from the menu is logged as one started by --join;
        # the guest leaves it.
        self.play_and_compare((host, guest))
        return guest
