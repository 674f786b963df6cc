"""The player's own keys from the settings file: new paddle keys steer the
paddle in place of the old ones and the help screen names them; a line the
game cannot take leaves that command its default, said once on stderr; and
a change made in the game rewrites its own line only."""

import os
import time
import unittest

from harness import navigate, paths, pictures, screens
from harness.testcase import GameTestCase
from harness.text_lines import screen_rows, text_rows

MAIN = screens.MAIN_MENU
TWO_PLAYERS = MAIN.index("New Game (2 Players)")
HIGHEST = screens.HIGHEST_PADDLE_TOP
LOWEST = screens.LOWEST_PADDLE_TOP

# Lines the game cannot take, each with the default it leaves standing, and
# which screen shows it: a key name Allegro does not have, a key that says
# two things in a match, and one that says two things in a menu.
REFUSED = [
    ("key_left_paddle_down = NOSUCHKEY", "match"),
    ("key_left_paddle_down = S", "match"),  # S moves the right paddle down
    ("key_menu_down = UP", "menu"),          # UP moves the highlight up
]


class Bindings(GameTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))

    def start_with(self, name, text):
        """A game whose settings file holds text."""
        home = os.path.join(self.work, name)
        os.makedirs(os.path.join(home, "bolvex"))
        path = os.path.join(home, "bolvex", "settings.cfg")
        with open(path, "w") as f:
            f.write(text)
        game = self.start_game(args=("--verbose",), env={"XDG_CONFIG_HOME": home})
        return game, path

    def start_two_player_match(self, game):
        self.to_main_menu(game)
        self.choose(game, MAIN, True, TWO_PLAYERS)
        self.wait_for_paddles(game, self.table, lambda l, r: (l, r) == (40, 70),
                              "the paddles where a match starts")

    def steer(self, game, cases):
        """Each case: (keys held together, where the right paddle goes, where
        the left one must be once it is there). The right paddle's way across
        the table takes a couple of dozen steps of play with every key held."""
        for keys, right_to, left_top in cases:
            for key in keys:
                self.key_down(key)
            try:
                self.wait_for_paddles(
                    game, self.table, lambda l, r: r == right_to and l == left_top,
                    "the right paddle at %d and the left one at %d with %s held"
                    % (right_to, left_top, " and ".join(keys)))
            finally:
                for key in keys:
                    self.key_up(key)

    def test_new_keys_steer_the_paddle_and_the_help_names_them(self):
        game, _ = self.start_with("rebound", "key_left_paddle_up = Q\nkey_left_paddle_down = A\n")
        self.to_main_menu(game)
        self.choose(game, MAIN, True, MAIN.index("Help"))
        shot = self.wait_for_screen(lambda s: navigate.classify(s)[0] == navigate.HELP,
                                    "the help screen", game=game)
        lines = [(1, "Move paddle up -> W or Q"), (2, "Move paddle down -> S or A"),
                 (5, "Move Paddle One Up -> Q"), (6, "Move Paddle One Down -> A")]
        for (line, text), rows in zip(lines, text_rows(*(text for _, text in lines))):
            self.check_screen(screen_rows(shot, screens.line_y(line), screens.MENU_GREEN) == rows,
                              "the help's line %d is not %r" % (line, text), shot)
        self.tap("x")
        self.wait_for_menu(MAIN, True, 0, game)
        self.choose(game, MAIN, True, TWO_PLAYERS)
        self.wait_for_paddles(game, self.table, lambda l, r: (l, r) == (40, 70),
                              "the paddles where a match starts")
        self.steer(game, [(("Down", "s"), LOWEST, 40), (("a", "w"), HIGHEST, LOWEST),
                          (("Up", "s"), LOWEST, LOWEST), (("q", "w"), HIGHEST, HIGHEST)])
        self.assertNotIn("is not used", game.stderr_text())

    def test_lines_the_game_cannot_take_keep_the_defaults(self):
        for line, where in REFUSED:
            with self.subTest(line=line):
                game, _ = self.start_with(line.split()[0] + "-" + line.split()[-1], line + "\n")
                try:
                    self.check_defaults_stand(game, line, where)
                finally:
                    game.stop()  # the next case's window in its place

    def check_defaults_stand(self, game, line, where):
        if where == "match":
            self.start_two_player_match(game)
            self.steer(game, [(("s",), LOWEST, 40), (("Down", "w"), HIGHEST, LOWEST)])
        else:
            self.to_main_menu(game)
            for key, selected in (("Down", 1), ("Up", 0)):
                self.tap(key)
                self.wait_for_menu(MAIN, True, selected, game, "%s in the menu" % key)
        told = [text for text in game.stderr_text().splitlines() if "is not used" in text]
        self.assertEqual(len(told), 1, game.stderr_text())
        self.assertIn("the setting %s" % line, told[0])

    def test_m_rewrites_only_its_own_line(self):
        kept = ["# the player's own keys", "key_left_paddle_up = Q", "key_left_paddle_down=A",
                "key_pause = NOSUCHKEY", "pad_choose = 1"]
        game, path = self.start_with("music", "\n".join(kept[:3] + ["music = on"] + kept[3:])
                                     + "\n")
        self.wait_for_welcome(game)
        self.tap("m")
        deadline = time.monotonic() + 5
        while True:
            with open(path) as f:
                saved = f.read()
            if "music = off" in saved or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(saved, "\n".join(kept[:3] + ["music = off"] + kept[3:]) + "\n")


if __name__ == "__main__":
    unittest.main()
