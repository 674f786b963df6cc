"""How soon the Windows build's process ends after Exit, under Wine.

usage: PYTHONPATH=tests /usr/bin/python3 bench/wine_exit.py [BUILD_DIR]

BUILD_DIR (default: the repository's build/) must hold the Windows zip
(windows/bolvex-*-windows-x64.zip, ./check makes it), the Wine prefix's
template (made by the Wine tests or ./check) and the Linux build's run folder.
On a 1920x1080 desktop under Openbox, the game's windows managed as on a
desktop, RUNS times each from the window and from fullscreen (F11): from the
ENTER that chooses Exit to the end of the process. The same from the window
with no window manager is the reference.
"""

import glob
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wine"))

from harness import runs, xserver  # noqa: E402
from harness.display import DisplayWatcher  # noqa: E402
from harness.player import Player  # noqa: E402

RUNS = 5
GOAL = 1.0  # s from Exit to the process's end
WAIT_AT_MOST = 120.0  # s: a process still running then is counted as that
SCALE = 2
WINDOW, FULLSCREEN = "DirectDraw window", "DirectDraw borderless window"


class Bench(DisplayWatcher, Player):
    start_timeout = 30.0

    def fail_on_screen(self, message, shot=None):
        raise RuntimeError(message)

    def tap(self, key, held=0.03):
        # As the Wine tests press keys: one xdotool call, not stretched.
        self.xdotool("keydown", key, "sleep", "%.3f" % held, "keyup", key)

    def exit_time(self, wh, managed, fullscreen):
        run = wh.WineRun(managed=managed)
        game = wh.WineGame(run, self.display, hard_timeout=WAIT_AT_MOST + 60,
                           args=["--verbose"]).start()
        try:
            self.wait_for_display(game, WINDOW, 1, timeout=30)
            self.follow_window(game, SCALE)
            if fullscreen:
                self.tap("F11")
                self.wait_for_display(game, FULLSCREEN, 1, timeout=20)
                self.follow_fullscreen(SCALE)
            self.to_main_menu(game)
            self.exit_from_main_menu(game)
            chosen = time.monotonic()
            try:
                game.wait_exit(WAIT_AT_MOST)
            except runs.GameTimeout:
                pass
            return time.monotonic() - chosen
        finally:
            game.stop()
            run.remove()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..",
                                                                               "build"))
    zips = glob.glob(os.path.join(build, "windows", "bolvex-*-windows-x64.zip"))
    if not zips or not os.path.exists("/usr/lib/wine/wine64"):
        print("13. Exit under Wine: no Windows zip or Wine here (./check makes them)")
        return
    version = os.path.basename(zips[0])[len("bolvex-"):-len("-windows-x64.zip")]
    os.environ.update(BOLVEX_WINDOWS_ZIP=zips[0], BOLVEX_WINE="/usr/lib/wine/wine64",
                      BOLVEX_WINE_DIR=os.path.join(build, "windows", "wine"),
                      BOLVEX_VERSION=version, BOLVEX_RUN_DIR=os.path.join(build, "run"),
                      BOLVEX_ASSET_LIST=os.path.join(build, "asset_files.txt"))
    import wine_harness as wh

    server = xserver.XServer(size=(1920, 1080))
    bench = Bench()
    bench.display = server.start()
    manager = None
    try:
        wh.template_prefix()
        times = {}
        for managed, fullscreen in ((False, False), (True, False), (True, True)):
            if managed and manager is None:
                manager = xserver.WindowManager(bench.display).start()
            times[managed, fullscreen] = [bench.exit_time(wh, managed, fullscreen)
                                          for _ in range(RUNS)]
    finally:
        if manager:
            manager.stop()
        server.stop()

    def told(values):
        return "median %.2f s, max %.2f s (%s)" % (statistics.median(values), max(values),
                                                    ", ".join("%.2f" % v for v in values))

    worst = max(max(times[True, False]), max(times[True, True]))
    print("13. Exit to the process's end under Wine, Openbox on 1920x1080: from the window "
          "%s; from fullscreen %s | no window manager: %s | goal <= %g s: %s"
          % (told(times[True, False]), told(times[True, True]), told(times[False, False]),
             GOAL, "met" if worst <= GOAL else "NOT MET"))


if __name__ == "__main__":
    main()
