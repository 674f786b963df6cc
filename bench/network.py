"""A network match between two games on this machine, through a relay that
makes the link 50 ms each way (a 100 ms round trip) and loses 5 % of the
datagrams, read from outside the games.

usage: PYTHONPATH=tests /usr/bin/python3 bench/network.py [BUILD_DIR]

BUILD_DIR (default: the repository's build/) must hold the game's run folder,
bolvex_plain_picture and the put probe. The host and the guest run on private
X servers of their own, each with the put probe (harness/frames.py), which logs
every picture put on the X server with where the left paddle is. The host's
player presses UP or DOWN PRESSES times (the left paddle is the host's):

- own paddle: from the press to the host's first frame showing its paddle
  moved; the offline figure (bench/frame_pacing.py) plus the input delay is
  what it should stay within;
- the other's paddle: from the same press to the guest's first frame showing
  it; goal: half the round trip plus two steps;
- steps run again after a wrong guess, a second, as each game tells at the end;
- each side's lead (its inputs given less the other's, as its time sync sees it) in each of
  the first seconds, as each game tells at the end; goal: within the guessing limit;
- CPU of the host and the guest over the presses, beside an offline computer
  match's over as long, one after the other on the same machine; goal: the
  network match at most 1.5 times the offline one;
- bytes a second each way, counted at the relay as each side sent them, with
  28 bytes of UDP and IP headers a datagram; goal: at most 5 KB/s.
"""

import os
import random
import re
import shutil
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from harness import frames, paths, pictures, runs, screens, xserver  # noqa: E402
from harness.player import Player  # noqa: E402
from harness.relay import Relay  # noqa: E402

