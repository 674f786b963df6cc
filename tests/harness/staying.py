"""A network match that meets a fault mid-match and stays, for the tests of
it, direct and through the relay: the waiting line, the guest's router giving
its flow another port, and the match played on to its end."""

import time

from harness import screens
from harness.network import read_log
from harness.text_lines import shows_line

WAITING = "Waiting for the other player..."
GREEN = screens.MENU_GREEN
# The ports the guest's router gives once it has forgotten its flows: none of
# them one a system gives a program that asks for any port.
REMAPPED_PORTS = (1024, 1100)


class StayingSteps:
    """The steps of such a match, for a class built on NetworkCase."""

    def shows_waiting(self, shot):
        return shows_line(shot, screens.line_y(7), GREEN, WAITING)

    def remap_guests_router(self, net):
        r2 = net.routers[1]
        net.run_in(r2.ns, ["nft", "flush", "chain", "ip", "nat", "post"])
        net.run_in(r2.ns, ["nft", "add", "rule", "ip", "nat", "post", "oifname", "wan",
                           "meta", "l4proto", "udp", "masquerade", "to",
                           ":%d-%d" % REMAPPED_PORTS])
        net.run_in(r2.ns, ["nft", "add", "rule", "ip", "nat", "post", "oifname", "wan",
                           "masquerade"])
        net.run_in(r2.ns, ["conntrack", "-F"])

    def play_on_to_the_end(self, host, guest):
        # Both go on where they stood, and the match is played to its end.
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                # The match, or the lives message of a miss on the way.
                self.wait_for_screen(
                    lambda s: (self.shows_match(s) or screens.lives_message_shown(s)) and
                    not self.shows_waiting(s),
                    "the match again without the waiting line", game=game, timeout=5)
        self.play_whole_match((host, guest))
        for game in (host, guest):
            self.assertNotIn("was lost", game.stderr_text())
            self.assertIn("(played to its end;", game.stderr_text())

    def wait_for_log_lines(self, count, timeout=15):
        deadline = time.monotonic() + timeout
        while min(len(read_log(self.host_log)), len(read_log(self.guest_log))) < count:
            self.assertLess(time.monotonic(), deadline, "the match does not run")
            time.sleep(0.05)
