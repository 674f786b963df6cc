"""Finding a host on the same network: two machines behind one router, in
network namespaces of this run's own (tests/harness/internet.py; needs root).

usage: PYTHONPATH=tests /usr/bin/python3 bench/lan.py [BUILD_DIR]

The host waits for a player in one home; the guest, in the other, opens "Join
a Game" ROUNDS times (ESC back to the network menu between). Each time: from
the ENTER that opens the screen until the host's line shows on it, read from
the guest's screen; and the game's own figure, from the look's start to the
answer heard (--verbose). Goal: under 1 s.
"""

import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, HERE)

from harness import frames, paths, runs, screens  # noqa: E402
from harness.internet import Internet  # noqa: E402
from harness.pixels import through_16bpp  # noqa: E402
import network  # noqa: E402

ROUNDS = 10
GOAL = 1.0
HEARD = re.compile(r"heard .* on the same network, (\d+) ms after the look began")


class LanBench(network.Bench):

    def lan_game(self, which, args, log, ns):
        folder = runs.RunFolder(self.work)
        return runs.Game(folder, self.displays[which], hard_timeout=300,
                         env=frames.probe_env(log, 1, self.run_dir), args=args,
                         wrapper=self.net.in_ns(ns, []), open_port=True, lan=True).start()

    def listed(self, shot):
        """The first game's row (under the list's heading) has its text."""
        y = screens.line_y(3)
        return shot.count(through_16bpp(screens.MENU_GREEN), 0, y, screens.SCREEN_W,
                          y + screens.FONT_H) > 0

    def run(self):
        self.net = Internet()
        self.net.add_router(homes=2)
        self.net.start()
        r1 = self.net.routers[0]
        host = self.lan_game(0, ["--verbose", "--no-music", "--host"],
                             os.path.join(self.work, "host.puts"), r1.homes[0])
        guest = self.lan_game(1, ["--verbose", "--no-music"],
                              os.path.join(self.work, "guest.puts"), r1.homes[1])
        shown, heard = [], []
        try:
            self.past_welcome(0, host)
            self.past_welcome(1, guest)
            while "answering games looked for" not in host.stderr_text():
                time.sleep(0.02)
            self.on(1)
            self.wait_for_menu(screens.MAIN_MENU, True, 0, guest, "the main menu")
            self.choose(guest, screens.MAIN_MENU, True, screens.MAIN_MENU.index("Network Game"))
            for _ in range(ROUNDS):
                self.wait_for_menu(screens.NETWORK_MENU, False, 0, guest, "the network menu")
                self.move_highlight(guest, screens.NETWORK_MENU, False, 1)
                told = len(HEARD.findall(guest.stderr_text()))
                since = time.monotonic()
                self.tap("Return", held=0.02)
                self.wait_for_screen(self.listed, "the host listed", game=guest, timeout=10,
                                     interval=0.005)
                shown.append(time.monotonic() - since)
                deadline = time.monotonic() + 5
                while len(HEARD.findall(guest.stderr_text())) == told:
                    if time.monotonic() > deadline:
                        break
                    time.sleep(0.01)
                figures = HEARD.findall(guest.stderr_text())
                if len(figures) > told:
                    heard.append(int(figures[told]) / 1000.0)
                self.hold("Escape", 0.1)
            return shown, heard
        finally:
            for g in (host, guest):
                g.stop()
            self.net.stop()


def report(name, figures):
    if not figures:
        print("%s: none measured" % name)
        return
    print("%s: median %s, max %s of %d | goal < %s: %s"
          % (name, network.ms(statistics.median(figures)), network.ms(max(figures)),
             len(figures), network.ms(GOAL), "met" if max(figures) < GOAL else "NOT MET"))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                                 "build"))
    paths.use_build(build)
    bench = LanBench(build)
    try:
        print("Bolvex: finding a host on the same network (two machines behind one router), "
              "%d times" % ROUNDS)
        sys.stdout.flush()
        shown, heard = bench.run()
        report("ENTER on Join a Game to the host's line on the screen", shown)
        report("the look's start to the host's answer (the game's own figure)", heard)
    finally:
        bench.close()


if __name__ == "__main__":
    main()
