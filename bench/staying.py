"""A network match that meets a silence and a change of address, through a
relay of 50 ms each way (a 100 ms round trip), read from outside the games.

usage: PYTHONPATH=tests /usr/bin/python3 bench/staying.py [BUILD_DIR]

Host and guest on this machine, each on a private X server (bench/network.py's
Bench). Each is measured ROUNDS times, each time once the match has run a
second (the host's change of address, in a match of its own: two):

- the link's return: every datagram either way lost at the relay for 3 s, then
  let through again; from that moment until both step logs grow again (each
  side has confirmed a new step); goal: under one round trip plus 100 ms;
- a change of address: from one moment on the guest's datagrams reach the host
  from another port of the relay (the host drops them, as from a stranger),
  until both step logs grow again; the guest connects again after a second of
  silence and presents the session's token; goal: under 2 s;
- a change of the host's address: from one moment on the host's datagrams
  reach the guest from another port of the relay (the guest drops them, as
  from a stranger), while the guest's still reach the host, until both step
  logs grow again; the guest connects again after a second of silence, and
  hears its host from the new port once the host's answer to that connection
  comes from there; goal: under 2 s.
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, HERE)

from harness import paths  # noqa: E402
from harness.network import read_log  # noqa: E402
from harness.relay import Relay  # noqa: E402
import network  # noqa: E402

ONE_WAY = 0.05
SILENCE = 3.0
ROUNDS = 5
GOAL_RETURN = 2 * ONE_WAY + 0.1
GOAL_READDRESS = 2.0
# Play before each fault. The guest connects again at most every 3 s
# (return_every_ms): the host's change of address has a match of its own,
# and comes after 2 s of play, so that it never waits on the last try.
PLAY = {"cut": 1.0, "remap": 1.0, "remap_host": 2.0}


def logged(path):
    return len(read_log(path))


class StayBench(network.Bench):

    def until_both_step(self, logs, since, timeout=10.0):
        """Seconds from since until both logs hold more lines than now."""
        before = [logged(p) for p in logs]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(logged(p) > b for p, b in zip(logs, before)):
                return time.monotonic() - since
            time.sleep(0.002)
        return None

    def run(self, faults, name):
        """One match meeting each of faults in turn, ROUNDS times: the
        seconds each took, by fault, and both games' stderr."""
        port = network.free_udp_port()
        relay = Relay(port, delay=ONE_WAY).start()
        logs = [os.path.join(self.work, "%s-%s.log" % (name, n)) for n in ("host", "guest")]
        host = self.game(0, ["--verbose", "--no-music", "--host", str(port), "--step-log",
                             logs[0]], os.path.join(self.work, "%s-host.puts" % name))
        guest = self.game(1, ["--verbose", "--no-music", "--join", "127.0.0.1:%d" % relay.port,
                              "--step-log", logs[1]], os.path.join(self.work,
                                                                    "%s-guest.puts" % name))
        games = (host, guest)
        figures = {fault: [] for fault in faults}
        try:
            self.past_welcome(0, host)
            self.past_welcome(1, guest)
            self.wait_for_matches(games, "the network match", 20)
            for _ in range(ROUNDS):
                for fault in faults:
                    self.answer_lives(games)
                    time.sleep(PLAY[fault])
                    self.answer_lives(games)
                    if fault == "cut":
                        relay.cut = True
                        time.sleep(SILENCE)
                        # Both sides stand still by now, at the guessing limit.
                        relay.cut = False
                        since = time.monotonic()
                    else:
                        since = time.monotonic()
                        (relay.remap if fault == "remap" else relay.remap_host)()
                        # Until both stand still, at the guessing limit.
                        time.sleep(0.3)
                    figures[fault].append(self.until_both_step(logs, since))
            return figures, [g.stderr_text() for g in games]
        finally:
            for g in games:
                g.stop()
            relay.stop()


def report(name, figures, goal):
    seen = [f for f in figures if f is not None]
    if not seen:
        print("%s: never stepped again" % name)
        return
    print("%s: median %s, max %s of %d (%d never) | goal < %s: %s"
          % (name, network.ms(statistics.median(seen)), network.ms(max(seen)), len(seen),
             len(figures) - len(seen), network.ms(goal),
             "met" if max(seen) < goal and len(seen) == len(figures) else "NOT MET"))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                                 "build"))
    paths.use_build(build)
    bench = StayBench(build)
    try:
        print("Bolvex network match through a relay, %.0f ms each way: a %.0f s silence and a "
              "change of the guest's address, and of the host's, %d of each"
              % (1000 * ONE_WAY, SILENCE, ROUNDS))
        sys.stdout.flush()
        figures, stderr = bench.run(("cut", "remap"), "guest-moves")
        report("the link's return to both sides stepping again", figures["cut"], GOAL_RETURN)
        report("a change of the guest's address to both sides stepping again",
               figures["remap"], GOAL_READDRESS)
        print("connections taken back by the host: %d"
              % stderr[0].count("came back on a new connection"))
        sys.stdout.flush()
        figures, stderr = bench.run(("remap_host",), "host-moves")
        report("a change of the host's address to both sides stepping again",
               figures["remap_host"], GOAL_READDRESS)
        print("new addresses the guest heard its host from: %d"
              % stderr[1].count("the host is heard from a new address"))
    finally:
        bench.close()


if __name__ == "__main__":
    main()
