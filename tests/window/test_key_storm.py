"""Sixty seconds of random presses and holds on every screen the storm gets
to, then the way back to the main menu and out through Exit. The game must
never crash or hang, and every run must end with code 0."""

import random
import sys
import time
import unittest

from harness import navigate as nav
from harness.testcase import GameTestCase

STORM_SECONDS = 60.0
SEED = 20240611
MAX_HELD = 3          # keys down at the same time
HOLD_RANGE = (0.010, 0.300)
GAP_RANGE = (0.0, 0.060)
LOOK_EVERY = 0.5      # seconds between screenshots that note where the storm is

GAME_KEYS = ("Up", "Down", "w", "s", "Return", "Escape", "KP_Enter")
OTHER_KEYS = ("Left", "Right", "space", "a", "q", "F1", "Tab", "KP_8", "KP_2", "x", "Home",
              "BackSpace", "1")
ALL_KEYS = GAME_KEYS + OTHER_KEYS

# Phases of the storm, each with its key weights and how long it lasts:
# menus (much moving and choosing), play (paddle keys and ENTER but no ESC,
# so matches run on to lives messages and results), and every key evenly.
# Keys the game ignores come up in every phase.
PHASES = {
    "menus": (dict(dict.fromkeys(OTHER_KEYS, 1), Up=6, Down=8, Return=6, Escape=2, KP_Enter=1,
                   w=1, s=1), (2.0, 8.0)),
    "play": (dict(dict.fromkeys(OTHER_KEYS, 1), Up=6, Down=6, w=6, s=6, Return=4, KP_Enter=1),
             (4.0, 10.0)),
    "even": (dict.fromkeys(ALL_KEYS, 1), (3.0, 8.0)),
}


class KeyStorm(GameTestCase):

    def setUp(self):
        super().setUp()
        self.held = {}  # key -> when to release it

    def tearDown(self):
        self.release_all()
        super().tearDown()

    def release_all(self):
        for key in ALL_KEYS:
            self.key_up(key)
        self.held = {}

    def release_due(self, now):
        for key, when in list(self.held.items()):
            if when <= now:
                self.key_up(key)
                del self.held[key]

    def is_welcome(self, shot):
        return not self.welcome_problems(shot, points=100)

    def check_ended_well(self, game, when):
        code = game.proc.returncode
        self.assertEqual(code, 0, "the game ended with code %s %s; stderr:\n%s"
                         % (code, when, game.stderr_text()[-2000:]))

    def test_key_storm(self):
        rng = random.Random(SEED)
        game = self.start_game(hard_timeout=STORM_SECONDS + 60)
        runs = 1
        seen = {}
        storm_end = time.monotonic() + STORM_SECONDS
        next_look = time.monotonic() + LOOK_EVERY
        phase_end = 0.0
        weights = None
        presses = 0
        while True:
            now = time.monotonic()
            self.release_due(now)
            if now >= storm_end:
                break
            if not game.running():
                # The storm chose Exit; start again with nothing held.
                self.check_ended_well(game, "during the storm")
                self.release_all()
                game.stop()
                game = self.start_game(hard_timeout=STORM_SECONDS + 60)
                runs += 1
                continue
            if now >= phase_end:
                weights, lasts = PHASES[rng.choice(sorted(PHASES))]
                phase_end = now + rng.uniform(*lasts)
            if now >= next_look:
                kind, _ = nav.classify(self.shot(), self.is_welcome)
                seen[kind] = seen.get(kind, 0) + 1
                next_look = time.monotonic() + LOOK_EVERY
            keys = sorted(weights)
            key = rng.choices(keys, [weights[k] for k in keys])[0]
            hold = rng.uniform(*HOLD_RANGE)
            if key not in self.held and len(self.held) < MAX_HELD:
                self.key_down(key)
                self.held[key] = time.monotonic() + hold
                presses += 1
            gap = rng.uniform(*GAP_RANGE)
            # Wake for the next release rather than stretch its hold.
            if self.held:
                gap = min(gap, max(0.0, min(self.held.values()) - time.monotonic()))
            time.sleep(gap)

        self.release_all()
        if not game.running():
            self.check_ended_well(game, "at the end of the storm")
            game.stop()
            game = self.start_game(hard_timeout=60)
            runs += 1
        print("\nkey storm: %d presses, %d runs of the game, screens seen (of %d looks): %s"
              % (presses, runs, sum(seen.values()), seen), file=sys.stderr)

        # The game may still be reading the storm's last keys, and they may
        # choose Exit: then a new run finds its way to the menu.
        found = nav.back_to_main_menu(self, game, timeout=60, is_welcome=self.is_welcome,
                                      may_exit=True)
        if found is None:
            game.stop()
            game = self.start_game(hard_timeout=60)
            found = nav.back_to_main_menu(self, game, timeout=60, is_welcome=self.is_welcome)
        _shot, selected, passed = found
        code = nav.exit_from_main_menu(self, game, selected)
        self.assertEqual(code, 0, "exit code after the storm (back to the menu via %s); stderr:\n%s"
                         % (passed, game.stderr_text()[-2000:]))
        # The storm must have got past the welcome screen into play at least once.
        self.assertIn(nav.MATCH, seen, "the storm never reached a match: %s" % seen)


if __name__ == "__main__":
    unittest.main()
