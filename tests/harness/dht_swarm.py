"""A swarm of BitTorrent DHT nodes on the public side of the simulated
internet (harness/internet.py), and a count of what any namespace sends out
of the simulated ranges.

The swarm is Debian's libtorrent (python3-libtorrent), its nodes run by
harness/dht_swarm_nodes.py in a namespace of their own behind the public
side, each on an address of its own in 198.19.0.0/24 (inside the public
side's 198.18.0.0/15, routed only there). Nothing of it names a public host:
its nodes know only each other, and the game's node is given their addresses.
"""

import os
import re
import select
import subprocess
import time

NODES_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dht_swarm_nodes.py")
NODE_PORT = 6881
HOP = "198.19.0.1"

# Every address a namespace of the simulated internet may send to: the public
# side's hops and the swarm, the routers' WAN addresses, its servers, the
# homes, and a namespace's own loopback.
SIMULATED = "198.18.0.0/15, 192.0.3.0/24, 203.0.113.0/24, 192.168.0.0/16, 127.0.0.0/8"
WATCH_RULES = """
table inet bolvex_watch {
  chain out { type filter hook output priority filter; policy accept;
    ip daddr { %s } accept;
    meta l4proto udp counter; }
}
""" % SIMULATED
COUNTER = re.compile(r"counter packets (\d+) bytes")


def addresses(count):
    return ["198.19.0.%d" % (10 + i) for i in range(count)]


def start_swarm(internet, count=24, timeout=30):
    """The swarm's namespace and nodes; returns their addresses once every
    node has others in its table."""
    ns = internet.name("swarm")
    internet._namespace(ns)
    internet.run_in(internet.inet, ["ip", "link", "add", "to-swarm", "type", "veth",
                                    "peer", "name", "eth0", "netns", ns])
    internet.run_in(internet.inet, ["ip", "addr", "add", HOP + "/24", "dev", "to-swarm"])
    internet.run_in(internet.inet, ["ip", "link", "set", "to-swarm", "up"])
    nodes = addresses(count)
    for address in nodes:
        internet.run_in(ns, ["ip", "addr", "add", address + "/24", "dev", "eth0"])
    internet.run_in(ns, ["ip", "link", "set", "eth0", "up"])
    internet.run_in(ns, ["ip", "route", "add", "default", "via", HOP])
    internet.swarm_ns = ns
    watch_outside(internet)
    proc = internet.popen(ns, ["/usr/bin/python3", NODES_SCRIPT, str(NODE_PORT)] + nodes,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    said = read_until(proc.stdout, b"ready", timeout)
    if b"ready" not in said:
        raise RuntimeError("the swarm was not ready in %d s: %s" % (timeout, said.decode()))
    return nodes


def read_until(pipe, words, timeout):
    """What a process says on pipe until it says words, it ends, or timeout (s)."""
    deadline = time.monotonic() + timeout
    said = b""
    while time.monotonic() < deadline and words not in said:
        ready, _, _ = select.select([pipe], [], [], 0.2)
        if ready:
            chunk = os.read(pipe.fileno(), 4096)
            if not chunk:
                break
            said += chunk
    return said


def namespaces(internet):
    return list(internet.namespaces)


def watch_outside(internet):
    """The counting rule in the output chain of every namespace made so far."""
    rules = os.path.join(internet.folder, "watch.nft")
    with open(rules, "w") as f:
        f.write(WATCH_RULES)
    for ns in namespaces(internet):
        internet.run_in(ns, ["nft", "-f", rules])


def sent_outside(internet):
    """{namespace: datagrams sent to addresses outside the simulated ranges}."""
    counts = {}
    for ns in namespaces(internet):
        listing = internet.run_in(ns, ["nft", "list", "chain", "inet", "bolvex_watch", "out"]).stdout
        found = COUNTER.search(listing)
        if not found:
            raise RuntimeError("no counter in %s: %s" % (ns, listing))
        counts[ns] = int(found.group(1))
    return counts
