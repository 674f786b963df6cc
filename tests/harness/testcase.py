"""The test base of the window tests: one private X server per test class,
a run folder for every game started, and the last screen kept when a test
fails."""

import os
import shutil
import sys
import tempfile
import time
import unittest

from harness.paths import assets_dir, game_binary
from harness.player import Player
from harness.processes import run_tool
from harness.runs import Game, RunFolder, stop_all_games
from harness.screens import SCREEN_H, SCREEN_W
from harness.xserver import XServer


class GameTestCase(Player, unittest.TestCase):
    """One private X server per test class, of the class's screen_size and
    with key auto-repeat when autorepeat; helpers for keys and screens."""

    xserver = None
    screen_size = (SCREEN_W, SCREEN_H)
    autorepeat = False

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                raise RuntimeError("%s is needed by the window tests" % tool)
        game_binary()
        assets_dir()
        cls.xserver = XServer(size=cls.screen_size, autorepeat=cls.autorepeat)
        cls.display = cls.xserver.start()
        cls.work = tempfile.mkdtemp(prefix="bolvex-window-")

    @classmethod
    def tearDownClass(cls):
        stop_all_games()
        if cls.xserver:
            cls.xserver.stop()
        if os.environ.get("BOLVEX_KEEP_RUNS"):
            print("run folders kept in", cls.work)
        else:
            shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.games = []
        self.last_shot = None
        self._shot_saved = False
        self._problems_before = self._problem_count()

    def _problem_count(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(getattr(result, "failures", ())) + len(getattr(result, "errors", ()))

    def tearDown(self):
        for game in self.games:
            game.stop()
        # Any failure, not only a screen check: keep the last screen for a look.
        if self._problem_count() > self._problems_before \
                and self.last_shot is not None and not self._shot_saved:
            print("\nlast screen of %s saved as %s" % (self.id(), self.save_failure_shot()),
                  file=sys.stderr)

    # -- runs

    def dismiss_message_box(self, game, deadline):
        """Allegro also shows a start-up failure in a box on the display
        (xmessage, when installed); the game ends once it is acknowledged."""
        while game.running() and time.monotonic() < deadline:
            boxes = run_tool(["xdotool", "search", "--class", "xmessage"], self.display,
                             check=False).stdout.split()
            for window in boxes:
                run_tool(["xdotool", "key", "--window", window.decode(), "Return"],
                         self.display, check=False)
            time.sleep(0.1)

    def start_game(self, hard_timeout=90, display="default", args=(), env=None,
                   open_port=False, wrapper=(), lan=False, **folder_options):
        folder = RunFolder(self.work, **folder_options)
        game = Game(folder, self.display if display == "default" else display,
                    hard_timeout=hard_timeout, env=env, args=args, open_port=open_port,
                    wrapper=wrapper, lan=lan)
        self.games.append(game)
        return game.start()

    # -- failures keep the screen

    def save_failure_shot(self, shot=None):
        shot = shot or self.last_shot
        if shot is None:
            return None
        folder = tempfile.mkdtemp(prefix="bolvex-failure-")
        path = os.path.join(folder, "%s.png" % self.id().rsplit(".", 1)[-1])
        shot.save(path)
        return path

    def fail_on_screen(self, message, shot=None):
        path = self.save_failure_shot(shot)
        self._shot_saved = True
        self.fail("%s\n(screen saved as %s)" % (message, path))

    def check_screen(self, ok, message, shot=None):
        if not ok:
            self.fail_on_screen(message, shot)

    # -- what a game says, and the simulated internet left clean

    def said(self, game, pattern, what, timeout):
        """The first group of pattern, once the game's stderr holds it."""
        return self.said_match(game, pattern, what, timeout).group(1)

    def said_match(self, game, pattern, what, timeout=5.0):
        """The match of pattern, once the game's stderr holds it."""
        deadline = time.monotonic() + timeout
        while True:
            found = pattern.search(game.stderr_text())
            if found:
                return found
            self.assertTrue(game.running(), game.stderr_text())
            self.assertLess(time.monotonic(), deadline,
                            "%s was not told: %s" % (what, game.stderr_text()))
            time.sleep(0.05)

    def leave_nothing_behind(self, net):
        """A test's cleanup for its simulated internet (harness/internet.py):
        its games ended, the internet stopped, and nothing of it left."""
        for game in self.games:
            game.stop()
        net.stop()
        self.assertEqual(net.left_behind(), [], "the simulated internet left these behind")


def own_tests_only(cls):
    """A module's load_tests for a test class built on another test file's
    class: it runs only the class's own test methods, not those it inherits,
    which run in their own module. Only for a file not yet built on the
    harness's bases (network, internet_case, meeting_case), which hold no
    tests."""
    def load_tests(loader, tests, pattern):
        suite = unittest.TestSuite()
        for name in cls.__dict__:
            if name.startswith("test_"):
                suite.addTest(cls(name))
        return suite
    return load_tests
