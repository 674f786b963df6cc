"""What the game plays, recorded two ways, its loudness, and the checks a
sound test makes; the Linux and the Windows tests share them.

- AlsaFileRecording: the Linux game's own output, written by ALSA's file
  plugin in real time (the run folder's allegro.cfg points Allegro at it).
- SoundServer: a private PulseAudio server whose null sink is recorded, for
  a game that plays through a sound server (the Windows game under Wine).
"""

import array
import math
import os
import signal
import subprocess
import sys
import time
import wave

# Audio capture format of ALSA's file plugin as Allegro feeds it.
AUDIO_RATE = 44100
AUDIO_FRAME_BYTES = 4  # unsigned 16-bit little-endian, two channels
AUDIO_SILENCE = 32768


def read_audio(path, start_frame=0, end_frame=None):
    """Mono samples (left and right averaged) of [start_frame, end_frame), centred on zero."""
    start_frame = max(start_frame, 0)
    with open(path, "rb") as f:
        f.seek(start_frame * AUDIO_FRAME_BYTES)
        data = f.read(-1 if end_frame is None else
                      max(end_frame - start_frame, 0) * AUDIO_FRAME_BYTES)
    data = data[:len(data) // AUDIO_FRAME_BYTES * AUDIO_FRAME_BYTES]
    samples = array.array("H")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    left, right = samples[0::2], samples[1::2]
    return [(l + r) / 2 - AUDIO_SILENCE for l, r in zip(left, right)]


class AlsaFileRecording:
    """What a Linux run (runs.Game with audio="capture") has played so far."""

    rate = AUDIO_RATE
    quiet = 16.0  # the mixer writes exact silence when nothing plays

    def __init__(self, game):
        self.game = game

    def frames(self):
        return self.game.audio_frames()

    def samples(self, start, end):
        return read_audio(self.game.folder.audio_file, start, end)


SERVER_RATE = 48000
SERVER_FRAME_BYTES = 4  # signed 16-bit little-endian, two channels


class SoundServer:
    """A private PulseAudio server with one null sink whose output is recorded.

    A game plays into it through PULSE_SERVER (env()); a silent stream runs
    from the start, or the recording would lose the moments when the game's
    stream connects. The recording grows at wall-clock speed.
    """

    rate = SERVER_RATE
    quiet = 30.0  # the server's resampling leaves a trace of noise

    def __init__(self, folder, rewinds=True):
        """rewinds=False keeps the recording in step with the wall clock: a
        stream that comes back from an underrun (a click played on its own)
        has the sink render part of its past again, and the recording keeps
        both renderings, so it runs ahead of the clock (0.08% with a click
        every 0.3 s)."""
        self.folder = folder
        self.rewinds = rewinds
        self.socket = os.path.join(folder, "pulse", "native")
        self.file = os.path.join(folder, "capture.raw")
        self.procs = []

    def _env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # the server must not start a D-Bus session for X
        home = os.path.join(self.folder, "pulse")
        env.update(HOME=home, XDG_RUNTIME_DIR=home, PULSE_RUNTIME_PATH=home,
                   PULSE_STATE_PATH=home, PULSE_SERVER="unix:" + self.socket)
        return env

    def _spawn(self, args, **kwargs):
        proc = subprocess.Popen(args, env=self._env(),
                                stdin=kwargs.pop("stdin", subprocess.DEVNULL),
                                stderr=kwargs.pop("stderr", subprocess.DEVNULL),
                                start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    def start(self, timeout=15):
        os.makedirs(os.path.dirname(self.socket), exist_ok=True)
        self._log = open(os.path.join(self.folder, "pulseaudio.log"), "wb")
        self._spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", "--log-target=stderr",
                     "-L", "module-null-sink sink_name=capture rate=%d channels=2%s"
                     % (SERVER_RATE, "" if self.rewinds else " norewinds=1"),
                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=%s" % self.socket],
                    stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while subprocess.run(["pactl", "info"], env=self._env(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=timeout).returncode != 0:
            if time.monotonic() > deadline or self.procs[0].poll() is not None:
                raise RuntimeError("the private PulseAudio server did not start; see %s"
                                   % self._log.name)
            time.sleep(0.1)
        self._zero = open("/dev/zero", "rb")
        self._spawn(["pacat", "--playback", "-d", "capture", "--format=s16le",
                     "--rate=%d" % SERVER_RATE, "--channels=2", "--raw"], stdin=self._zero)
        self._out = open(self.file, "wb")
        self._spawn(["parec", "-d", "capture.monitor", "--format=s16le", "--rate=%d" % SERVER_RATE,
                     "--channels=2", "--latency-msec=20", "--raw"], stdout=self._out)
        while self.frames() == 0:
            if time.monotonic() > deadline:
                raise RuntimeError("nothing recorded from the null sink")
            time.sleep(0.05)
        return self

    def env(self):
        """What a game needs to play into the sink."""
        return {"PULSE_SERVER": "unix:" + self.socket}

    def frames(self):
        try:
            return os.path.getsize(self.file) // SERVER_FRAME_BYTES
        except OSError:
            return 0

    def samples(self, start, end):
        """Mono samples (the two channels averaged) of frames [start, end)."""
        start = max(start, 0)
        with open(self.file, "rb") as f:
            f.seek(start * SERVER_FRAME_BYTES)
            data = f.read(max(end - start, 0) * SERVER_FRAME_BYTES)
        values = array.array("h")
        values.frombytes(data[:len(data) // SERVER_FRAME_BYTES * SERVER_FRAME_BYTES])
        if sys.byteorder != "little":
            values.byteswap()
        return [(left + right) / 2 for left, right in zip(values[0::2], values[1::2])]

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self.procs = []
        for name in ("_zero", "_out", "_log"):
            stream = getattr(self, name, None)
            if stream:
                stream.close()
                setattr(self, name, None)


def rms(samples, start=0, end=None):
    part = samples[max(start, 0):end]
    if not part:
        return 0.0
    return math.sqrt(sum(v * v for v in part) / len(part))


def rms_windows(samples, window_s=0.05, rate=AUDIO_RATE):
    """RMS of consecutive windows: (start_frame, rms) pairs."""
    n = max(1, int(rate * window_s))
    return [(i, rms(samples, i, i + n)) for i in range(0, len(samples), n)]


def sounds_in(samples, quiet, loud, window_s=0.02, gap_s=0.15, rate=AUDIO_RATE):
    """(first frame, end frame) of each sound in samples: a run of windows
    louder than quiet, with one louder than loud among them; quiet gaps
    shorter than gap_s do not end a sound."""
    step, gap = max(1, int(rate * window_s)), int(rate * gap_s)
    runs = []
    for at, level in rms_windows(samples, window_s, rate):
        if level < quiet:
            continue
        if runs and at - runs[-1][1] <= gap:
            runs[-1][1], runs[-1][2] = at + step, max(runs[-1][2], level)
        else:
            runs.append([at, at + step, level])
    return [(a, b) for a, b, peak in runs if peak > loud]


def wav_seconds(path):
    """Length of a WAV file."""
    with wave.open(path, "rb") as w:
        return w.getnframes() / w.getframerate()


class Listening:
    """The checks of a sound test, on a recording (AlsaFileRecording or
    SoundServer): each takes frames of the recording, at its own rate."""

    LOUD = 200.0   # RMS of a 20 ms window that is clearly sound (full scale is 32768)
    WINDOW = 0.02
    GAP = 0.15     # quiet this short inside a sound does not end it
    # How long after its event a sound may start in the recording: the game,
    # the mixer or a sound server may run a little late on a busy machine.
    LATE = 1.5
    # How long the notes playing when the music stops may take to fade.
    RELEASE = 1.0

    @staticmethod
    def frames_of(recording, seconds):
        return int(seconds * recording.rate)

    def wait_for_audio(self, game, recording, frame, timeout=10.0):
        """Waits until the recording holds frame (it grows in real time)."""
        deadline = time.monotonic() + timeout
        while recording.frames() < frame:
            if not game.running():
                self.fail("the game ended before %.2f s of audio; stderr:\n%s"
                          % (frame / recording.rate, game.stderr_text()[-2000:]))
            if time.monotonic() > deadline:
                self.fail("only %.2f s of audio after waiting %.0f s for %.2f s (is sound set "
                          "up?)" % (recording.frames() / recording.rate, timeout,
                                    frame / recording.rate))
            time.sleep(0.02)

    def loudest(self, recording, start, end):
        """The loudest window of the recording between two frames."""
        windows = rms_windows(recording.samples(start, end), self.WINDOW, rate=recording.rate)
        return max((level for _, level in windows), default=0.0)

    def assert_quiet(self, recording, start, end, what):
        level = self.loudest(recording, start, end)
        self.assertLess(level, recording.quiet, "%s: sound (RMS %.0f) between %.2f s and %.2f s"
                        % (what, level, start / recording.rate, end / recording.rate))

    def assert_sound(self, recording, start, end, what):
        level = self.loudest(recording, start, end)
        self.assertGreater(level, self.LOUD, "%s: no sound (loudest RMS %.0f) between %.2f s "
                           "and %.2f s" % (what, level, start / recording.rate,
                                           end / recording.rate))

    def assert_heard_once(self, recording, start, end, length, what, longer_by=None):
        """One sound between two frames, no longer than its file (and
        longer_by, GAP unless given); returns the frame where it starts."""
        found = [(start + a, start + b) for a, b in
                 sounds_in(recording.samples(start, end), recording.quiet, self.LOUD, self.WINDOW,
                           self.GAP, rate=recording.rate)]
        seconds = lambda f: f / recording.rate
        self.assertEqual(len(found), 1, "%s: %d sounds between %.2f s and %.2f s, at %s"
                         % (what, len(found), seconds(start), seconds(end),
                            ["%.2f-%.2f s" % (seconds(a), seconds(b)) for a, b in found]))
        a, b = found[0]
        extra = self.GAP if longer_by is None else longer_by
        self.assertLessEqual(b - a, self.frames_of(recording, length + extra),
                             "%s: %.2f s of sound from a %.2f s file"
                             % (what, seconds(b - a), length))
        return a
