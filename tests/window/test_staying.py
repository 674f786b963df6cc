"""A network match through the simulated internet of namespaces
(harness/internet.py) that meets a fault mid-match: every datagram between
the two routers dropped for a while (a firewall rule on the public side), or
one game stopped (SIGSTOP) and continued. Short of the 15 s bound both sides
show the waiting line with the seconds left, then go on from where they
stood, and the match is played to its end with both step logs equal; past
it both are told within 16 s that the link was lost, and go back to the
menu. The host behind a UPnP router, the guest behind another, each game on
an X server of its own."""

import os
import signal
import time
import unittest

import test_internet
from harness import screens
from harness.network import read_log
from harness.testcase import own_tests_only
from harness.text_lines import shows_line

LOST = "The connection to the other player was lost."
WAITING = "Waiting for the other player..."
GREEN = screens.MENU_GREEN
BOUND = 15.0

# What befalls the match, and for how long: "drop" is every datagram between
# the two routers' public addresses lost; "stop" the guest's process stopped.
FAULTS = {
    "drop_2s": ("drop", 2.0),
    "drop_8s": ("drop", 8.0),
    "drop_14s": ("drop", 14.0),
    "drop_20s": ("drop", 20.0),
    "stop_5s": ("stop", 5.0),
}

CUT = """table inet bolvex_cut {
  chain forward { type filter hook forward priority filter - 10; policy accept;
    ip saddr { %(a)s, %(b)s } ip daddr { %(a)s, %(b)s } drop; }
}
"""


class StayingInTheMatch(test_internet.OverTheInternet):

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

    def start_match(self):
        net = self.internet(dict(upnp=True))
        r1, r2 = net.routers
        host = self.start_host(net)
        said = self.router_line(host)
        self.assertTrue(test_internet.JOIN_LINE.search(said), "no public address: %s" % said)
        guest = self.start_guest(net, r2.homes[0], "%s:%d" % (r1.wan_address,
                                                             test_internet.PORT))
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

    def shows_waiting(self, shot):
        return shows_line(shot, screens.line_y(7), GREEN, WAITING)

    def meet_fault(self, name):
        kind, seconds = FAULTS[name]
        lost = seconds > BOUND
        net, host, guest = self.start_match()
        # A moment of play first.
        self.wait_for_log_lines(60)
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
        # Both go on where they stood, and the match is played to its end.
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(lambda s: self.shows_match(s) and not self.shows_waiting(s),
                                     "the match again without the waiting line", game=game,
                                     timeout=5)
        self.play_whole_match((host, guest))
        for game in (host, guest):
            self.assertNotIn("was lost", game.stderr_text())
            self.assertIn("(played to its end;", game.stderr_text())
        # The stopped guest heard its host at once; the host heard the
        # guest again after the silence.
        self.assertRegex(host.stderr_text(), r"heard again after \d+ ms of silence")

    def wait_for_log_lines(self, count, timeout=15):
        deadline = time.monotonic() + timeout
        while min(len(read_log(self.host_log)), len(read_log(self.guest_log))) < count:
            self.assertLess(time.monotonic(), deadline, "the match does not run")
            time.sleep(0.05)

    def told_lost_within(self, host, guest, began, bound):
        while not all(LOST in g.stderr_text() for g in (host, guest)):
            self.assertLess(time.monotonic() - began, bound,
                            "not both told the link was lost: %s\n%s"
                            % (host.stderr_text(), guest.stderr_text()))
            time.sleep(0.05)
        # No sooner than the bound, less the last inputs' trip.
        self.assertGreater(time.monotonic() - began, BOUND - 1.0)


load_tests = own_tests_only(StayingInTheMatch)


if __name__ == "__main__":
    unittest.main()
