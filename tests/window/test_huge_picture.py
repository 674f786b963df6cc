"""A ball picture whose header claims a huge size, in the older 12-byte-header
(OS/2) BMP form: 858 bytes that say 20000 x 20000 pixels. Allegro would
allocate and convert two bitmaps of that size at every frame (the game grew
to about 1.1 GB and answered keys late). The game refuses the file: a match
with it draws no ball, stays under 64 MiB of resident memory and presents
its frames at 60 a second."""

import os
import struct
import threading
import time
import unittest

from Xlib import display as xlib_display
from Xlib.ext import record

from harness import paths, pictures, runs, screens
from harness.testcase import GameTestCase

MEMORY_LIMIT_KIB = 64 * 1024
FRAME_RATE = 60
MEASURE_SECONDS = 2.5

X_PUT_IMAGE = 72
SHM_PUT_IMAGE = 3  # minor opcode within MIT-SHM


def huge_os2_ball():
    """858 bytes: a 12-byte header saying 20000 x 20000 at 8 bits, a palette
    of 256 three-byte entries and 64 bytes of pixels."""
    pixels_at = 14 + 12 + 256 * 3
    pixels = bytes(64)
    header = b"BM" + struct.pack("<IHHI", pixels_at + len(pixels), 0, 0, pixels_at)
    info = struct.pack("<IHHHH", 12, 20000, 20000, 1, 8)
    palette = bytes(v for i in range(256) for v in (i, 255 - i, 0))
    return header + info + palette + pixels


def peak_resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for process %d" % pid)


def frames_presented(display, seconds):
    """(pictures, seconds): how many pictures the X clients put on the screen
    while the server recorded for about the given seconds, counted from the
    requests it received (the game presents each frame with one MIT-SHM or
    core PutImage), and how long it recorded."""
    control = xlib_display.Display(display)
    recorder = xlib_display.Display(display)
    try:
        shm = control.query_extension("MIT-SHM")
        shm_opcode = shm.major_opcode if shm and shm.present else None
        ranges = {"core_requests": (X_PUT_IMAGE, X_PUT_IMAGE), "core_replies": (0, 0),
                  "ext_requests": (shm_opcode or 0, shm_opcode or 0, SHM_PUT_IMAGE,
                                   SHM_PUT_IMAGE),
                  "ext_replies": (0, 0, 0, 0), "delivered_events": (0, 0),
                  "device_events": (0, 0), "errors": (0, 0),
                  "client_started": False, "client_died": False}
        context = control.record_create_context(0, [record.AllClients], [ranges])
        control.sync()
        count = [0]
        span = {}

        def seen(reply):
            if reply.category in (record.StartOfData, record.EndOfData):
                span[reply.category] = time.monotonic()
            if reply.category != record.FromClient:
                return
            data = reply.data
            while len(data) >= 4:
                length = int.from_bytes(data[2:4], "little") * 4
                if length == 0:
                    break
                if data[0] == X_PUT_IMAGE or (data[0] == shm_opcode and data[1] == SHM_PUT_IMAGE):
                    count[0] += 1
                data = data[length:]

        listener = threading.Thread(target=recorder.record_enable_context,
                                    args=(context, seen), daemon=True)
        listener.start()
        time.sleep(seconds)
        control.record_disable_context(context)
        control.sync()
        listener.join(5)
        control.record_free_context(context)
        return count[0], span[record.EndOfData] - span[record.StartOfData]
    finally:
        control.close()
        recorder.close()


class HugePicture(GameTestCase):

    def test_match_with_a_huge_ball_picture_stays_small_and_smooth(self):
        folder = runs.RunFolder(self.work)
        ball = os.path.join(folder.path, paths.asset("ball.bmp"))
        os.remove(ball)
        with open(ball, "wb") as f:
            f.write(huge_os2_ball())
        game = runs.Game(folder, self.display, hard_timeout=90)
        self.games.append(game)
        game.start()

        table = screens.TableView(
            pictures.read_bmp(os.path.join(paths.assets_dir(), paths.asset("table.bmp"))))
        self.to_main_menu(game)
        # Two computers at Impossible: no miss stops the frames while they are counted.
        self.start_match(game, screens.MAIN_MENU.index("New Game (0 Players)"),
                         difficulty=len(screens.DIFFICULTY_MENU) - 1)
        shot = self.wait_for_screen(lambda s: not screens.match_frame_problems(s, table),
                                    "a match frame", game=game,
                                    explain=lambda s: screens.match_frame_problems(s, table))
        self.check_screen(table.ball_box(shot) is None,
                          "a ball was drawn from the damaged picture at %s"
                          % (table.ball_box(shot),), shot)

        frames, seconds = frames_presented(self.display, MEASURE_SECONDS)
        rate = frames / seconds
        peak = peak_resident_kib(game.proc.pid)
        print("\n%d frames in %.2f s: %.1f a second; peak resident memory %.1f MiB"
              % (frames, seconds, rate, peak / 1024))
        shot = self.shot()
        self.check_screen(not screens.lives_message_shown(shot),
                          "a miss came while the frames were counted", shot)
        self.assertLess(peak, MEMORY_LIMIT_KIB, "peak resident memory %.1f MiB" % (peak / 1024))
        self.assertGreaterEqual(rate, FRAME_RATE * 0.92, "frames a second")
        self.assertLessEqual(rate, FRAME_RATE * 1.08, "frames a second: not paced by the retrace")

        self.hold("Escape", 0.25)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after ESC")


if __name__ == "__main__":
    unittest.main()
