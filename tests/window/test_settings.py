"""The settings file: the music and fullscreen or window kept from one run to
the next, a command-line option only for its run, the player's own lines kept
byte for byte through M and F11, a damaged file or a strange thing in its
place giving the defaults, and a folder that cannot be written, none of which
stops the game."""

import os
import stat
import time
import unittest

from harness import navigate, screens
from harness.display import DisplayWatcher
from harness.testcase import GameTestCase

SCALE = 2  # the window on 1920x1080

# The file's place and what each case leaves there; every one starts the
# game with the defaults (music on, the window) and a line saying so.
DAMAGED = [
    ("empty value", lambda p: write(p, b"music =\n")),
    ("binary", lambda p: write(p, bytes(range(256)) * 8)),
    ("truncated", lambda p: write(p, b"# Bolvex settings\nmusic = of")),
    ("ten megabytes", lambda p: write(p, b"music = off\n" + b"x" * (10 << 20))),
    ("wrong values", lambda p: write(p, b"music = loud\ndisplay = huge\n")),
    ("a folder", lambda p: os.mkdir(p)),
    ("a FIFO", lambda p: os.mkfifo(p)),
    # Root reads any file: run as root, the game finds it damaged instead.
    ("no read permission", lambda p: (write(p, b"\x00not settings\n"), os.chmod(p, 0))),
]

# Files as players leave them: the key that turns the music round, what the
# file holds after it, and then after F11, byte for byte. Every other line
# stays as it stands; a line the game does not understand is named at start.
KEYS = (b"# my keys\nthis line is nonsense\nKey_Music = m\nkey_pause = NOSUCHKEY\n"
        b"key_menu_down = UP\n")
KEPT = [
    ("by hand", KEYS + b"music = on\n", "m",
     KEYS + b"music = off\n", KEYS + b"music = off\ndisplay = fullscreen\n",
     'line 2 "this line is nonsense"'),
    # From Windows, without a last newline; a name in capitals binds N.
    ("windows", b"# mine\r\nMusic = off\r\nKEY_MUSIC = N\r\nvolume = 11", "n",
     b"# mine\r\nmusic = on\r\nKEY_MUSIC = N\r\nvolume = 11",
     b"# mine\r\nmusic = on\r\nKEY_MUSIC = N\r\nvolume = 11\r\ndisplay = fullscreen\r\n",
     'line 4 "volume = 11"'),
    # One name twice: the last line is read, and changed.
    ("twice", b"music = loud\nmusic = on\n\tkey_pause = P\n\nDisplay=window \n", "m",
     b"music = loud\nmusic = off\n\tkey_pause = P\n\nDisplay=window \n",
     b"music = loud\nmusic = off\n\tkey_pause = P\n\ndisplay = fullscreen\n",
     'line 1 "music = loud"'),
]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def settings_file(home):
    return os.path.join(home, "bolvex", "settings.cfg")


