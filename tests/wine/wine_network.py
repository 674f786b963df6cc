"""A Windows game under Wine and a Linux game, each on an X server of its
own, for the network tests under Wine built on it: keys and screenshots for
either side, the lines of the network screens read off the Windows game's
screen, and a match steered and logged alike on both sides."""

import contextlib
import os
import re
import subprocess
import time

from harness import paths, pictures, screens
from harness.internet import Internet
from harness.meeting import MEET_PORT, SERVER
from harness.network import HIGHEST, LOWEST, read_log
from harness.runs import Game, RunFolder
from harness.text_lines import screen_rows, text_rows
from harness.xserver import XServer
import wine_harness as wh

MATCH_SECONDS = 240  # a generous bound for five rallies and their waits
STEPS = 180  # three seconds of play, logged on both sides


def windows_path(path):
    """A Unix path as the game under Wine names it (Z: is /)."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class WineNetworkCase(wh.WineTestCase):
    """The Windows game on the class's X server (wine_display), the Linux
    game on another (linux_display)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        cls.wine_display = cls.display
        cls.linux_server = XServer(autorepeat=False)
        cls.linux_display = cls.linux_server.start()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.linux_server.stop()

    @contextlib.contextmanager
    def on(self, display):
        """Keys and screenshots go to this game's X server meanwhile."""
        before, self.display = self.display, display
        try:
            yield
        finally:
            self.display = before

    def start_linux_game(self, args):
        folder = RunFolder(self.work)
        game = Game(folder, self.linux_display, hard_timeout=MATCH_SECONDS + 60,
                    args=["--verbose", "--no-music"] + list(args))
        self.games.append(game)
        return game.start()

    def past_welcome(self, game, display):
        with self.on(display):
            self.wait_for_welcome(game)
            self.tap("space")

    def shows_lines(self, lines):
        """A check of a screen for these {row: text} lines of the network screens."""
        wanted = dict(zip(lines, text_rows(*lines.values())))

        def check(shot):
            return all(screen_rows(shot, screens.line_y(row), screens.MENU_GREEN) == rows
                       for row, rows in wanted.items())
        return check

    def wait_for_lines(self, game, lines, what, timeout=15):
        self.wait_for_screen(self.shows_lines(lines), what, timeout=timeout, game=game)

    def wait_for_stderr(self, game, line, timeout=15):
        deadline = time.monotonic() + timeout
        while line not in game.stderr_text():
            self.assertTrue(game.running(), game.stderr_text())
            self.assertLess(time.monotonic(), deadline, "no %r: %s" % (line, game.stderr_text()))
            time.sleep(0.05)

    def shows_match(self, shot):
        return not screens.match_frame_problems(shot, self.table)

    def press_enter(self):
        """ENTER held long enough for a step to see it (a match reads the
        keys as held, once a step), and shorter than the 250 ms after which
        Allegro repeats a key on Windows."""
        self.tap("Return", held=0.2)

    def play_to_the_result(self, host, guest, sides, referee):
        """Every miss answered by the player who made it (the left paddle
        the host's), as the Linux game referee's stderr tells them, until one
        side has no life left and both show the result; the step it ended at."""
        deadline = time.monotonic() + MATCH_SECONDS
        by_game = {id(game): (game, display) for game, display, _ in sides}
        answered = 0
        while "network match over" not in referee.stderr_text():
            self.assertTrue(host.running() and guest.running(),
                            "a game ended: %s\n%s" % (host.stderr_text(), guest.stderr_text()))
            self.assertLess(time.monotonic(), deadline,
                            "no result within the time: %s" % referee.stderr_text())
            misses = re.findall(r"the (left|right) paddle missed", referee.stderr_text())
            if len(misses) > answered:
                game, display = by_game[id(host if misses[-1] == "left" else guest)]
                with self.on(display):
                    self.wait_for_screen(screens.lives_message_shown, "the lives message",
                                         game=game)
                    self.press_enter()
                answered = len(misses)
            time.sleep(0.2)
        # Played to its result on both: neither side ended it for another cause.
        for game, display, _ in sides:
            self.wait_for_stderr(game, "network match over")
            for cause in ("left the match", "connection to the other player was lost",
                          "went out of step"):
                self.assertNotIn(cause, game.stderr_text())
            with self.on(display):
                self.wait_for_screen(screens.network_result_shown, "the result", game=game,
                                     timeout=15)
        ends = [re.search(r"over at step (\d+)", game.stderr_text()).group(1)
                for game, _, _ in sides]
        self.assertEqual(ends[0], ends[1], "the match ended at different steps")
        return int(ends[0])


class WineInternetCase(WineNetworkCase):
    """Both games in the simulated internet (harness/internet.py), the
    meeting server on its public side when asked."""

    def steer_until_logged(self, host, guest, sides, host_log, guest_log):
        """The host's player takes the left paddle up, the guest's the right
        down, until both screens show it (a miss first: the step logs show the
        keys all the same); then both players tap keys the other side cannot
        guess until three seconds of steps are logged on both sides."""
        for _, display, key in sides:
            with self.on(display):
                self.key_down(key)
        try:
            for game, display, _ in sides:
                with self.on(display):
                    self.wait_for_screen(
                        lambda s: self.table.paddle_tops(s) == (HIGHEST, LOWEST)
                        or screens.lives_message_shown(s),
                        "each paddle moved by its own player", game=game, timeout=15)
        finally:
            for _, display, key in sides:
                with self.on(display):
                    self.key_up(key)
        deadline = time.monotonic() + 30
        taps = 0
        while min(len(read_log(host_log)), len(read_log(guest_log))) < STEPS:
            self.assertTrue(host.running() and guest.running(),
                            host.stderr_text() + guest.stderr_text())
            self.assertLess(time.monotonic(), deadline, "the steps were not logged")
            with self.on(sides[taps % 2][1]):
                self.tap(("Down", "w", "Up", "s")[taps % 4], held=0.05)
            taps += 1

    def assert_logs_agree(self, host_log, guest_log, end=None):
        """The two logs the same as far as both go, with both players' keys;
        with the step the match ended at, both hold every step to it."""
        host_steps, guest_steps = read_log(host_log), read_log(guest_log)
        if end is not None:
            self.assertEqual((len(host_steps), len(guest_steps)), (end, end),
                             "not every step was logged")
        common = min(len(host_steps), len(guest_steps))
        self.assertGreaterEqual(common, STEPS, "hardly a match was logged")
        self.assertEqual(host_steps[:common], guest_steps[:common],
                         "the Windows host and the Linux guest logged different steps")
        self.assertTrue(any(int(step[1]) & 1 for step in host_steps[:common]), "no UP of the host")
        self.assertTrue(any(int(step[2]) & 2 for step in host_steps[:common]),
                        "no DOWN of the guest")

    def meet_internet(self, routers):
        """Routers as listed (add_router's words), bolvex-meet on the public side."""
        meet = os.environ.get("BOLVEX_MEET")
        if not meet:
            self.skipTest("no bolvex-meet in this build")
        net = Internet()
        for router in routers:
            net.add_router(**router)
        try:
            net.start()
        finally:
            self.addCleanup(self.leave_nothing_behind, net)
        server = net.popen(net.inet, [meet, "--address", SERVER, "--port", str(MEET_PORT)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while ":%d " % MEET_PORT not in net.run_in(net.inet, ["ss", "-uln"]).stdout:
            self.assertIsNone(server.poll(), "bolvex-meet did not start")
            self.assertLess(time.monotonic(), deadline, "bolvex-meet does not listen")
            time.sleep(0.02)
        return net
