"""The Windows build of the game's DHT node under Wine, in the simulated
internet (harness/internet.py) with a swarm of Debian's libtorrent nodes on
the public side (harness/dht_swarm.py), no meeting server and no route out.
The Windows build of bolvex_dht_peer (tests/tools/dht_peer.cpp, built beside
the zip's exe by tools/windows/build.sh) reads its datagrams in ENet's
intercept and sends through the ENet host's Winsock socket, as the game does;
the Linux build of the same program is the other side. A Windows host
announces the host key of a code and a Linux guest finds the Windows host's
router; a Linux host announces and a Windows guest finds the Linux host's
router. Wine runs inside the home's namespace, its wineserver too (Wine's
sockets are made by the wineserver), in a prefix of its own. Every
namespace's output chain counts the datagrams sent outside the simulated
ranges, Wine's own included, and each case fails unless the count is 0.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import wine_harness as wh
from harness import dht_swarm, paths
from harness.internet import Internet

HOST_PORT = 7000
GUEST_PORT = 7100
CODE = "WXY234"
# The host's announce ends within a few of the library's steps (3 to 6 s
# each) once its table holds nodes: about 20 s in this swarm; Wine starts
# its services first, slower on a busy machine.
ANNOUNCE_SECONDS = 90
# A guest that starts once the host has announced finds it at its first
# lookup (0.25 s in this swarm); Wine's start comes first.
GUEST_SECONDS = 40


def windows_peer():
    return os.path.join(paths.env_path("BOLVEX_WINDOWS_BUILD"), "game", "bolvex_dht_peer.exe")


class WineDht(unittest.TestCase):

    def setUp(self):
        for path in (windows_peer(), paths.env_path("BOLVEX_DHT_PEER"), wh.wine_loader()):
            if not os.path.exists(path):
                raise RuntimeError("%s is missing (the zip's build makes the Windows peer)"
                                   % path)
        self.net = Internet()
        self.addCleanup(self.stop_prefixes_and_internet)
        self.host_router = self.net.add_router()
        self.guest_router = self.net.add_router()
        self.net.start()
        self.nodes = dht_swarm.start_swarm(self.net)
        self.bootstrap = ",".join("%s:%d" % (address, dht_swarm.NODE_PORT)
                                  for address in self.nodes[:8])
        self.prefixes = []

    def stop_prefixes_and_internet(self):
        for env in self.prefixes:
            wh.stop_prefix(env)
        self.net.stop()
        self.assertEqual(self.net.left_behind(), [], "the simulated internet left these behind")

    def wine(self):
        """The command and environment that run the Windows peer: a prefix
        of its own (links to the template's), no display."""
        root = tempfile.mkdtemp(prefix="run-dht-", dir=wh.wine_dir())
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        home = os.path.join(root, "home")
        os.mkdir(home)
        env = wh.wine_env(wh.private_prefix(root), home, "")
        env.pop("DISPLAY")
        self.prefixes.append(env)
        return [wh.wine_loader(), windows_peer()], env

    def peer_args(self, role, port, seconds):
        return ["--bootstrap", self.bootstrap, "--port", str(port), "--" + role, CODE,
                "--seconds", str(seconds)]

    def start_host(self, windows):
        """The host in the host's home, once its announce is done (it says
        so: its table filled and the nodes acknowledged the announce)."""
        command, env = self.wine() if windows else ([paths.env_path("BOLVEX_DHT_PEER")], None)
        host = self.net.popen(self.host_router.homes[0],
                              command + self.peer_args("host", HOST_PORT, ANNOUNCE_SECONDS + 60),
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        said = dht_swarm.read_until(host.stdout, b"announced", ANNOUNCE_SECONDS)
        self.assertIn(b"announced", said, said.decode(errors="replace"))
        return said.decode(errors="replace")

    def run_guest(self, windows):
        """The guest in the other home until it finds the host; what it said."""
        command, env = self.wine() if windows else ([paths.env_path("BOLVEX_DHT_PEER")], None)
        result = subprocess.run(
            self.net.in_ns(self.guest_router.homes[0],
                           command + self.peer_args("guest", GUEST_PORT, GUEST_SECONDS)),
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            timeout=GUEST_SECONDS + 60)
        said = result.stdout.decode(errors="replace").replace("\r", "")
        self.assertEqual(result.returncode, 0, said)
        return said

    def assert_found_and_nothing_sent_outside(self, guest_said):
        # The host's router's address: the one its datagrams came from.
        self.assertIn("found %s:" % self.host_router.wan_address, guest_said)
        counts = dht_swarm.sent_outside(self.net)
        self.assertEqual({ns: n for ns, n in counts.items() if n}, {},
                         "datagrams sent outside the simulated ranges")
        self.assertIn(self.host_router.homes[0], counts)
        self.assertIn(self.guest_router.homes[0], counts)

    def test_a_linux_guest_finds_a_windows_host_through_the_dht(self):
        host_said = self.start_host(windows=True)
        guest_said = self.run_guest(windows=False)
        print("windows host: %s; linux guest: %s" % (host_said.strip(),
                                                     guest_said.strip().replace("\n", "; ")),
              file=sys.stderr)
        self.assert_found_and_nothing_sent_outside(guest_said)

    def test_a_windows_guest_finds_a_linux_host_through_the_dht(self):
        self.start_host(windows=False)
        guest_said = self.run_guest(windows=True)
        print("windows guest: " + guest_said.strip().replace("\n", "; "), file=sys.stderr)
        self.assert_found_and_nothing_sent_outside(guest_said)
        # It read the swarm's answers (through the same socket it sent on).
        sent_and_read = [line for line in guest_said.splitlines() if line.startswith("sent ")]
        self.assertEqual(len(sent_and_read), 1, guest_said)
        read = int(sent_and_read[0].split("; read ")[1].split(";")[0])
        self.assertGreater(read, 0, guest_said)


if __name__ == "__main__":
    unittest.main()
