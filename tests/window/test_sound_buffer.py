"""The ALSA buffer that the game's allegro.cfg sets is the one the game opens
the sound device with: ALSA's own settings, read back through the sound
watch (tests/tools/sound_watch.cpp, loaded with LD_PRELOAD)."""

import os
import time
import unittest

from harness import paths
from harness.testcase import GameTestCase


def shipped_sound_settings():
    """The [sound] section of the allegro.cfg the build made for the game."""
    settings, section = {}, None
    with open(os.path.join(paths.assets_dir(), "allegro.cfg")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line.startswith("["):
                section = line.strip("[]").strip()
                continue
            key, sep, value = line.partition("=")
            if sep and section == "sound":
                settings[key.strip()] = value.strip()
    return settings


def allegro_own_buffer(rate):
    """The buffer Allegro's ALSA driver picks when allegro.cfg sets none
    (src/unix/alsa9.c): 100 ms over five periods, each rounded up to a power
    of two."""
    wanted, period = rate * 100 // 1000 // 5, 1
    while period < wanted:
        period <<= 1
    return period * 5


def read_watch(path):
    values = {}
    try:
        with open(path) as f:
            for line in f:
                key, _, value = line.strip().partition(" ")
                values[key] = value
    except FileNotFoundError:
        pass
    return values


class SoundBuffer(GameTestCase):

    def test_the_game_opens_alsa_with_the_buffer_its_settings_name(self):
        shipped = shipped_sound_settings()
        for key in ("alsa_fragsize", "alsa_numfrags"):
            self.assertIn(key, shipped, "allegro.cfg sets no %s: %s" % (key, shipped))
        watch = os.path.join(self.work, "sound-watch.txt")
        preload = os.environ.get("LD_PRELOAD")
        env = {"LD_PRELOAD": paths.env_path("BOLVEX_SOUND_WATCH_LIB") +
               (":" + preload if preload else ""), "BOLVEX_SOUND_WATCH": watch}
        # The run's own allegro.cfg sends the sound to a file; only the
        # buffer's lines come from the game's.
        game = self.start_game(hard_timeout=40, audio="capture", env=env, alsa_buffer=[
            "alsa_fragsize = %s" % shipped["alsa_fragsize"],
            "alsa_numfrags = %s" % shipped["alsa_numfrags"]])
        self.wait_for_welcome(game)
        deadline = time.monotonic() + 15
        while int(read_watch(watch).get("writes", "0")) < 2:
            self.assertTrue(game.running(), "the game ended: %s" % game.stderr_text())
            self.assertLess(time.monotonic(), deadline,
                            "the game wrote no sound to ALSA; the watch saw %s"
                            % read_watch(watch))
            time.sleep(0.05)

        opened = read_watch(watch)
        period, periods = int(opened["period_frames"]), int(opened["periods"])
        buffer, rate = int(opened["buffer_frames"]), int(opened["rate"])
        self.assertEqual(period, int(shipped["alsa_fragsize"]), opened)
        self.assertEqual(periods, int(shipped["alsa_numfrags"]), opened)
        self.assertEqual(buffer, period * periods, opened)
        self.assertLess(buffer, allegro_own_buffer(rate),
                        "the buffer set is no shorter than Allegro's own choice: %s" % opened)


if __name__ == "__main__":
    unittest.main()
