"""The close button of a game's window, pressed as a window manager
presses it, for the tests of what the game does then."""

from Xlib import X, error
from Xlib import display as xlib_display
from Xlib.protocol import event


class WindowManager:
    """What a window manager does to close a window: look it up, and send it
    a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW."""

    def __init__(self, display):
        self.d = xlib_display.Display(display)
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.delete = self.d.intern_atom("WM_DELETE_WINDOW")

    def close(self):
        self.d.close()

    def windows_named(self, name):
        """Windows under the root whose WM_NAME is name; a window that goes
        away during the walk is skipped."""
        found = []
        todo = [self.d.screen().root]
        while todo:
            window = todo.pop()
            try:
                todo.extend(window.query_tree().children)
                if window.get_wm_name() == name:
                    found.append(window)
            except error.XError:
                pass
        return found

    def accepts_delete(self, window):
        try:
            return self.delete in (window.get_wm_protocols() or ())
        except error.XError:
            return False

    def send_delete(self, window):
        message = event.ClientMessage(window=window, client_type=self.protocols,
                                      data=(32, [self.delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.d.sync()