class Settings(DisplayWatcher, GameTestCase):

    screen_size = (1920, 1080)

    def run_game(self, home, *args):
        game = self.start_game(args=("--verbose",) + args, env={"XDG_CONFIG_HOME": home})
        return game

    def exit_game(self, game):
        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.assertEqual(navigate.exit_from_main_menu(self, game, 0, timeout=15), 0,
                         game.stderr_text())

    def test_kept_from_one_run_to_the_next(self):
        home = os.path.join(self.work, "kept")
        os.mkdir(home)
        game = self.run_game(home)
        self.wait_for_display(game, "X11 window", 1)
        self.follow_window(game, SCALE)
        self.wait_for_welcome(game)
        self.tap("m")
        self.tap("F11")
        self.wait_for_display(game, "X11 fullscreen", 1)
        self.follow_fullscreen(SCALE)
        self.exit_game(game)
        with open(settings_file(home)) as f:
            saved = f.read()
        self.assertIn("music = off", saved)
        self.assertIn("display = fullscreen", saved)

        again = self.run_game(home)
        self.wait_for_display(again, "X11 fullscreen", 1)
        self.assertIn("bolvex: music off", again.stderr_text())
        self.follow_fullscreen(SCALE)
        self.wait_for_welcome(again)
        self.exit_game(again)

        # An option wins for its run only, and is not written.
        once = self.run_game(home, "--window")
        self.wait_for_display(once, "X11 window", 1)
        self.follow_window(once, SCALE)
        self.wait_for_welcome(once)
        self.exit_game(once)
        with open(settings_file(home)) as f:
            self.assertEqual(f.read(), saved)

    def wait_for_file(self, path, old, game):
        """The file once the game has written it over (it renames a whole
        new file into its place)."""
        deadline = time.monotonic() + 10
        while True:
            with open(path, "rb") as f:
                now = f.read()
            if now != old:
                return now
            self.assertLess(time.monotonic(), deadline,
                            "the file was not written; stderr:\n" + game.stderr_text())
            time.sleep(0.05)

    def test_m_and_f11_keep_the_players_lines(self):
        for case in KEPT:
            name, text = case[:2]
            with self.subTest(case=name):
                home = os.path.join(self.work, "kept-" + name)
                os.makedirs(os.path.join(home, "bolvex"))
                path = settings_file(home)
                write(path, text)
                game = self.run_game(home)
                try:
                    self.change_with_m_and_f11(game, path, case)
                finally:
                    game.stop()  # the next case's window in its place

    def change_with_m_and_f11(self, game, path, case):
        _, text, music_key, after_m, after_f11, named = case
        self.wait_for_display(game, "X11 window", 1)
        self.follow_window(game, SCALE)
        self.wait_for_welcome(game)
        err = game.stderr_text()
        told = [line for line in err.splitlines() if "are not all used" in line]
        self.assertEqual(len(told), 1, err)
        self.assertIn(": " + named, told[0])
        self.assertNotIn("no such binding", err)
        self.tap(music_key)
        self.assertEqual(self.wait_for_file(path, text, game), after_m)
        self.tap("F11")
        self.wait_for_display(game, "X11 fullscreen", 1)
        self.follow_fullscreen(SCALE)
        self.assertEqual(self.wait_for_file(path, after_m, game), after_f11)
        self.exit_game(game)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), after_f11)

    def test_damaged_files_give_the_defaults(self):
        for name, make in DAMAGED:
            with self.subTest(case=name):
                home = os.path.join(self.work, name.replace(" ", "-"))
                os.makedirs(os.path.join(home, "bolvex"))
                make(settings_file(home))
                game = self.run_game(home)
                self.wait_for_display(game, "X11 window", 1, timeout=20)
                err = game.stderr_text()
                self.assertIn("bolvex: music on", err)
                self.assertEqual(err.count("the settings in %s are not all used"
                                           % settings_file(home)), 1, err)
                self.follow_window(game, SCALE)
                self.wait_for_welcome(game)
                self.exit_game(game)

    def test_a_folder_that_cannot_be_written_is_told_once(self):
        # A plain file where the settings folder would be: nobody can make it.
        blocked = os.path.join(self.work, "blocked")
        write(blocked, b"not a folder")
        game = self.run_game(blocked)
        self.wait_for_display(game, "X11 window", 1)
        self.follow_window(game, SCALE)
        self.wait_for_welcome(game)
        for _ in range(2):
            self.tap("m")
            # Two presses, as a player makes them: a press right after the
            # key's release is taken for a held key repeating.
            time.sleep(0.3)
        deadline = time.monotonic() + 5
        while game.stderr_text().count("bolvex: music") < 3:
            self.assertLess(time.monotonic(), deadline, game.stderr_text())
            time.sleep(0.05)
        self.assertEqual(game.stderr_text().count("the settings cannot be saved"), 1,
                         game.stderr_text())
        self.exit_game(game)


if __name__ == "__main__":
    unittest.main()
