"""Joining by code through the BitTorrent DHT, in the simulated internet of
tests/harness/internet.py with the swarm of tests/harness/dht_swarm.py (24
libtorrent nodes, 8 of them the bootstrap nodes): two homes behind
firewalled routers, no meeting server.

usage: PYTHONPATH=tests /usr/bin/python3 bench/dht_join.py [BUILD_DIR]

- cold start: the host and the guest started at once, nothing saved; from the
  guest past its welcome picture to the match on both screens; goal under 15 s;
- with the saved nodes: both again, each with the nodes it saved the first
  time and bootstrap names that answer nothing; goal under 5 s;
- the host's DHT bytes a second: while it waited for the first guest, and a
  host waiting alone for 60 s (as its --verbose stop line counts them).
"""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, HERE)

import network  # noqa: E402
from harness import dht_swarm, frames, paths, runs  # noqa: E402
from harness.internet import Internet  # noqa: E402

OWN_CODE = re.compile(r"bolvex: dht: code ([0-9A-Z]{3}-[0-9A-Z]{3})")
STOPPED = re.compile(r"bolvex: dht: stopped after (\d+) ms: (\d+) datagrams sent, (\d+) bytes")
NOBODY = "198.19.0.250:6881"  # in the swarm's range, where no node listens
GOAL_COLD = 15.0
GOAL_SAVED = 5.0
# Past the node's young minute, when lookups that found nothing slow down.
ALONE = 150


def wait_for(game, pattern, what, timeout):
    deadline = time.monotonic() + timeout
    while True:
        found = pattern.search(game.stderr_text())
        if found:
            return found
        if not game.running() or time.monotonic() > deadline:
            raise RuntimeError("%s was not told: %s" % (what, game.stderr_text()))
        time.sleep(0.05)


def start(bench, net, which, home, config, args):
    log = os.path.join(bench.work, "steps-%d.log" % which)
    env = frames.probe_env(log, 1, bench.run_dir)
    env["XDG_CONFIG_HOME"] = config
    game = runs.Game(runs.RunFolder(bench.work), bench.displays[which], hard_timeout=300,
                     env=env, wrapper=net.in_ns(home, []), open_port=True,
                     args=["--verbose", "--no-music", "--no-open-port"] + args).start()
    bench.past_welcome(which, game)
    return game


def join(bench, net, configs, bootstrap):
    """Host and guest at once: seconds from the guest's start to both in the
    match, and the host's stop line."""
    host = start(bench, net, 0, net.routers[0].homes[0], configs[0],
                 ["--dht-bootstrap", bootstrap, "--host"])
    code = wait_for(host, OWN_CODE, "the code", 10).group(1)
    began = time.monotonic()
    guest = start(bench, net, 1, net.routers[1].homes[0], configs[1],
                  ["--dht-bootstrap", bootstrap, "--join", code])
    try:
        bench.wait_for_matches([guest, host], "the match met by code", 60)
        took = time.monotonic() - began
        stopped = wait_for(host, STOPPED, "the host's DHT stopping", 5)
        return took, stopped
    finally:
        guest.stop()
        host.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                                 "build"))
    if os.geteuid() != 0:
        print("DHT join: needs root (the simulated internet); not measured")
        return
    paths.use_build(build)
    bench = network.Bench(build)
    net = Internet()
    net.add_router()
    net.add_router()
    net.start()
    try:
        nodes = dht_swarm.start_swarm(net)
        bootstrap = ",".join("%s:%d" % (a, dht_swarm.NODE_PORT) for a in nodes[:8])
        configs = [os.path.join(bench.work, "config-%d" % i) for i in (0, 1)]
        print("Bolvex join by code through the DHT: 24 libtorrent nodes, two firewalled "
              "routers, no meeting server")
        took, stopped = join(bench, net, configs, bootstrap)
        print("cold start, host and guest at once: %.1f s | goal < %.0f s: %s"
              % (took, GOAL_COLD, "met" if took < GOAL_COLD else "NOT MET"))
        ms, datagrams, data = (int(g) for g in stopped.groups())
        print("the host while it waited: %d datagrams, %d bytes in %.1f s (%.0f bytes a second)"
              % (datagrams, data, ms / 1000, data * 1000 / ms))
        took, _ = join(bench, net, configs, NOBODY)
        print("with the saved nodes (bootstrap names answering nothing): %.1f s | goal < %.0f "
              "s: %s" % (took, GOAL_SAVED, "met" if took < GOAL_SAVED else "NOT MET"))
        host = start(bench, net, 0, net.routers[0].homes[0], configs[0],
                     ["--dht-bootstrap", bootstrap, "--host"])
        time.sleep(ALONE)
        bench.on(0)
        bench.hold("Escape", 0.5)
        stopped = wait_for(host, STOPPED, "the host's DHT stopping", 10)
        host.stop()
        ms, datagrams, data = (int(g) for g in stopped.groups())
        print("a host waiting alone for %.0f s: %d datagrams, %d bytes (%.0f bytes a second)"
              % (ms / 1000, datagrams, data, data * 1000 / ms))
    finally:
        net.stop()
        bench.close()


if __name__ == "__main__":
    main()
