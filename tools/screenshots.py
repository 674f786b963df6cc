"""Takes the README's screenshots of the real game: usage screenshots.py BUILD_DIR OUT_DIR.

The game runs in a private Xvfb from a copy of the build's run folder, driven
by the tests' harness (tests/harness); each screen is written as a palette PNG."""

import os
import sys
import tempfile
import shutil

from harness import paths, pictures, runs, screens, xserver
from harness.player import Player

# Nobody at the keys: a rally against still paddles ends within 40 s.
LIVES_TIMEOUT = 40.0


class Photographer(Player):
    """A player at the keys who takes pictures; a failure stops the script."""

    def fail_on_screen(self, message, shot=None):
        raise RuntimeError(message)


def save(shot, path):
    # The game's screens hold few colours; the welcome picture's smooth
    # letters fit in a palette of 256 too.
    shot.image.quantize(colors=256, method=2, dither=0).save(path, optimize=True)
    print("%s: %d bytes" % (path, os.path.getsize(path)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: screenshots.py BUILD_DIR OUT_DIR")
    build, out = (os.path.abspath(a) for a in sys.argv[1:])
    os.environ["BOLVEX_GAME"] = os.path.join(build, "run", "bolvex")
    os.environ["BOLVEX_RUN_DIR"] = os.path.join(build, "run")
    os.environ["BOLVEX_ASSET_LIST"] = os.path.join(build, "asset_files.txt")
    os.environ["BOLVEX_PLAIN_PICTURE"] = os.path.join(build, "tests", "bolvex_plain_picture")
    os.makedirs(out, exist_ok=True)
    server = xserver.XServer()
    work = tempfile.mkdtemp(prefix="bolvex-screenshots-")
    game = None
    try:
        player = Photographer()
        player.display = server.start()
        game = runs.Game(runs.RunFolder(work), player.display, hard_timeout=120).start()
        table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))

        save(player.wait_for_welcome(game), os.path.join(out, "welcome.png"))
        player.tap("space")
        player.wait_for_menu(screens.MAIN_MENU, True, 0, game)

        # Two players, nobody at the keys: a frame with the ball well inside
        # the table, then the message after the first miss.
        player.start_match(game, screens.MAIN_MENU.index("New Game (2 Players)"))

        def ball_in_play(shot):
            box = table.ball_box(shot)
            # Clear of the paddles and of the net.
            return (not screens.match_frame_problems(shot, table) and box is not None
                    and 120 < box[0] < 480 and abs(box[0] + 7 - screens.CENTRE_X) > 40)
        save(player.wait_for_screen(ball_in_play, "the ball in play", game=game),
             os.path.join(out, "match.png"))
        save(player.wait_for_screen(screens.lives_message_shown, "a lives message",
                                    timeout=LIVES_TIMEOUT, game=game),
             os.path.join(out, "lives_message.png"))
    finally:
        if game:
            game.stop()
        if server.display:
            xserver.close_connection(server.display)
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
