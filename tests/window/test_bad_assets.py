"""Damaged asset files: each one in turn missing, empty, cut to half its
length, or overwritten with random bytes, with the others intact and music
on. The game either stops with its message (only for a welcome picture it
cannot read) or plays a match in every mode and leaves through Exit with
code 0; a picture it cannot read is left out of the frame."""

import io
import os
import random
import shutil
import time
import unittest

from PIL import Image

from harness import paths, pictures, pixels, runs, screens
from harness import navigate as nav
from harness.testcase import GameTestCase

ASSETS = tuple(paths.asset_files())


def missing(_data, _rng):
    return None


def empty(_data, _rng):
    return b""


def half(data, _rng):
    return data[:len(data) // 2]


def noise(data, rng):
    return rng.randbytes(len(data))


# name, what it does to the file, whether a picture so damaged can never load
DAMAGES = (("missing", missing, True), ("empty", empty, True),
           ("half", half, False), ("random", noise, True))

PLAY_SECONDS = 0.8
# The effects play only when their event comes; the cases for the wall and
# paddle sounds stay in play until the ball is seen to turn: the serve
# reaches a wall within 2.3 s (and always before a side), and Impossible
# computers return it. The bound is for a very busy machine.
REBOUND_TIMEOUT = 30.0
# Nobody at the keys: half the rallies end within 5 s, but the ball may
# meet the still paddles a few times first (1 in 100 rallies lasts 16 s,
# none in 100,000 lasted 33 s).
LIVES_TIMEOUT = 40.0
# Play goes on until this event: a length of play, or what must be seen.
WALL = "the ball turning at a wall"
PADDLE = "the ball turning at a paddle"
LIVES = "a lives message"


def write_damaged_folder(folder, asset, damage, seed):
    """Replaces the run folder's link to the asset by the asset damaged (or
    by nothing, when damage leaves nothing)."""
    target = os.path.join(folder.path, asset)
    os.remove(target)
    with open(os.path.join(paths.assets_dir(), asset), "rb") as f:
        original = f.read()
    data = damage(original, random.Random(seed))
    if data is not None:
        with open(target, "wb") as f:
            f.write(data)
    return original, data


def rows_held(original, kept):
    """Screen rows of an uncompressed bottom-up BMP whose bytes all survive
    a cut to kept bytes; None for other layouts."""
    with Image.open(io.BytesIO(original)) as image:
        decoder, _box, pixels_at, (_mode, stride, orientation) = image.tile[0]
        height = image.height
    if decoder != "raw" or orientation != -1:
        return None
    whole = max(0, (kept - pixels_at) // stride)
    return range(height - min(whole, height), height)


def ball_centre(box):
    x0, y0, x1, y1 = box
    return ((x0 + x1) / 2, (y0 + y1) / 2)


class BadAssets(GameTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        cls.welcome = pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("welcome.bmp")))

    # -- one case

    def run_case(self, asset, damage, unreadable, seed):
        folder = runs.RunFolder(self.work, audio="capture", music=True)
        original, data = write_damaged_folder(folder, asset, damage, seed)
        game = runs.Game(folder, self.display, hard_timeout=120)
        self.games.append(game)
        game.start()
        try:
            self.play_case(game, asset, original, data, unreadable)
        finally:
            game.stop()
        # Each run's capture grows in real time; only a failing case keeps its folder.
        shutil.rmtree(folder.path, ignore_errors=True)

    def play_case(self, game, asset, original, data, unreadable):
        if asset == paths.asset("welcome.bmp"):
            if not self.through_damaged_welcome(game, original, data, unreadable):
                return
        else:
            self.wait_for_welcome(game)
            self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        broken = asset if unreadable else None
        # mode, main menu item, difficulty (None: no menu), how long it plays
        plays = [("1 player", 0, 0, PLAY_SECONDS), ("2 players", 1, None, PLAY_SECONDS),
                 ("0 players", 2, 3, PLAY_SECONDS)]
        if asset == paths.asset("hitwall.wav"):
            plays[1] = ("2 players", 1, None, WALL)
        elif asset == paths.asset("missball.wav"):
            plays[1] = ("2 players", 1, None, LIVES)
        elif asset == paths.asset("hitpaddle.wav"):
            plays[2] = ("0 players", 2, 3, PADDLE)
        for mode, item, difficulty, until in plays:
            self.play(game, mode, item, difficulty, until, asset, broken)
        self.assertGreater(game.audio_frames(), 0,
                           "no sound was written: the test's sound set-up did not start")
        code = nav.exit_from_main_menu(self, game, 0)
        self.assertEqual(code, 0, "exit code; stderr:\n%s" % game.stderr_text()[-2000:])

    def through_damaged_welcome(self, game, original, data, unreadable):
        """Either the game stops with its message, or it shows what the
        file still holds and goes on; returns whether it went on."""
        held = rows_held(original, len(data)) if data else None
        points = []
        if held:
            points = [(x, y) for (x, y)
                      in pictures.sample_points(self.welcome.width, self.welcome.height, 600)
                      if y in held]

        def shows_what_is_held(shot):
            return bool(points) and \
                not pictures.picture_mismatches(shot, self.welcome, (0, 0), points)

        deadline = time.monotonic() + 15
        started = False
        while game.running() and time.monotonic() < deadline:
            if paths.asset("welcome.bmp") in game.stderr_text():
                break
            if shows_what_is_held(self.shot()):
                started = True
                break
            time.sleep(0.05)
        if started:
            self.assertFalse(unreadable, "a welcome picture that cannot be read was shown")
            time.sleep(0.3)
            self.assertTrue(game.running(), "the game ended after showing its welcome picture: %s"
                            % game.stderr_text()[-2000:])
            self.assertNotIn("cannot start", game.stderr_text())
            self.tap("space")
            return True
        if game.running() and paths.asset("welcome.bmp") not in game.stderr_text():
            self.fail_on_screen("after 15 s neither the message about img/welcome.bmp nor the "
                                "rows of the picture the file still holds")
        # The picture was not shown, so the message must follow, and code 1.
        self.dismiss_message_box(game, deadline + 5)
        code = game.wait_exit(5)
        err = game.stderr_text()
        self.assertEqual(code, 1, "exit code without a welcome picture; stderr:\n%s" % err)
        self.assertIn(paths.asset("welcome.bmp"), err)
        return False

    def play(self, game, mode, item, difficulty, until, asset, broken):
        self.start_match(game, item, difficulty)
        self.wait_for_screen(lambda s: not self.frame_problems(s, asset, broken),
                             "a %s match frame as drawn with %s" % (mode, broken or "every picture"),
                             timeout=5, game=game,
                             explain=lambda s: self.frame_problems(s, asset, broken))
        if until == LIVES:
            self.wait_for_screen(screens.lives_message_shown, LIVES, timeout=LIVES_TIMEOUT,
                                 game=game)
        elif until in (WALL, PADDLE):
            self.wait_for_rebound(game, 1 if until == WALL else 0, until)
        else:
            time.sleep(until)
        self.assertTrue(game.running(), "the game ended (code %s) during the %s match: %s"
                        % (game.proc.returncode, mode, game.stderr_text()[-2000:]))
        _shot, selected, passed = nav.back_to_main_menu(self, game, timeout=15)
        self.assertEqual(selected, 0, "the main menu after the %s match (via %s)" % (mode, passed))

    def wait_for_rebound(self, game, axis, what):
        """Watches the ball until it turns back along axis (0: x, 1: y). A
        lives message seen first also ends the wait for a wall: the serve
        meets a wall before it can pass a side."""
        deadline = time.monotonic() + REBOUND_TIMEOUT
        way = None  # +1 or -1 once the ball has been seen to move
        last = None
        while True:
            shot = self.shot()
            if screens.lives_message_shown(shot):
                if what == WALL:
                    return
                box = None
            else:
                box = self.table.ball_box(shot)
            if box is not None:
                at = ball_centre(box)[axis]
                if last is not None and abs(at - last) >= 1:
                    step = 1 if at > last else -1
                    if way is not None and step != way:
                        return
                    way = step
                last = at
            if not game.running():
                self.fail_on_screen("the game ended while waiting for %s" % what)
            if time.monotonic() > deadline:
                self.fail_on_screen("no sign of %s within %.0f s" % (what, REBOUND_TIMEOUT))
            time.sleep(0.08)

    def frame_problems(self, shot, asset, broken):
        """What keeps shot from being a frame drawn without the broken picture."""
        if screens.lives_message_shown(shot) or not nav.has_lives_lines(shot):
            return ["not a match frame with its two lives lines"]
        if broken == paths.asset("table.bmp"):
            lit = [(x, y) for (x, y) in self.table.points
                   if not pixels.close(shot.pixel(screens.TABLE_POS[0] + x,
                                                  screens.TABLE_POS[1] + y), screens.BLACK)]
            # The ball may cover a few of the sampled points.
            return ["%d sampled points of the undrawn table are not black, e.g. %s"
                    % (len(lit), lit[:4])] if len(lit) > 4 else []
        if asset == paths.asset("table.bmp"):
            return []  # a cut table may load with rows missing: nothing certain to check
        problems = screens.match_frame_problems(shot, self.table)
        paddles = [self.table.paddle_top(shot, side) for side in (0, 1)]
        if broken == paths.asset("paddle.bmp"):
            if paddles != [None, None]:
                problems.append("paddles drawn at rows %s" % paddles)
        elif asset != paths.asset("paddle.bmp") and None in paddles:
            problems.append("a paddle is missing: tops at %s" % paddles)
        ball = self.table.ball_box(shot)
        if broken == paths.asset("ball.bmp"):
            if ball is not None:
                problems.append("something ball-like drawn at %s" % (ball,))
        elif asset != paths.asset("ball.bmp") and ball is None:
            problems.append("no ball on the table")
        return problems

    # -- the cases, one method per kind of damage

    def run_asset(self, asset):
        """Each kind of damage to one file in turn."""
        number = ASSETS.index(asset)
        for index, (name, damage, unreadable) in enumerate(DAMAGES):
            with self.subTest(asset=asset, damage=name):
                self.run_case(asset, damage, unreadable, seed=1000 * (index + 1) + number)

    # A test for each file, so that they can run side by side.

    def test_welcome_picture(self):
        self.run_asset(paths.asset("welcome.bmp"))

    def test_table_picture(self):
        self.run_asset(paths.asset("table.bmp"))

    def test_ball_picture(self):
        self.run_asset(paths.asset("ball.bmp"))

    def test_paddle_picture(self):
        self.run_asset(paths.asset("paddle.bmp"))

    def test_launch_sound(self):
        self.run_asset(paths.asset("launchball.wav"))

    def test_miss_sound(self):
        self.run_asset(paths.asset("missball.wav"))

    def test_wall_sound(self):
        self.run_asset(paths.asset("hitwall.wav"))

    def test_paddle_sound(self):
        self.run_asset(paths.asset("hitpaddle.wav"))

    def test_menu_sound(self):
        self.run_asset(paths.asset("hammeronce.wav"))

    def test_music(self):
        self.run_asset(paths.asset("mhending.mid"))


if __name__ == "__main__":
    unittest.main()
