"""Gamepads for the game without a pad at hand: each is a FIFO the test
writes the kernel's joystick events into (struct js_event, linux/joystick.h),
which bolvex_fake_pads (tests/tools/fake_pads.cpp, loaded into the game with
LD_PRELOAD) shows Allegro's own joystick driver as /dev/input/jsN. Pulling
a pad out ends its FIFO and takes its node away, as unplugging a real one
does."""

import fcntl
import os
import struct
import tempfile
import time

from harness import paths

# struct js_event: u32 time in ms, s16 value, u8 type, u8 number.
EVENT = struct.Struct("<IhBB")
JS_EVENT_BUTTON = 0x01
JS_EVENT_AXIS = 0x02
JS_EVENT_INIT = 0x80
FULL = 32767

# An Xbox-style pad as Linux's joystick driver numbers it: eight axes, the
# triggers resting at one end, and eleven buttons.
LX, LY, LT, RX, RY, RT, HX, HY = range(8)
AXES = 8
A, B, X, Y, LB, RB, BACK, START, GUIDE, LEFT_THUMB, RIGHT_THUMB = range(11)
BUTTONS = 11
RESTING = {LT: -FULL, RT: -FULL}


def _now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


class PadFolder:
    """The folder of one game's pads. Give environment() to the game; plug(n)
    makes pad n (0 is the first) appear, whether the game runs yet or not."""

    def __init__(self, root):
        self.path = tempfile.mkdtemp(prefix="pads-", dir=root)
        self.pads = {}

    def environment(self):
        preload = os.environ.get("LD_PRELOAD")
        library = paths.env_path("BOLVEX_FAKE_PADS")
        return {"LD_PRELOAD": library + (":" + preload if preload else ""),
                "BOLVEX_FAKE_PADS_DIR": self.path,
                "BOLVEX_FAKE_PAD_AXES": str(AXES),
                "BOLVEX_FAKE_PAD_BUTTONS": str(BUTTONS)}

    def plug(self, number):
        if number in self.pads and self.pads[number].plugged:
            raise ValueError("pad %d is plugged in already" % number)
        self.pads[number] = FakePad(os.path.join(self.path, "js%d" % number))
        return self.pads[number]

    def unplug_all(self):
        for pad in self.pads.values():
            pad.unplug()


class FakePad:
    """One pad: its sticks and buttons as the test moves them. The state is
    kept here too; every change goes to the FIFO as one event."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        # Read and write: open at once, reader or not, and the events wait in
        # the FIFO while the game has it closed (its joystick driver started
        # again). Never blocks: a full FIFO is a game that stopped reading.
        self.fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self.axes = [RESTING.get(a, 0) for a in range(AXES)]
        self.buttons = [0] * BUTTONS
        # What the kernel sends first: the whole state, as start events.
        self._send([(JS_EVENT_BUTTON | JS_EVENT_INIT, b, v) for b, v in enumerate(self.buttons)]
                   + [(JS_EVENT_AXIS | JS_EVENT_INIT, a, v) for a, v in enumerate(self.axes)])

    @property
    def plugged(self):
        return self.fd is not None

    def _send(self, events):
        if not self.plugged:
            raise RuntimeError("%s is unplugged" % self.path)
        data = b"".join(EVENT.pack(_now_ms(), value, kind, number)
                        for kind, number, value in events)
        # The fake library reads what waits here when the game opens the pad;
        # the lock keeps it from reading half of what is being written.
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        try:
            written = os.write(self.fd, data)
        finally:
            fcntl.flock(self.fd, fcntl.LOCK_UN)
        if written != len(data):
            raise RuntimeError("%s took %d of %d bytes" % (self.path, written, len(data)))

    def move(self, axis, travel):
        """Moves an axis to travel (-1.0 to 1.0) of its way; up is negative."""
        value = max(-FULL, min(FULL, int(round(travel * FULL))))
        self.axes[axis] = value
        self._send([(JS_EVENT_AXIS, axis, value)])

    def centre(self, *axes):
        for axis in axes or (LX, LY, RX, RY, HX, HY):
            self.move(axis, RESTING.get(axis, 0) / FULL)

    def press(self, button):
        self.buttons[button] = 1
        self._send([(JS_EVENT_BUTTON, button, 1)])

    def release(self, button):
        self.buttons[button] = 0
        self._send([(JS_EVENT_BUTTON, button, 0)])

    def tap(self, button, held=0.1):
        self.press(button)
        time.sleep(held)
        self.release(button)

    def flick(self, axis, travel, held=0.1):
        """A stick or the D-pad pushed and let go, as a player steps through a menu."""
        self.move(axis, travel)
        time.sleep(held)
        self.move(axis, 0)

    def unplug(self):
        """Pulled out, whatever is held: its node goes and its FIFO ends."""
        if not self.plugged:
            return
        os.unlink(self.path)
        os.close(self.fd)
        self.fd = None