PRESSES = 30
ONE_WAY = 0.05
LOSS = 0.05
SHOWN_WITHIN = 1.0
HELD_AFTER = 0.08
INPUT_DELAY_STEPS = 0  # src/app/net_game.cpp
MAX_STEPS_AHEAD = 8  # src/engine/rollback.h
LEAD_SECONDS = 15  # src/net/session.h, early_seconds
UDP_IP_HEADERS = 28
GOAL_CPU = 1.5
GOAL_BYTES = 5000


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def ms(seconds):
    return "%.1f ms" % (1000 * seconds)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Bench(Player):
    def __init__(self, build):
        self.run_dir = os.path.join(build, "run")
        self.work = tempfile.mkdtemp(prefix="bolvex-network-")
        self.table = screens.TableView(
            pictures.read_bmp(os.path.join(self.run_dir, paths.asset("table.bmp"))))
        self.servers = [xserver.XServer(), xserver.XServer()]
        self.displays = [s.start() for s in self.servers]
        self.display = self.displays[0]
        self.view = None

    def fail_on_screen(self, message, shot=None):
        raise RuntimeError(message)

    def close(self):
        for s in self.servers:
            s.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def on(self, which):
        self.display = self.displays[which]
        self.view = None

    def shows_match(self, shot):
        return not screens.match_frame_problems(shot, self.table)

    def game(self, which, args, log, wrapper=()):
        folder = runs.RunFolder(self.work)
        return runs.Game(folder, self.displays[which], hard_timeout=300,
                         env=frames.probe_env(log, 1, self.run_dir), args=args,
                         wrapper=list(wrapper)).start()

    def past_welcome(self, which, game):
        self.on(which)
        self.wait_for_welcome(game)
        self.tap("space")

    def wait_for_matches(self, games, what, timeout):
        """Waits for the network match on each game's screen."""
        for which, game in enumerate(games):
            self.on(which)
            self.wait_for_screen(self.shows_match, what, game=game, timeout=timeout)

    def answer_lives(self, games):
        """A lives message on either side is answered there (only the side
        that missed can, and ENTER does nothing on the other)."""
        for which, game in enumerate(games):
            self.on(which)
            if screens.lives_message_shown(self.shot()):
                self.hold("Return", 0.2)
        self.on(0)

    def offline_cpu(self, seconds):
        game = self.game(0, ["--no-music"], os.path.join(self.work, "offline.log"))
        try:
            self.on(0)
            self.to_main_menu(game)
            self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"),
                             len(screens.DIFFICULTY_MENU) - 1)
            self.wait_for_screen(self.shows_match, "the offline match", game=game)
            time.sleep(1)
            before, start = cpu_seconds(game.proc.pid), time.monotonic()
            time.sleep(seconds)
            return (cpu_seconds(game.proc.pid) - before) / (time.monotonic() - start)
        finally:
            game.stop()

    def presses(self, games, logs):
        """The host's player presses UP or DOWN PRESSES times, each held until
        both screens show the host's paddle moved: the press to each screen."""
        self.on(0)
        putlogs = [frames.PutLog(log, 1) for log in logs]
        rng = random.Random(3)
        own, other = [], []
        tries = 0
        while len(own) < PRESSES and tries < 4 * PRESSES:
            tries += 1
            time.sleep(rng.uniform(0.05, 0.2))
            recent = [f for f in putlogs[0].frames(time.monotonic() - 0.1) if f.of_play()]
            if not recent or recent[-1].paddle_top is None:
                self.answer_lives(games)
                continue
            key = "Down" if recent[-1].paddle_top < 200 else "Up"
            pressed_at = time.monotonic()
            self.key_down(key)
            seen = [None, None]
            try:
                while time.monotonic() - pressed_at < SHOWN_WITHIN and None in seen:
                    for i in (0, 1):
                        if seen[i] is None:
                            seen[i] = frames.key_to_screen(
                                putlogs[i].frames(pressed_at - 0.2), pressed_at)
                    time.sleep(0.003)
                time.sleep(HELD_AFTER)
            finally:
                self.key_up(key)
            if seen[0] is not None and seen[1] is not None:
                own.append(seen[0])
                other.append(seen[1])
        return own, other

    def network_match(self):
        port = free_udp_port()
        relay = Relay(port, delay=ONE_WAY, loss=LOSS).start()
        logs = [os.path.join(self.work, n) for n in ("host.log", "guest.log")]
        host = self.game(0, ["--verbose", "--no-music", "--host", str(port)], logs[0])
        guest = self.game(1, ["--verbose", "--no-music", "--join", "127.0.0.1:%d" % relay.port],
                          logs[1])
        games = (host, guest)
        try:
            self.past_welcome(0, host)
            self.past_welcome(1, guest)
            self.wait_for_matches(games, "the network match", 20)
            cpu_before = [cpu_seconds(g.proc.pid) for g in games]
            sent_before = {side: list(v) for side, v in relay.sent.items()}
            start = time.monotonic()
            own, other = self.presses(games, logs)
            wall = time.monotonic() - start
            cpu = [(cpu_seconds(g.proc.pid) - b) / wall for g, b in zip(games, cpu_before)]
            sent = {side: [(relay.sent[side][k] - sent_before[side][k]) for k in (0, 1)]
                    for side in relay.sent}
            # The time sync's first 15 seconds, whole.
            time.sleep(max(0.0, LEAD_SECONDS + 1 - (time.monotonic() - start)))
            # ESC on the guest ends the match on both; each tells its figures.
            self.on(1)
            self.hold("Escape", 0.3)
            deadline = time.monotonic() + 10
            while not all("steps run again" in g.stderr_text() for g in games):
                if time.monotonic() > deadline:
                    break
                time.sleep(0.05)
            again, leads = [], []
            for g in games:
                m = re.search(r"over at step (\d+), (\d+) steps run again", g.stderr_text())
                again.append((int(m.group(1)), int(m.group(2))) if m else None)
                m = re.search(r"lead of each of the first seconds, in steps:([-\d ]*);",
                              g.stderr_text())
                leads.append([int(v) for v in m.group(1).split()] if m else None)
            return own, other, cpu, sent, wall, again, leads, relay.counts
        finally:
            for g in games:
                g.stop()
            relay.stop()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                                 "build"))
    paths.use_build(build)
    bench = Bench(build)
    try:
        print("Bolvex network match: host and guest on this machine through a relay, %.0f ms "
              "each way, %.0f %% lost; the host's player presses UP or DOWN"
              % (1000 * ONE_WAY, 100 * LOSS))
        sys.stdout.flush()
        own, other, cpu, sent, wall, again, leads, counts = bench.network_match()
        if own:
            print("own paddle on its own screen: median %s, p90 %s, max %s over %d presses "
                  "(input delay %d steps: the offline figure plus %s)"
                  % (ms(statistics.median(own)), ms(percentile(own, 0.9)), ms(max(own)),
                     len(own), INPUT_DELAY_STEPS, ms(INPUT_DELAY_STEPS / 60)))
            goal = ONE_WAY + 2 / 60
            print("the other's paddle on the guest's screen: median %s, p90 %s, max %s | goal "
                  "half the round trip plus two steps, %s: median %s"
                  % (ms(statistics.median(other)), ms(percentile(other, 0.9)), ms(max(other)),
                     ms(goal), "met" if statistics.median(other) <= goal else "NOT MET"))
        else:
            print("no press was seen on both screens")
        for name, figures in zip(("host", "guest"), again):
            if figures:
                steps, run_again = figures
                print("%s: %d steps run again after a wrong guess in %d steps (%.1f a second)"
                      % (name, run_again, steps, 60.0 * run_again / max(steps, 1)))
        for name, lead in zip(("host", "guest"), leads):
            if lead is not None:
                print("%s: lead of each of the first %d seconds, in steps: %s | goal within the "
                      "guessing limit (%d): %s" % (name, len(lead), " ".join(map(str, lead)),
                                                   MAX_STEPS_AHEAD, "met" if all(
                                                       abs(v) <= MAX_STEPS_AHEAD for v in lead)
                                                   else "NOT MET"))
        offline = bench.offline_cpu(wall)
        print("CPU over %.1f s: host %.3f, guest %.3f CPU s/s | an offline computer match: %.3f "
              "| ratio %.2fx, %.2fx | goal <= %gx: %s"
              % (wall, cpu[0], cpu[1], offline, cpu[0] / offline, cpu[1] / offline, GOAL_CPU,
                 "met" if max(cpu) / offline <= GOAL_CPU else "NOT MET"))
        for side in ("host", "guest"):
            datagrams, payload = sent[side]
            rate = (payload + UDP_IP_HEADERS * datagrams) / wall
            print("%s sends %.0f datagrams a second, %.0f bytes a second with headers (payload "
                  "%.0f) | goal <= %d: %s" % (side, datagrams / wall, rate, payload / wall,
                                              GOAL_BYTES, "met" if rate <= GOAL_BYTES
                                              else "NOT MET"))
        print("relay: %(passed)d datagrams passed, %(lost)d lost, %(repeated)d repeated" % counts)
    finally:
        bench.close()


if __name__ == "__main__":
    main()
