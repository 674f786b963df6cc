"""A private Xvfb for each test class, the one Xlib connection kept to each
display, screenshots of the whole screen, and the windows on it and which
one holds the keyboard focus."""

import atexit
import os
import subprocess
import tempfile
import time

from PIL import Image
from Xlib import X, Xatom
from Xlib import display as xlib_display
from Xlib import error as xlib_error

from harness.pixels import Shot
from harness.processes import ends_with_the_harness, stop_process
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


def screenshot(display, box=None):
    """The root window as a Shot: all of it, or the box (x0, y0, x1, y1) of
    it (a whole 3840x2160 screen is 33 MB)."""
    screen = connection(display).screen()
    if screen.root_depth != 24:
        raise RuntimeError("the X screen has depth %d, not 24" % screen.root_depth)
    x0, y0, x1, y1 = box or (0, 0, screen.width_in_pixels, screen.height_in_pixels)
    raw = screen.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
    # Xvfb's 24-bit visual keeps each pixel in 32 bits, blue in the lowest byte.
    image = Image.frombytes("RGB", (x1 - x0, y1 - y0), raw.data, "raw", "BGRX")
    return Shot(image)


def screen_size(display):
    screen = connection(display).screen()
    return screen.width_in_pixels, screen.height_in_pixels


# No window manager runs on these servers. The keyboard focus starts as
# PointerRoot: keys go to the window under the pointer, which nothing moves
# from the middle of the screen. A program may give one of its windows the
# focus itself (Wine does, for the window it activates); a key meant for one
# window should go to it only once it holds the focus, which a test can give
# it as a window manager would.

class TopLevel:
    """A viewable window just under the root: its id, name, class, window
    types (_NET_WM_WINDOW_TYPE atom names), the window it is transient for
    (an id, or None) and its box (x0, y0, x1, y1) on the root."""

    def __init__(self, wid, name, wm_class, types, transient_for, box):
        self.id = wid
        self.name = name
        self.wm_class = wm_class
        self.types = types
        self.transient_for = transient_for
        self.box = box

    def __repr__(self):
        return "<window %#x %r %s at %s%s>" % (
            self.id, self.name, "/".join(t.replace("_NET_WM_WINDOW_TYPE_", "").lower()
                                         for t in self.types) or "-", self.box,
            ", transient for %#x" % self.transient_for if self.transient_for else "")


def _client_of(conn, window, depth=3):
    """The program's own window in what is just under the root: the window
    itself, or, under a window manager, the one inside its frame that holds
    WM_STATE; None for a frame with no program's window in it."""
    wm_state = conn.intern_atom("WM_STATE")
    if window.get_full_property(wm_state, X.AnyPropertyType) is not None \
            or window.get_wm_name() or window.get_wm_class():
        return window
    if depth == 0:
        return None
    for child in window.query_tree().children:
        found = _client_of(conn, child, depth - 1)
        if found is not None:
            return found
    return None


def top_level_windows(display):
    """The viewable windows just under the root (or, under a window manager,
    the programs' windows in its frames), bottom to top, as TopLevel, their
    boxes on the root. A window that goes away while they are read is left out."""
    conn = connection(display)
    root = conn.screen().root
    type_atom = conn.intern_atom("_NET_WM_WINDOW_TYPE")
    found = []
    for window in root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            client = _client_of(conn, window) or window
            geometry = client.get_geometry()
            at = root.translate_coords(client, 0, 0)
            types = client.get_full_property(type_atom, Xatom.ATOM)
            transient = client.get_wm_transient_for()
            found.append(TopLevel(
                client.id, client.get_wm_name(), client.get_wm_class(),
                [conn.get_atom_name(a) for a in (types.value if types else [])],
                transient.id if transient else None,
                (at.x, at.y, at.x + geometry.width, at.y + geometry.height)))
        except xlib_error.XError:
            continue
    return found


