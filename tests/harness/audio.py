"""What the game played, captured by ALSA's file plugin, and its loudness."""

import array
import math
import sys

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
