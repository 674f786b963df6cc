"""Network play in the Windows build under Wine, and with the Linux build.

Under Wine alone: hosting shows the machine's address (in a network namespace
the test makes, with an address of its own), and joining where nobody hosts,
or hosting on a port in use, says so. Then a Linux game and the Windows game
play each other, each way round, through a relay that delays, jitters, loses
and repeats datagrams: both players steer, every miss is answered by the
player who made it, the match is played to its result, and the two step logs
are the same to the last step. Leaving on either side, and a side gone, end
the match with the line Linux shows. Last, a Windows game of another version
and the Linux game turn each other away, with a line on both sides.

The Windows game's lines are read off its screen, as the player sees them
(its --verbose lines on stderr too); the Linux game's stderr says who missed.
"""

import os
import re
import shutil
import socket
import subprocess
import time
import unittest

from harness import navigate, paths, screens
from harness.network import HIGHEST, LOWEST, read_log
from harness.relay import Relay, free_udp_port
from wine_network import MATCH_SECONDS, WineNetworkCase, windows_path

# The version the Windows test build names itself by (BOLVEX_TEST_VERSION).
OTHER_VERSION = "0.9.9-other"
# An address for the host's screen, on loopback inside the test's own namespace.
NAMESPACE_ADDRESS = "10.213.7.9"
# The link of the cross-play matches: 50 ms each way, up to 20 ms more
# (which reorders), 5 % lost, 3 % twice.
BAD_LINK = dict(delay=0.05, jitter=0.02, loss=0.05, repeat=0.03)


def other_version_exe():
    """bolvex.exe built again with OTHER_VERSION, beside the zip's own build
    (tools/windows/build.sh leaves Allegro, ENet and libsodium there): afresh
    each time, as the toolchain's flags reach a build folder only when it is
    first configured (about 6 s)."""
    windows = paths.env_path("BOLVEX_WINDOWS_BUILD")
    build = os.path.join(windows, "game-other-version")
    exe = os.path.join(build, "run", "bolvex.exe")
    shutil.rmtree(build, ignore_errors=True)
    source = paths.env_path("BOLVEX_SOURCE_DIR")
    for needed in ("allegro", "enet", "sodium"):
        if not os.path.isdir(os.path.join(windows, needed)):
            raise RuntimeError("no %s in %s: make the zip with tools/windows/build.sh"
                               % (needed, windows))
    configure = ["cmake", "-S", source, "-B", build,
                 "-DCMAKE_TOOLCHAIN_FILE=%s/tools/windows/toolchain-x86_64-w64-mingw32.cmake"
                 % source,
                 "-DBOLVEX_ALLEGRO_PREFIX=%s/allegro" % windows,
                 "-DBOLVEX_ENET_PREFIX=%s/enet" % windows,
                 "-DBOLVEX_SODIUM_PREFIX=%s/sodium" % windows, "-DCMAKE_BUILD_TYPE=Release",
                 "-DBOLVEX_WINDOWS_ICON=%s" % paths.env_path("BOLVEX_WINDOWS_ICON"),
                 "-DBOLVEX_ASSETS=OFF", "-DBUILD_TESTING=OFF",
                 "-DBOLVEX_TEST_VERSION=%s" % OTHER_VERSION]
    for command in (configure, ["cmake", "--build", build, "--target", "bolvex", "-j4"]):
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                universal_newlines=True, timeout=300)
        if result.returncode != 0:
            raise RuntimeError("%s failed:\n%s" % (" ".join(command), result.stdout[-3000:]))
    return exe