def child_boxes(display, wid):
    """The boxes on the root (x0, y0, x1, y1) of a window's viewable children."""
    conn = connection(display)
    root = conn.screen().root
    boxes = []
    try:
        for child in conn.create_resource_object("window", wid).query_tree().children:
            if child.get_attributes().map_state != X.IsViewable:
                continue
            geometry = child.get_geometry()
            at = root.translate_coords(child, 0, 0)
            boxes.append((at.x, at.y, at.x + geometry.width, at.y + geometry.height))
    except xlib_error.XError:
        pass
    return boxes


def window_properties(display, wid):
    """A window's properties by name: CARDINAL ones as lists of numbers,
    strings as text."""
    conn = connection(display)
    window = conn.create_resource_object("window", wid)
    found = {}
    for atom in window.list_properties() or []:
        prop = window.get_full_property(atom, X.AnyPropertyType)
        if prop is None:
            continue
        value = prop.value
        if isinstance(value, (bytes, str)):
            value = value.decode(errors="replace") if isinstance(value, bytes) else value
            value = value.rstrip("\0")
        else:
            value = list(value)
        found[conn.get_atom_name(atom)] = value
    return found


def focused_window(display):
    """The id of the window holding the keyboard focus, X.PointerRoot while
    keys follow the pointer, X.NONE when they go nowhere."""
    focus = connection(display).get_input_focus().focus
    return focus if isinstance(focus, int) else focus.id


def give_focus(display, wid):
    """Gives the window the keyboard focus, as a window manager would; whether
    it holds it afterwards."""
    conn = connection(display)
    failed = xlib_error.CatchError()
    conn.set_input_focus(conn.create_resource_object("window", wid), X.RevertToParent,
                         X.CurrentTime, onerror=failed)
    conn.sync()
    return not failed.get_error() and focused_window(display) == wid


class OtherClient:
    """Another program's window on the display, to take the keyboard focus."""

    def __init__(self, display):
        self.conn = connection(display)
        screen = self.conn.screen()
        self.window = screen.root.create_window(
            1700, 10, 150, 100, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=screen.white_pixel)
        self.window.set_wm_name("another program")
        self.window.map()
        self.conn.sync()

    def take_focus(self, display):
        deadline = time.monotonic() + 5
        while not give_focus(display, self.window.id):
            if time.monotonic() > deadline:
                raise AssertionError("the other window did not take the focus")
            time.sleep(0.05)

    def close(self):
        self.window.destroy()
        self.conn.sync()


class XServer:
    """A private Xvfb on the first free display number from 50 up, of the
    game's own size unless size (width, height) says otherwise. The keys do
    not repeat when held, unless autorepeat: then at the server's default pace."""

    def __init__(self, first=50, last=200, size=(SCREEN_W, SCREEN_H), autorepeat=False):
        self.first = first
        self.last = last
        self.size = size
        self.autorepeat = autorepeat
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
            repeat = [] if self.autorepeat else ["-ardelay", "60000"]
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % self.size,
                 "-nolisten", "tcp"] + repeat,
                stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=ends_with_the_harness)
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


class WindowManager:
    """Openbox on a display, as a desktop's window manager: it frames and
    places windows and gives them the focus. Its settings are its defaults,
    none of the user's (a private HOME)."""

    def __init__(self, display):
        self.display = display
        self.proc = None
        self._home = None

    def start(self, timeout=10):
        self._home = tempfile.mkdtemp(prefix="wm-home-")
        env = dict(os.environ, DISPLAY=self.display, HOME=self._home,
                   XDG_CONFIG_HOME=os.path.join(self._home, ".config"))
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        conn = connection(self.display)
        check = conn.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + timeout
        # Up once it names itself on the root window, as EWMH asks.
        while conn.screen().root.get_full_property(check, Xatom.WINDOW) is None:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("openbox did not start on %s" % self.display)
            time.sleep(0.05)
        atexit.register(self.stop)
        return self

    def stop(self):
        stop_process(self.proc, group=True)
        self.proc = None
        if self._home:
            subprocess.run(["rm", "-rf", self._home])
            self._home = None
