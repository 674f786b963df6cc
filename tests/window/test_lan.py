"""Games on the same network, in the simulated internet of namespaces
(harness/internet.py): two games in one home (two machines behind one
router), with no meeting server and no DHT. The host answers the guest's
query with its machine name and code; "Join a Game" lists it above the
address field, and choosing it with UP and ENTER, or typing its code, joins
it by its address on the home network, the way told as "the same network";
the match is played with keys on both sides and both step logs agree. A host
that stops leaves the list once it has been quiet for 3 s. A machine outside
the home, on the router's public side, whose query the
router forwards to the host's port, gets no answer."""

import os
import re
import subprocess
import sys
import time
import unittest

from harness import screens
from harness.internet_case import PORT, SENDER, InternetCase
from harness.text_lines import screen_rows, shows_line, text_rows

WAY = "the same network"
# How long a game not heard stays listed.
QUIET = 3.0
CODE_LINE = re.compile(r"bolvex: answering games looked for on this network as (.*), "
                       r"code ([0-9A-Z]{3}-[0-9A-Z]{3})")
HEARD = re.compile(r"bolvex: heard (.*) \(code (\S+)\) at ([0-9.]+):(\d+) on the same network, "
                   r"(\d+) ms after the look began")
# The game's query as its layout says: marker, version 1, kind 1, a nonce,
# zero padding to the answer's size.
QUERY = b"LBVX\x01\x01" + bytes(range(1, 9)) + bytes(38)
# Sends the query to an address and port from a namespace; prints each
# answer's size and bytes (hex) heard within the seconds given, then "done".
ASKER = """
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.1)
query = bytes.fromhex(sys.argv[3])
until = time.monotonic() + float(sys.argv[4])
sent = 0
while time.monotonic() < until:
    if sent < 3:
        s.sendto(query, (sys.argv[1], int(sys.argv[2])))
        sent += 1
    try:
        data, where = s.recvfrom(2000)
        print(len(data), data.hex(), where[0], flush=True)
    except socket.timeout:
        pass
print("done", flush=True)
"""


_no_dht = []


