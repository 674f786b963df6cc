"""Runs of the game: a private folder it runs in, the process, and a
watchdog that ends every run that outlives its time."""

import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness.audio import AUDIO_FRAME_BYTES
from harness.paths import asset_files, assets_dir, game_binary
from harness.processes import ends_with_the_harness, stop_process



def patches_file(run_dir):
    """The patch set named in the generated allegro.cfg, else pats/default.cfg."""
    cfg = os.path.join(run_dir, "allegro.cfg")
    if os.path.exists(cfg):
        with open(cfg) as f:
            for line in f:
                key, _, value = line.partition("=")
                if key.strip() == "patches" and value.strip():
                    return os.path.join(run_dir, value.strip())
    return os.path.join(run_dir, "pats", "default.cfg")


class RunFolder:
    """A private folder the game runs in.

    audio: None for Allegro's silent drivers; "capture" to write what the
    game plays to audio.raw; "no card" for a machine without a sound card as
    the game's own allegro.cfg meets it (the driver left to Allegro, ALSA's
    device one that is not there); music: whether the software synth gets its
    patch set (without one it cannot start and the game plays no music).
    pictures: False leaves the pictures out; sounds: which effect files there
    are (all by default). alsa_buffer: with "capture", the [sound] lines that
    set ALSA's buffer in place of the harness's own (alsa_fragsize = 441,
    which keeps the file plugin's capture at a real card's pace).
    """

    def __init__(self, root, audio=None, music=False, pictures=True, sounds=None,
                 alsa_buffer=None):
        self.alsa_buffer = alsa_buffer
        self.path = tempfile.mkdtemp(prefix="run-", dir=root)
        self.audio_file = os.path.join(self.path, "audio.raw") if audio == "capture" else None
        source = assets_dir()
        # A copy, not a link: Allegro looks for allegro.cfg beside the real executable.
        self.binary = os.path.join(self.path, "bolvex")
        shutil.copy2(game_binary(), self.binary)
        if os.path.isdir(os.path.join(source, "pats")):
            os.symlink(os.path.join(source, "pats"), os.path.join(self.path, "pats"))
        for path in asset_files():
            name = os.path.basename(path)
            if path.endswith(".bmp") and not pictures:
                continue
            if path.endswith(".wav") and sounds is not None and name not in sounds:
                continue
            os.makedirs(os.path.join(self.path, os.path.dirname(path)), exist_ok=True)
            os.symlink(os.path.join(source, path), os.path.join(self.path, path))
        self._write_config(audio, music, source)

    def _write_config(self, audio, music, source):
        lines = ["[sound]"]
        if self.audio_file:
            lines += ["digi_card = ALSA",
                      "alsa_device = file:FILE=%s,FORMAT=raw" % self.audio_file]
            lines += (["alsa_fragsize = 441"] if self.alsa_buffer is None
                      else list(self.alsa_buffer))
            lines += ["midi_card = DIGI"]
            if music:
                lines += ["patches = %s" % patches_file(source)]
        elif audio == "no card":
            lines += ["midi_card = DIGI", "alsa_device = bolvex_no_such_card"]
            if music:
                lines += ["patches = %s" % patches_file(source)]
        else:
            lines += ["digi_card = 0", "midi_card = 0"]
        with open(os.path.join(self.path, "allegro.cfg"), "w") as f:
            f.write("\n".join(lines) + "\n")


class GameTimeout(AssertionError):
    pass


class Game:
    """One run of the game; ends itself after hard_timeout seconds at the latest.

    A host asks no router for a port unless open_port: on this machine's own
    network its discovery would leave the machine. Nor does a game look for
    games on its networks, or answer those who look, unless lan: its
    broadcasts would leave the machine too (--no-lan). Nor does it run the
    DHT unless given --dht-bootstrap (the nodes of a test's own swarm). The simulated internet's
    tests (harness/internet.py) open ports inside namespaces of their own,
    and start the game there through wrapper (ip netns exec NAME).
    """

    _running = []

    def __init__(self, folder, display, hard_timeout=90, env=None, args=(), open_port=False,
                 wrapper=(), lan=False):
        self.folder = folder
        self.display = display
        self.hard_timeout = hard_timeout
        self.args = ((list() if open_port else ["--no-open-port"]) +
                     (list() if lan else ["--no-lan"]) + list(args))
        # Nor the DHT's public nodes: only a game given the test's own swarm
        # (--dht-bootstrap, in the simulated internet) runs the DHT.
        if "--dht-bootstrap" not in self.args:
            self.args = ["--no-dht"] + self.args
        self.wrapper = list(wrapper)
        self.env = dict(os.environ)
        if display is None:
            self.env.pop("DISPLAY", None)
        else:
            self.env["DISPLAY"] = display
        # Settings of its own, unless the test gives some: nobody's settings
        # file, nor an earlier run's, changes what a test sees.
        self.settings_home = os.path.join(folder.path, "config")
        self.env["XDG_CONFIG_HOME"] = self.settings_home
        self.env.update(env or {})
        self.proc = None
        self.deadline = None
        self._err_path = os.path.join(folder.path, "stderr.txt")

    def start(self):
        # Under load the X server now and then refuses a new connection for a
        # moment; the game then stops at once, saying so. That is the server's
        # hiccup, not the game's fault: start it again, a few times at most.
        for _attempt in range(3):
            self._launch()
            if self.display is None or not self._refused_by_x_server():
                break
            print("X server %s refused the game's connection; starting it again" % self.display,
                  file=sys.stderr)
            self._err.close()
        Game._running.append(self)
        _arm_watchdog()
        return self

    def _launch(self):
        self._err = open(self._err_path, "wb")
        self.proc = subprocess.Popen(self.wrapper + [self.folder.binary] + self.args,
                                     cwd=self.folder.path,
                                     env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self._err, start_new_session=True,
                                     preexec_fn=ends_with_the_harness)
        self.deadline = time.monotonic() + self.hard_timeout

    def _refused_by_x_server(self, within=0.5):
        """Whether the game ended at once because it could not open the display."""
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return "no display could be opened" in self.stderr_text()
            time.sleep(0.02)
        return False

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr_text(self):
        with open(self._err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout):
        """The exit code, or a failure naming what the game printed."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise GameTimeout("the game did not end within %.0f s; stderr:\n%s"
                              % (timeout, self.stderr_text()[-2000:]))

    def stop(self):
        # The game's own process group holds only what it started itself.
        if self.proc is not None:
            stop_process(self.proc, group=True)
        if self in Game._running:
            Game._running.remove(self)
        if getattr(self, "_err", None):
            self._err.close()
            self._err = None

    def audio_frames(self):
        """Frames of audio the game has written so far."""
        try:
            return os.path.getsize(self.folder.audio_file) // AUDIO_FRAME_BYTES
        except OSError:
            return 0


def _watchdog(_signum, _frame):
    now = time.monotonic()
    for game in list(Game._running):
        if game.running() and now >= game.deadline:
            stop_process(game.proc, group=True)
    _arm_watchdog()


def _arm_watchdog():
    live = [g.deadline for g in Game._running if g.running()]
    if live:
        signal.signal(signal.SIGALRM, _watchdog)
        signal.setitimer(signal.ITIMER_REAL, max(min(live) - time.monotonic(), 0.05))
    else:
        signal.setitimer(signal.ITIMER_REAL, 0)


def stop_all_games():
    for game in list(Game._running):
        game.stop()


atexit.register(stop_all_games)