class WineNetwork(WineNetworkCase):

    # ------------------------------------------------------------ Windows alone

    def test_hosting_shows_the_machines_address(self):
        namespace = "bolvex-wine-%d" % os.getpid()
        subprocess.run(["ip", "netns", "add", namespace], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["ip", "netns", "delete", namespace], timeout=30)
        subprocess.run(["ip", "-n", namespace, "link", "set", "lo", "up"], check=True, timeout=30)
        subprocess.run(["ip", "-n", namespace, "addr", "add", NAMESPACE_ADDRESS + "/8", "dev",
                        "lo"], check=True, timeout=30)
        game = self.start_wine_game(args=["--no-music", "--host"],
                                    launcher=["ip", "netns", "exec", namespace])
        self.past_welcome(game, self.wine_display)
        # 127.0.0.1 is left out: the one other address is the guest's to type.
        self.wait_for_lines(game, {0: "Waiting for a player on port 7007", 1: "",
                                   2: "This machine: " + NAMESPACE_ADDRESS, 3: "",
                                   4: "Press ESC to go back."}, "the host's address")
        self.hold("Escape", 0.3)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after ESC")

    def test_what_cannot_even_start_is_said_and_the_menu_follows(self):
        port = free_udp_port()
        taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(taken.close)
        taken.bind(("0.0.0.0", free_udp_port()))
        in_use = taken.getsockname()[1]
        cases = [
            # Nobody at the port: ENet's 3 s without an answer, then the line.
            (["--join", "127.0.0.1:%d" % port], "No game answered at 127.0.0.1:%d." % port),
            (["--host", str(in_use)],
             "Cannot host: port %d could not be opened (in use?)." % in_use),
        ]
        for args, line in cases:
            with self.subTest(line=line):
                game = self.start_wine_game(args=["--verbose", "--no-music"] + args)
                self.past_welcome(game, self.wine_display)
                asked = time.monotonic()
                self.wait_for_lines(game, {0: line, 3: "Press a key to go back to the menu."},
                                    "the line %r" % line, timeout=15)
                self.assertLess(time.monotonic() - asked, 10.0, "said too late")
                self.tap("space")
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after it")
                self.assertEqual(navigate.exit_from_main_menu(self, game, 0, timeout=15), 0)
                self.assertIn(line, game.stderr_text())

    # ------------------------------------------------------------ cross-play

    def test_a_linux_host_and_a_windows_guest_play_a_match_to_its_end(self):
        self.play_match_to_its_end(windows_hosts=False)

    def test_a_windows_host_and_a_linux_guest_play_a_match_to_its_end(self):
        self.play_match_to_its_end(windows_hosts=True)

    def test_a_windows_guest_whose_address_changes_mid_match_plays_on_to_its_end(self):
        # From a moment in the match on, the guest's datagrams reach the host
        # from another port: the Windows guest connects again with the
        # session's token, and the Linux host takes it back.
        self.play_match_to_its_end(windows_hosts=False, remap=True)

    def start_pair(self, windows_hosts, link, wine_run=None):
        """The host and its guest, joining through a relay when link is given;
        returns {"linux": (game, display, log), "windows": (...)}, the host's first."""
        port = free_udp_port()
        joins = port
        if link:
            # Every datagram each way, kept with the run folders
            # (BOLVEX_KEEP_RUNS) for a look at a link that went wrong.
            relay = Relay(port, capture=os.path.join(self.work, "relay-%d.log" % port),
                          **link).start()
            self.addCleanup(relay.stop)
            self.relay = relay
            joins = relay.port
        logs = {side: os.path.join(self.work, "%s-%d.log" % (side, port))
                for side in ("linux", "windows")}
        roles = {"host": ["--host", str(port)], "guest": ["--join", "127.0.0.1:%d" % joins]}
        order = ("windows", "linux") if windows_hosts else ("linux", "windows")
        sides = {}
        for side, role in zip(order, ("host", "guest")):
            if side == "linux":
                game = self.start_linux_game(roles[role] + ["--step-log", logs[side]])
                display = self.linux_display
            else:
                game = self.start_wine_game(
                    hard_timeout=MATCH_SECONDS + 60, **(wine_run or {}),
                    args=["--verbose", "--no-music", "--step-log", windows_path(logs[side])]
                    + roles[role])
                display = self.wine_display
            self.past_welcome(game, display)
            sides[side] = (game, display, logs[side])
        return sides

    def play_match_to_its_end(self, windows_hosts, remap=False):
        sides = self.start_pair(windows_hosts, BAD_LINK)
        linux, _, linux_log = sides["linux"]
        windows, _, windows_log = sides["windows"]
        for game, display, _ in sides.values():
            with self.on(display):
                self.wait_for_screen(self.shows_match, "the network match", game=game,
                                     timeout=30)
        # The host's player takes the left paddle up, the guest's the right
        # down, each with a key of their own, until both screens show it (or
        # a miss came first: the loop below answers it, and the step logs
        # still show both keys).
        host, guest = ("windows", "linux") if windows_hosts else ("linux", "windows")
        keys = {host: "Up", guest: "s"}
        for side, (_, display, _) in sides.items():
            with self.on(display):
                self.key_down(keys[side])
        try:
            for game, display, _ in sides.values():
                with self.on(display):
                    self.wait_for_screen(
                        lambda s: self.table.paddle_tops(s) == (HIGHEST, LOWEST)
                        or screens.lives_message_shown(s),
                        "each paddle moved by its own player", game=game, timeout=15)
        finally:
            for side, (_, display, _) in sides.items():
                with self.on(display):
                    self.key_up(keys[side])
        if remap:
            self.relay.remap()
            self.wait_for_stderr(linux, "the other player came back on a new connection",
                                 timeout=10)

        # Then every miss is answered by the player who made it, the left
        # paddle the host's, until one side has no life left.
        deadline = time.monotonic() + MATCH_SECONDS
        answered = 0
        taps = 0
        while "network match over" not in linux.stderr_text():
            self.assertTrue(linux.running() and windows.running(),
                            "a game ended: %s\n%s" % (linux.stderr_text(),
                                                      windows.stderr_text()))
            self.assertLess(time.monotonic(), deadline, "no result within the time: %s"
                            % linux.stderr_text())
            misses = re.findall(r"the (left|right) paddle missed", linux.stderr_text())
            if len(misses) > answered:
                missed = host if misses[-1] == "left" else guest
                game, display, _ = sides[missed]
                with self.on(display):
                    self.wait_for_screen(screens.lives_message_shown, "the lives message",
                                         game=game)
                    self.press_enter()
                answered = len(misses)
            elif taps < 6:
                # A few taps the other side cannot guess, early in the match.
                side = (host, guest)[taps % 2]
                with self.on(sides[side][1]):
                    self.tap(("Down", "w")[taps % 2], held=0.05)
                taps += 1
            time.sleep(0.2)

        # Played to its result on both: neither side ended it for another cause.
        for game in (linux, windows):
            self.wait_for_stderr(game, "network match over")
            for cause in ("left the match", "connection to the other player was lost",
                          "went out of step"):
                self.assertNotIn(cause, game.stderr_text(), "\n".join(
                    "%s: %s" % (side, sides[side][0].stderr_text()) for side in sides))
        for game, display, _ in sides.values():
            with self.on(display):
                self.wait_for_screen(screens.network_result_shown, "the result", game=game,
                                     timeout=15)
        # From the first second on, each side's time sync keeps its lead within
        # the guessing limit: the round trip is the game's own measure, not
        # ENet's, which starts at 500 ms in the Windows build's ENet.
        for side, (game, _, _) in sides.items():
            leads = re.search(r"lead of each of the first seconds, in steps:([-\d ]*);",
                              game.stderr_text())
            self.assertIsNotNone(leads, "%s told no lead" % side)
            values = [int(v) for v in leads.group(1).split()]
            self.assertTrue(values and all(abs(v) <= 8 for v in values),
                            "%s's lead went past the guessing limit: %s" % (side, values))
        end = int(re.search(r"over at step (\d+)", linux.stderr_text()).group(1))
        linux_steps, windows_steps = read_log(linux_log), read_log(windows_log)
        self.assertEqual(len(linux_steps), end, "not every step was logged")
        self.assertEqual(linux_steps, windows_steps,
                         "the Linux and the Windows game logged different matches")
        self.assertTrue(any(int(step[1]) & 1 for step in linux_steps), "no UP of the host")
        self.assertTrue(any(int(step[2]) & 2 for step in linux_steps), "no DOWN of the guest")
        for game, display, _ in sides.values():
            with self.on(display):
                self.press_enter()
                self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after it")
        with self.on(self.wine_display):
            self.assertEqual(navigate.exit_from_main_menu(self, windows, 0, timeout=15), 0)
        self.assertIn("network match over at step %d," % end, windows.stderr_text())

    # ------------------------------------------------------------ endings

    def test_leaving_and_a_lost_link_read_as_on_linux(self):
        left = "The other player left the match."
        lost = "The connection to the other player was lost."
        # Who ends the match, how, and the line the other side shows.
        cases = [
            (True, "windows", "leaves", left),
            (False, "linux", "leaves", left),
            (True, "linux", "is gone", lost),
        ]
        for windows_hosts, who, how, line in cases:
            with self.subTest(windows_hosts=windows_hosts, who=who, how=how):
                sides = self.start_pair(windows_hosts, None)
                for game, display, _ in sides.values():
                    with self.on(display):
                        self.wait_for_screen(self.shows_match, "the network match", game=game,
                                             timeout=30)
                other = "linux" if who == "windows" else "windows"
                game, display, _ = sides[who]
                if how == "leaves":
                    with self.on(display):
                        self.hold("Escape", 0.3)
                        self.wait_for_stderr(game, "You left the match.", timeout=10)
                        self.tap("space")
                        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu")
                else:
                    game.stop()
                # The leaving's own line, not the silence's: the goodbye came
                # through (a silence ends the match only after 15 s).
                game, display, _ = sides[other]
                self.wait_for_stderr(game, line, timeout=10 if how == "leaves" else 25)
                if other == "windows":
                    with self.on(display):
                        self.wait_for_lines(game, {0: line}, "the line %r" % line)
                with self.on(display):
                    self.tap("space")
                    self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after it")
                for game, _, _ in sides.values():
                    game.stop()

    # ------------------------------------------------------------ versions

    def test_a_linux_and_a_windows_game_of_other_versions_turn_each_other_away(self):
        exe = other_version_exe()
        version = os.environ["BOLVEX_VERSION"]
        host_says = "A player with Bolvex %s tried to join: both need the same version."
        guest_says = "The host plays another version of Bolvex."
        for windows_hosts in (False, True):
            with self.subTest(windows_hosts=windows_hosts):
                sides = self.start_pair(windows_hosts, None, wine_run=dict(exe=exe))
                linux, windows = sides["linux"][0], sides["windows"][0]
                if windows_hosts:
                    self.wait_for_stderr(linux, guest_says)
                    with self.on(self.wine_display):
                        self.wait_for_lines(windows, {0: host_says % version},
                                            "the Windows host's line")
                else:
                    self.wait_for_stderr(linux, host_says % OTHER_VERSION)
                    with self.on(self.wine_display):
                        self.wait_for_lines(windows, {0: guest_says}, "the Windows guest's line")
                for game, display, _ in sides.values():
                    with self.on(display):
                        self.tap("space")
                        self.wait_for_menu(screens.MAIN_MENU, True, 0, game,
                                           "the main menu after it")
                for game, _, _ in sides.values():
                    game.stop()


if __name__ == "__main__":
    unittest.main()
