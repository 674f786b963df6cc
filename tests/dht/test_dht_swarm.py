"""The game's DHT node through a swarm of another program's DHT nodes, in the
simulated internet (harness/internet.py, harness/dht_swarm.py): 24 of
Debian's libtorrent nodes on the public side, no meeting server, no route
out. bolvex_dht_peer (tests/tools/dht_peer.cpp, the game's node on a socket
of its own) in one home announces the host key of a code; another in another
home looks up the host keys of the windows a guest tries, and must find the
host's router's address, whether both start at once or the host has announced. Each case has a fresh swarm (a node that left would
stay in the tables). Every namespace's output chain counts the datagrams sent
outside the simulated ranges, and each case fails unless the count is 0.
"""

import os
import subprocess
import sys
import unittest

from harness import dht_swarm
from harness.internet import Internet, NoNamespaces

PEER = os.environ.get("BOLVEX_DHT_PEER", "")
HOST_PORT = 7000
GUEST_PORT = 7100
# The guest's bound: the host's announce goes out within a few steps of its
# search (3 to 6 s each), and the guest's lookups are made every 5 s.
GUEST_SECONDS = 60


class DhtSwarm(unittest.TestCase):

    def make_internet(self, firewall=True):
        if not os.path.exists(PEER):
            self.skipTest("BOLVEX_DHT_PEER is not set to bolvex_dht_peer")
        try:
            self.internet = Internet()
        except NoNamespaces as e:
            self.skipTest(str(e))
        self.addCleanup(self.stop_internet)
        self.host_router = self.internet.add_router(firewall=firewall)
        self.guest_router = self.internet.add_router(firewall=firewall)
        self.internet.start()
        self.nodes = dht_swarm.start_swarm(self.internet)
        self.bootstrap = ",".join("%s:%d" % (address, dht_swarm.NODE_PORT)
                                  for address in self.nodes[:8])

    def stop_internet(self):
        self.internet.stop()
        self.assertEqual(self.internet.left_behind(), [])

    def peer(self, role, code, port, seconds):
        return [PEER, "--bootstrap", self.bootstrap, "--port", str(port), "--" + role, code,
                "--seconds", str(seconds)]

    def host(self, code):
        return self.internet.popen(self.host_router.homes[0],
                                   self.peer("host", code, HOST_PORT, 120),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def guest(self, code, seconds=GUEST_SECONDS):
        return self.internet.run_in(self.guest_router.homes[0],
                                    self.peer("guest", code, GUEST_PORT,
                                              seconds),
                                    check=False, timeout=seconds + 30)

    def assert_nothing_sent_outside(self):
        counts = dht_swarm.sent_outside(self.internet)
        self.assertEqual({ns: n for ns, n in counts.items() if n}, {},
                         "datagrams sent outside the simulated ranges")
        self.assertIn(self.internet.swarm_ns, counts)

    def assert_guest_finds_host(self):
        self.host("ABC234")
        result = self.guest("ABC234")
        self.assertEqual(result.returncode, 0, result.stdout)
        # The host's router's address: the one its datagrams came from.
        self.assertIn("found %s:" % self.host_router.wan_address, result.stdout)
        # The join time from a cold start, for the log.
        print("guest: " + result.stdout.strip().replace("\n", "; "), file=sys.stderr)
        self.assert_nothing_sent_outside()

    def test_two_homes_behind_firewalled_routers(self):
        self.make_internet()
        self.assert_guest_finds_host()

    def test_two_homes_behind_bare_masquerades(self):
        self.make_internet(firewall=False)
        self.assert_guest_finds_host()

    def test_a_guest_finds_a_host_that_has_announced(self):
        # As when a player types the code the host already shows: the
        # guest's first lookup finds it.
        self.make_internet()
        host = self.host("ABC234")
        said = dht_swarm.read_until(host.stdout, b"announced", 60)
        self.assertIn(b"announced", said)
        result = self.guest("ABC234", seconds=15)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("found %s:" % self.host_router.wan_address, result.stdout)
        print("guest: " + result.stdout.strip().replace("\n", "; "), file=sys.stderr)
        self.assert_nothing_sent_outside()

    def test_a_wrong_code_finds_nothing(self):
        self.make_internet()
        self.host("ABC234")
        result = self.guest("ABC235", seconds=20)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertNotIn("found", result.stdout)
        self.assert_nothing_sent_outside()

        # The count counts: a datagram from the guest's home to an address
        # of its own outside the simulated ranges (on its loopback, so it
        # goes nowhere else) is one.
        home = self.guest_router.homes[0]
        self.internet.run_in(home, ["ip", "addr", "add", "10.99.0.1/32", "dev", "lo"])
        self.internet.run_in(home, ["/usr/bin/python3", "-c",
                                    "import socket; socket.socket(socket.AF_INET, "
                                    "socket.SOCK_DGRAM).sendto(b'x', ('10.99.0.1', 9))"])
        self.assertEqual(dht_swarm.sent_outside(self.internet)[home], 1)


if __name__ == "__main__":
    unittest.main()