def no_dht():
    """["--no-dht"] once the game has a DHT node (no DHT in these homes: the
    same network alone joins them), else nothing."""
    if not _no_dht:
        usage = subprocess.run([os.environ["BOLVEX_GAME"], "--help"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, universal_newlines=True,
                               env=dict(os.environ, DISPLAY=""), timeout=20).stdout
        _no_dht.append(["--no-dht"] if "--no-dht" in usage else [])
    return list(_no_dht[0])


class SameNetwork(InternetCase):

    def start_in(self, net, ns, display, args, env=None):
        # These games look for games on their network and answer, inside the
        # namespaces made here only.
        game = self.start_game(display=display, args=["--verbose", "--no-music"] + args,
                               env=env, open_port=True, wrapper=net.in_ns(ns, []), lan=True)
        with self.on(display):
            self.wait_for_welcome(game)
            self.tap("space")
        return game

    def home_with_host(self):
        """One router, two machines behind it; the host in the first shows
        its code. Returns the internet, the host, its machine name and code."""
        net = self.internet(dict(), homes=2, guest_router=False)
        home = net.routers[0].homes[0]
        self.host_log = os.path.join(self.work, "host-%s.log" % home)
        host = self.start_in(net, home, self.host_display,
                             no_dht() + ["--host", str(PORT), "--step-log", self.host_log])
        told = self.said_match(host, CODE_LINE, "the host's code")
        name, code = told.group(1), told.group(2)
        self.wait_for_lines(host, ["Players join by code: " + code], "the code on the screen")
        return net, host, name, code

    def open_join_screen(self, net, ns):
        self.guest_log = os.path.join(self.work, "guest-%s.log" % ns)
        guest = self.start_in(net, ns, self.guest_display,
                              no_dht() + ["--step-log", self.guest_log])
        with self.on(self.guest_display):
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu")
            self.choose(guest, screens.MAIN_MENU, True, screens.MAIN_MENU.index("Network Game"))
            self.choose(guest, screens.NETWORK_MENU, False, 1)
        return guest

    def wait_for_listed(self, guest, line, colour):
        """The first game of the list, on the row under its heading."""
        with self.on(self.guest_display):
            return self.wait_for_screen(
                lambda shot: (shows_line(shot, screens.line_y(2), screens.MENU_GREEN,
                                         "Games on this network (UP and DOWN choose one):") and
                              shows_line(shot, screens.line_y(3), colour, line)),
                "%r listed" % line, game=guest, timeout=5)

    def heard_on_first_query(self, guest, name, code, address):
        heard = self.said_match(guest, HEARD, "the host heard")
        self.assertEqual(heard.group(1, 2, 3, 4), (name, code, address, str(PORT)))
        # The first query goes as the screen opens and the host answers at
        # once: the game is heard before the second query (a second later).
        self.assertLess(int(heard.group(5)), 1000, guest.stderr_text())

    def play_on_the_same_network(self, host, guest, corner_line):
        for game, display in ((host, self.host_display), (guest, self.guest_display)):
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the match on the home network",
                                     game=game, timeout=15)
        if corner_line:
            with self.on(self.guest_display):
                self.wait_for_screen(
                    lambda s: shows_line(s, 20, screens.MENU_GREEN, "Joined by code: " + WAY,
                                         right_x=638),
                    "the way on the match's screen", game=guest, timeout=3)
        self.play_and_compare((host, guest))

    # -- the tests

    def test_the_list_shows_the_host_and_choosing_it_joins_and_plays(self):
        net, host, name, code = self.home_with_host()
        r1 = net.routers[0]
        guest = self.open_join_screen(net, r1.homes[1])
        listed = "%s  %s" % (name, code)
        self.wait_for_listed(guest, listed, screens.MENU_GREEN)
        self.heard_on_first_query(guest, name, code, r1.home_addresses[0])
        with self.on(self.guest_display):
            # UP from the field chooses the game above it: red, then ENTER.
            self.tap("Up")
            self.wait_for_listed(guest, listed, screens.MENU_RED)
            self.tap("Return")
        joined = self.said_match(guest, re.compile(r"bolvex: joining (.*) at ([0-9.]+):(\d+) by way of "
                                             r"(the same network)"), "the join")
        self.assertEqual(joined.group(1, 2, 3), (name, r1.home_addresses[0], str(PORT)))
        self.play_on_the_same_network(host, guest, corner_line=False)
        # Nothing of it came from a server: none was set, and none asked.
        self.assertNotIn("meeting", guest.stderr_text())

    def test_a_code_typed_or_given_joins_on_the_same_network_without_a_server(self):
        for by_menu in (True, False):
            with self.subTest(by_menu=by_menu):
                net, host, name, code = self.home_with_host()
                r1 = net.routers[0]
                if by_menu:
                    guest = self.open_join_screen(net, r1.homes[1])
                    self.wait_for_listed(guest, "%s  %s" % (name, code), screens.MENU_GREEN)
                    with self.on(self.guest_display):
                        # One key at a time, each seen in the field (under the
                        # list) before the next.
                        for i, key in enumerate(code.lower()):
                            self.tap("minus" if key == "-" else key)
                            row = text_rows(code.lower()[:i + 1] + "_")[0]
                            self.wait_for_screen(
                                lambda shot: screen_rows(shot, screens.line_y(7),
                                                         screens.MENU_GREEN) == row,
                                "the field", game=guest, timeout=5)
                        self.tap("Return")
                else:
                    self.guest_log = os.path.join(self.work, "guest-%s.log" % r1.homes[1])
                    guest = self.start_in(net, r1.homes[1], self.guest_display,
                                          no_dht() + ["--join", code, "--step-log",
                                                      self.guest_log])
                joined = self.said_match(guest, re.compile(
                    r"bolvex: joining by code (\S+) by way of (the same network) \(([0-9.]+):"
                    r"(\d+)\)"), "the join by code")
                self.assertEqual(joined.group(1, 3, 4), (code, r1.home_addresses[0], str(PORT)))
                self.play_on_the_same_network(host, guest, corner_line=True)
                self.assertNotIn("meeting", guest.stderr_text())
                for game in self.games:
                    game.stop()
                self.doCleanups()

    def test_a_host_that_stops_leaves_the_list_once_quiet_for_3_s(self):
        net, host, name, code = self.home_with_host()
        guest = self.open_join_screen(net, net.routers[0].homes[1])
        self.wait_for_listed(guest, "%s  %s" % (name, code), screens.MENU_GREEN)
        before_stop = time.monotonic()
        with self.on(self.host_display):
            self.hold("Escape", 0.3)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, host, "the host's main menu")
        with self.on(self.guest_display):
            # Back to the field alone, its line where it stands with no list.
            self.wait_for_screen(
                lambda shot: (not shows_line(shot, screens.line_y(3), screens.MENU_GREEN,
                                             "%s  %s" % (name, code)) and
                              screen_rows(shot, screens.line_y(4), screens.MENU_GREEN) ==
                              text_rows("_")[0]),
                "the list gone", game=guest, timeout=QUIET + 1 + 4)
        # Its last answer came at most a second before it stopped: the game
        # stays listed until 3 s after that, not before.
        self.assertGreater(time.monotonic() - before_stop, QUIET - 1 - 0.1)

    def test_a_machine_outside_the_home_gets_no_answer(self):
        net, host, name, code = self.home_with_host()
        r1 = net.routers[0]
        host_address = r1.home_addresses[0]
        # The router leads the port to the host, as a port mapping would:
        # the outsider's query reaches the host from its public address.
        net.run_in(r1.ns, ["nft", "add", "rule", "inet", "fw", "prerouting_miniupnpd",
                           "iifname", "wan", "udp", "dport", str(PORT),
                           "dnat", "ip", "to", "%s:%d" % (host_address, PORT)])
        net.run_in(r1.ns, ["nft", "add", "rule", "inet", "fw", "miniupnpd",
                           "ip", "daddr", host_address, "udp", "dport", str(PORT), "accept"])

        def answers(ns, to):
            out = net.run_in(ns, [sys.executable, "-c", ASKER, to, str(PORT), QUERY.hex(),
                                  "1.5"], timeout=20).stdout.split("\n")
            self.assertIn("done", out)
            return [line.split() for line in out if line and line != "done"]

        # From the home's other machine the same query is answered: its
        # size, the nonce said back, the code and the name.
        inside = answers(r1.homes[1], host_address)
        self.assertTrue(inside, "no answer even from inside the home")
        size, data, source = inside[0]
        answer = bytes.fromhex(data)
        self.assertEqual((int(size), source), (len(QUERY), host_address))
        self.assertEqual(answer[:14], b"LBVX\x01\x02" + bytes(range(1, 9)))
        self.assertEqual(answer[14:20].decode(), code.replace("-", ""))
        self.assertEqual(answer[21:21 + answer[20]].decode(), name)
        # And its datagrams do reach the host from outside: a knock gets
        # through the router to the port (the host's filter drops it).
        self.assertTrue(self.reaches_host_from_outside(net, r1))
        self.assertEqual(answers(net.inet, r1.wan_address), [])
        # Still hosting, and still answering its own network.
        self.assertTrue(host.running(), host.stderr_text())
        self.assertTrue(answers(r1.homes[1], host_address))

    def reaches_host_from_outside(self, net, r1):
        """Whether the outside's datagrams reach the host's port through the
        router: counted on the host's home as they come in."""
        home = r1.homes[0]
        net.run_in(home, ["nft", "add", "table", "inet", "lan_count"])
        net.run_in(home, ["nft", "add", "chain", "inet", "lan_count", "input",
                          "{ type filter hook input priority filter - 5; policy accept; }"])
        net.run_in(home, ["nft", "add", "rule", "inet", "lan_count", "input",
                          "ip", "saddr", "198.18.1.1", "udp", "dport", str(PORT), "counter"])
        net.run_in(net.inet, [sys.executable, "-c", SENDER, "", r1.wan_address,
                              str(PORT), "knock"])
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            listed = net.run_in(home, ["nft", "list", "table", "inet", "lan_count"]).stdout
            found = re.search(r"counter packets (\d+)", listed)
            if found and int(found.group(1)) > 0:
                return True
            time.sleep(0.05)
        return False



if __name__ == "__main__":
    unittest.main()
