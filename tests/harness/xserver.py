"""A private Xvfb for each test class, the one Xlib connection kept to each
display, and screenshots of the whole screen."""

import atexit
import os
import subprocess
import tempfile
import time

from PIL import Image
from Xlib import X
from Xlib import display as xlib_display

from harness.pixels import Shot
from harness.processes import stop_process
from harness.screens import SCREEN_H, SCREEN_W

_connections = {}


def connection(display):
    """One Xlib connection per display, kept open: opening one per screenshot
    costs far more than the screenshot itself."""
    if display not in _connections:
        _connections[display] = xlib_display.Display(display)
    return _connections[display]


def close_connection(display):
    kept = _connections.pop(display, None)
    if kept is not None:
        kept.close()


def screenshot(display):
    """The whole root window as a Shot."""
    screen = connection(display).screen()
    if screen.root_depth != 24:
        raise RuntimeError("the X screen has depth %d, not 24" % screen.root_depth)
    raw = screen.root.get_image(0, 0, screen.width_in_pixels, screen.height_in_pixels,
                                X.ZPixmap, 0xFFFFFFFF)
    # Xvfb's 24-bit visual keeps each pixel in 32 bits, blue in the lowest byte.
    image = Image.frombytes("RGB", (screen.width_in_pixels, screen.height_in_pixels),
                            raw.data, "raw", "BGRX")
    return Shot(image)



class XServer:
    """A private Xvfb on the first free display number from 50 up."""

    def __init__(self, first=50, last=200):
        self.first = first
        self.last = last
        self.proc = None
        self.display = None
        self._log = None

    def start(self):
        # Start where a test running beside this one is unlikely to be looking.
        numbers = list(range(self.first, self.last))
        offset = os.getpid() % len(numbers)
        for number in numbers[offset:] + numbers[:offset]:
            if os.path.exists("/tmp/.X%d-lock" % number) or \
                    os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            self._log = tempfile.TemporaryFile()
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                 "-nolisten", "tcp", "-ardelay", "60000"],
                stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and proc.poll() is None \
                    and not self._owns(number, proc):
                time.sleep(0.05)
            if proc.poll() is None and self._owns(number, proc):
                self.proc = proc
                self.display = ":%d" % number
                atexit.register(self.stop)
                return self.display
            stop_process(proc)  # lost a race for this number, or too slow: next one
            self._log.close()
            self._log = None
        raise RuntimeError("no free X display between :%d and :%d" % (self.first, self.last))

    @staticmethod
    def _owns(number, proc):
        """Whether the server on :number is ours: its lock names our process."""
        if not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return False
        try:
            with open("/tmp/.X%d-lock" % number) as f:
                return int(f.read().strip() or 0) == proc.pid
        except (OSError, ValueError):
            return False

    def stop(self):
        if self.display:
            close_connection(self.display)
        stop_process(self.proc)
        self.proc = None
        if self._log:
            self._log.close()
            self._log = None
