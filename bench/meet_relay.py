"""A network match met by code and carried by bolvex-meet's relay, 50 ms each
way, read from outside the games as bench/network.py reads a direct match.

usage: PYTHONPATH=tests /usr/bin/python3 bench/meet_relay.py [BUILD_DIR]

Needs root (the simulated internet of tests/harness/internet.py) and
BUILD_DIR/meet/bolvex-meet. Both homes sit behind symmetric routers (a port
of their own for every destination), so that no punch gets through and the
guest takes the relay, as it does for real. The kernel here has no netem, so
the distance is a user-space proxy in front of the server (delay_proxy.py):
the games send to 203.0.113.1, the proxy holds each datagram 25 ms and passes
it to bolvex-meet on 203.0.113.2, and its answers back after 25 ms again. A
relayed datagram goes through the proxy twice, in and out: 50 ms from one
game to the other, each way, and no loss.

- own paddle and the other's paddle to screen, as bench/network.py;
  goal for the other's: half the round trip plus two steps;
- the relay's CPU for the session: bolvex-meet's CPU seconds a second over the
  presses, with this one session (psutil on its pid); goal: at most 2 % of a
  core a session, so that a core carries 50 matches;
- the bytes a second the relay carries, both ways together, as the server
  sent them out (relayed datagrams, not its own messages), with 28 bytes of
  UDP and IP headers a datagram; goal: within the relay's bound of 16 KiB a
  second a session (src/meet/meet_server.h).
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, HERE)

import psutil  # noqa: E402

import network  # noqa: E402
from harness import paths  # noqa: E402
from harness.internet import Internet  # noqa: E402
from harness.meeting import CODE_LINE, GUEST_WAY  # noqa: E402
from network import UDP_IP_HEADERS, ms, percentile  # noqa: E402

FRONT = "203.0.113.1"
SERVER = "203.0.113.2"
SOURCE = "203.0.113.3"
PORT = 6262
HALF_WAY = 0.025  # each pass through the proxy: two passes a way
GOAL_CPU = 0.02
GOAL_BYTES = 16 * 1024


def read_counts(path):
    try:
        with open(path) as f:
            datagrams, data = f.read().split()
        return int(datagrams), int(data)
    except (OSError, ValueError):
        return 0, 0


def wait_for(game, pattern, what, timeout):
    deadline = time.monotonic() + timeout
    while True:
        found = pattern.search(game.stderr_text())
        if found:
            return found.group(1)
        if not game.running() or time.monotonic() > deadline:
            raise RuntimeError("%s was not told: %s" % (what, game.stderr_text()))
        time.sleep(0.05)


def relayed_match(bench, build):
    net = Internet()
    net.add_router(symmetric=True)
    net.add_router(symmetric=True)
    net.start()
    games = []
    try:
        for address in (SERVER, SOURCE):
            net.run_in(net.inet, ["ip", "addr", "add", address + "/32", "dev", "lo"])
        server = net.popen(net.inet, [os.path.join(build, "meet", "bolvex-meet"), "--address",
                                      SERVER, "--port", str(PORT)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts = os.path.join(bench.work, "relayed")
        net.popen(net.inet, ["/usr/bin/python3", os.path.join(HERE, "delay_proxy.py"), FRONT,
                             SERVER, SOURCE, str(PORT), str(HALF_WAY), counts])
        deadline = time.monotonic() + 5
        while sum(":%d " % p in net.run_in(net.inet, ["ss", "-uln"]).stdout
                  for p in (PORT, PORT + 1)) < 2 or not os.path.exists(counts):
            if time.monotonic() > deadline:
                raise RuntimeError("bolvex-meet or the proxy does not listen")
            time.sleep(0.05)
        # ip netns exec runs the server in its own process: the pid is its own.
        meet = psutil.Process(server.pid)
        logs = [os.path.join(bench.work, n) for n in ("host.log", "guest.log")]
        host = bench.game(0, ["--verbose", "--no-music", "--meet", FRONT, "--host"], logs[0],
                          net.in_ns(net.routers[0].homes[0], []))
        games.append(host)
        bench.past_welcome(0, host)
        code = wait_for(host, CODE_LINE, "the code", 10)
        guest = bench.game(1, ["--verbose", "--no-music", "--meet", FRONT, "--join", code],
                           logs[1], net.in_ns(net.routers[1].homes[0], []))
        games.append(guest)
        bench.past_welcome(1, guest)
        bench.wait_for_matches(games, "the match met by code", 30)
        way = wait_for(guest, GUEST_WAY, "the way taken", 5)
        time.sleep(1)  # the proxy's counts written at least once since the match began
        cpu_before, relayed_before = sum(meet.cpu_times()[:2]), read_counts(counts)
        start = time.monotonic()
        own, other = bench.presses(games, logs)
        time.sleep(0.6)
        wall = time.monotonic() - start
        cpu = (sum(meet.cpu_times()[:2]) - cpu_before) / wall
        relayed = [after - before for after, before in zip(read_counts(counts),
                                                           relayed_before)]
        rss = meet.memory_info().rss
        return way, own, other, cpu, relayed, wall, rss
    finally:
        for game in games:
            game.stop()
        net.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                                 "build"))
    if os.geteuid() != 0:
        print("meeting relay: needs root (the simulated internet); not measured")
        return
    paths.use_build(build)
    bench = network.Bench(build)
    try:
        print("Bolvex match met by code through bolvex-meet's relay: two symmetric routers, "
              "%.0f ms each way (a delaying proxy in front of the server), no loss; the host's "
              "player presses UP or DOWN" % (2000 * HALF_WAY))
        sys.stdout.flush()
        way, own, other, cpu, relayed, wall, rss = relayed_match(bench, build)
        print("way taken: %s" % way)
        if own:
            print("own paddle on its own screen: median %s, p90 %s, max %s over %d presses"
                  % (ms(statistics.median(own)), ms(percentile(own, 0.9)), ms(max(own)),
                     len(own)))
            goal = 2 * HALF_WAY + 2 / 60
            print("the other's paddle on the guest's screen: median %s, p90 %s, max %s | goal "
                  "half the round trip plus two steps, %s: median %s"
                  % (ms(statistics.median(other)), ms(percentile(other, 0.9)), ms(max(other)),
                     ms(goal), "met" if statistics.median(other) <= goal else "NOT MET"))
        else:
            print("no press was seen on both screens")
        print("relay CPU over %.1f s, one session: %.4f CPU s/s (%.2f %% of a core) | goal <= "
              "%.0f %% a session: %s" % (wall, cpu, 100 * cpu, 100 * GOAL_CPU,
                                         "met" if cpu <= GOAL_CPU else "NOT MET"))
        datagrams, data = relayed
        rate = (data + UDP_IP_HEADERS * datagrams) / wall
        print("relay carries %.0f datagrams a second, %.0f bytes a second with headers "
              "(payload %.0f), both ways | goal <= %d (its bound a session): %s"
              % (datagrams / wall, rate, data / wall, GOAL_BYTES,
                 "met" if rate <= GOAL_BYTES else "NOT MET"))
        print("bolvex-meet resident: %.1f MiB" % (rss / 2 ** 20))
    finally:
        bench.close()


if __name__ == "__main__":
    main()
