"""Runs the Windows package of Bolvex under Wine on a private X server.

Every run unzips the real zip into a scratch folder of its own and gets its
own Wine prefix (hard links to a template prefix made once in the build tree;
the registry files are real copies) and its own HOME, so runs never share a
wineserver. Keys, screenshots and pictures come from the harness package
(tests/harness).

Environment: BOLVEX_WINDOWS_ZIP (the package), BOLVEX_RUN_DIR (the Linux
build's generated assets: the pictures the screen is compared with),
BOLVEX_WINE (Wine's 64-bit loader), BOLVEX_WINE_DIR (where the template
prefix and the runs' prefixes live).
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

# The harness package (tests/harness), on PYTHONPATH (tests/CMakeLists.txt sets it).
from harness import paths, runs, screens, xserver
from harness.processes import ends_with_the_harness
from harness.testcase import GameTestCase

# Without these the prefix would offer to install Mono and Gecko.
DLL_OVERRIDES = "mscoree,mshtml="
# With no window manager, Wine would wait for hidden windows at every exit;
# and a crash must end the process rather than wait in the debugger's dialog.
REGISTRY_EDITS = [
    ["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
    ["reg", "delete", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
     "/v", "Debugger", "/f"],
]
PREFIX_TIMEOUT = 180


def package_zip():
    return paths.env_path("BOLVEX_WINDOWS_ZIP")


def package_folder():
    """The one folder the package unpacks into: bolvex-VERSION."""
    return "bolvex-" + os.environ["BOLVEX_VERSION"]


def wine_loader():
    return paths.env_path("BOLVEX_WINE")


def wineserver():
    return os.path.join(os.path.dirname(wine_loader()), "wineserver")


def wine_dir():
    path = paths.env_path("BOLVEX_WINE_DIR")
    os.makedirs(path, exist_ok=True)
    return path


def wine_env(prefix, home, display, extra=None):
    env = dict(os.environ)
    env.pop("WINESERVER", None)
    env.update(WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES=DLL_OVERRIDES, WINELOADER=wine_loader(), HOME=home,
               XDG_RUNTIME_DIR=home, DISPLAY=display)
    # No sound server unless a test brings its own: nothing may start one.
    env["PULSE_SERVER"] = "unix:" + os.path.join(home, "no-sound-server")
    client_conf = os.path.join(home, "pulse-client.conf")
    if not os.path.exists(client_conf):
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
    env["PULSE_CLIENTCONFIG"] = client_conf
    env.update(extra or {})
    return env


def run_wine(args, env, timeout):
    result = subprocess.run([wine_loader()] + args, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    if result.returncode != 0:
        output = result.stdout.decode(errors="replace")[-2000:]
        raise RuntimeError("wine %s failed (%d): %s" % (" ".join(args), result.returncode, output))


def stop_prefix(env, timeout=30):
    """Ends every Wine process of this prefix, and its wineserver."""
    subprocess.run([wineserver(), "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout)


# ---------------------------------------------------------------- prefixes

def template_prefix():
    """The prefix every run copies, made once (wineboot takes ~15 s).

    A lock keeps tests that start together from making it twice.
    """
    root = wine_dir()
    template = os.path.join(root, "template")
    with open(os.path.join(root, "template.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(template, "ready")):
            return template
        shutil.rmtree(template, ignore_errors=True)
        making = tempfile.mkdtemp(prefix="template-", dir=root)
        prefix = os.path.join(making, "prefix")
        home = os.path.join(making, "home")
        os.mkdir(home)
        server = xserver.XServer()
        env = wine_env(prefix, home, server.start())
        try:
            started = time.monotonic()
            run_wine(["wineboot", "--init"], env, PREFIX_TIMEOUT)
            for edit in REGISTRY_EDITS:
                run_wine(edit, env, 60)
            subprocess.run([wineserver(), "-w"], env=env, timeout=60)
            print("Wine template prefix made in %.1f s" % (time.monotonic() - started),
                  file=sys.stderr)
        finally:
            stop_prefix(env)
            server.stop()
        os.rename(prefix, template)
        shutil.rmtree(making, ignore_errors=True)
        open(os.path.join(template, "ready"), "w").close()
        return template


def _link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:  # another file system: a real copy
        shutil.copy2(source, target)


def private_prefix(into):
    """A prefix of its own: links to the template's files, copies of the registry
    (the only files Wine writes while the game runs)."""
    template = template_prefix()
    prefix = os.path.join(into, "prefix")
    shutil.copytree(template, prefix, symlinks=True, copy_function=_link_or_copy)
    for name in os.listdir(prefix):
        if name.endswith(".reg"):
            path = os.path.join(prefix, name)
            os.unlink(path)
            shutil.copy2(os.path.join(template, name), path)
    return prefix


# ---------------------------------------------------------------- runs

class WineRun:
    """A scratch folder with the unzipped package, a prefix and a HOME.

    leave_out: paths inside the package to delete after unzipping;
    allegro_cfg: text of an allegro.cfg to put beside the exe (the package has none);
    managed: Wine lets a window manager manage the game's windows, as on a
    desktop (the template prefix says not to, for runs with none);
    exe: another bolvex.exe to put in place of the package's.
    """

    def __init__(self, leave_out=(), allegro_cfg=None, managed=False, exe=None):
        self.root = tempfile.mkdtemp(prefix="run-", dir=wine_dir())
        self.path = os.path.join(self.root, package_folder())
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        with zipfile.ZipFile(package_zip()) as package:
            package.extractall(self.root)
        for item in leave_out:
            target = os.path.join(self.path, item)
            if os.path.isdir(target):
                shutil.rmtree(target)
            else:
                os.unlink(target)
        if exe is not None:
            shutil.copy2(exe, os.path.join(self.path, "bolvex.exe"))
        if allegro_cfg is not None:
            with open(os.path.join(self.path, "allegro.cfg"), "w") as f:
                f.write(allegro_cfg)
        self.prefix = private_prefix(self.root)
        if managed:
            user_reg = os.path.join(self.prefix, "user.reg")
            with open(user_reg) as f:
                text = f.read()
            if '"Managed"="N"' not in text:
                raise RuntimeError("no Managed setting in %s" % user_reg)
            with open(user_reg, "w") as f:
                f.write(text.replace('"Managed"="N"', '"Managed"="Y"'))

    def windows_path(self):
        """The scratch folder as the game sees it (Wine's Z: drive is /)."""
        return "Z:" + os.path.realpath(self.path).replace("/", "\\")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class WineGame:
    """bolvex.exe started by Wine in a WineRun; ends itself after hard_timeout.

    The same surface as the window harness's Game for the helpers that take one;
    like it, a host asks no router for a port unless open_port.
    launcher: a command that runs Wine (ip netns exec NAME, for one).
    """

    def __init__(self, run, display, hard_timeout=60, env=None, args=(), started_in=None,
                 launcher=(), open_port=False, lan=False):
        self.folder = run
        # The folder it is started from (a shortcut's "Start in", a command
        # prompt's); by default its own.
        self.started_in = started_in
        self.display = display
        self.hard_timeout = hard_timeout
        # Nor looks for games on its networks, or answers, unless lan: its
        # broadcasts would leave the machine (--no-lan).
        self.args = ((list() if open_port else ["--no-open-port"]) +
                     (list() if lan else ["--no-lan"]) + list(args))
        # Nor the DHT's public nodes: only a game given the test's own swarm
        # (--dht-bootstrap, in the simulated internet) runs the DHT.
        if "--dht-bootstrap" not in self.args:
            self.args = ["--no-dht"] + self.args
        self.launcher = list(launcher)
        self.env = wine_env(run.prefix, run.home, display, env)
        self.proc = None
        self.started = None
        self._err_path = os.path.join(run.root, "stderr.txt")
        self._out_path = os.path.join(run.root, "stdout.txt")
        self._err = None
        self._out = None

    def start(self):
        self._err = open(self._err_path, "wb")
        self._out = open(self._out_path, "wb")
        self.started = time.monotonic()
        exe = "bolvex.exe" if self.started_in is None else os.path.join(self.folder.path,
                                                                          "bolvex.exe")
        self.proc = subprocess.Popen(self.launcher + [wine_loader(), exe] + self.args,
                                     cwd=self.started_in or self.folder.path,
                                     env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=self._out, stderr=self._err,
                                     start_new_session=True, preexec_fn=ends_with_the_harness)
        return self

    def running(self):
        if self.proc is None or self.proc.poll() is not None:
            return False
        if time.monotonic() - self.started > self.hard_timeout:
            self.stop()
            return False
        return True

    def stderr_text(self):
        with open(self._err_path, "rb") as f:
            text = f.read().decode(errors="replace")
        # Wine's audio drivers describe the missing sound card at length.
        return "\n".join(line for line in text.splitlines() if not line.startswith("ALSA lib"))

    def stdout_text(self):
        with open(self._out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout):
        """The exit code, or a failure naming what the game printed."""
        try:
            return self.proc.wait(timeout=min(timeout, max(self.hard_timeout -
                                                           (time.monotonic() - self.started), 0.1)))
        except subprocess.TimeoutExpired:
            raise runs.GameTimeout("the game did not end within %.0f s; stderr:\n%s"
                                   % (timeout, self.stderr_text()[-2000:]))

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=10)
        if self.proc is not None:
            stop_prefix(self.env)
        for name in ("_err", "_out"):
            stream = getattr(self, name)
            if stream:
                stream.close()
                setattr(self, name, None)


# ---------------------------------------------------------------- test base

class WineTestCase(GameTestCase):
    """One private X server per test class; a fresh scratch folder and prefix
    for every game started."""

    # Wine starts its own services before the game.
    start_timeout = 30.0

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                raise RuntimeError("%s is needed by the Wine tests" % tool)
        for path in (package_zip(), wine_loader(), wineserver()):
            if not os.path.exists(path):
                raise RuntimeError("%s is missing" % path)
        paths.assets_dir()
        template_prefix()
        cls.xserver = xserver.XServer(size=cls.screen_size, autorepeat=cls.autorepeat)
        cls.display = cls.xserver.start()
        cls.work = tempfile.mkdtemp(prefix="bolvex-wine-")

    def setUp(self):
        super().setUp()
        self.runs = []
        self.addCleanup(self._remove_runs)

    def _remove_runs(self):
        for game in self.games:
            game.stop()
        if not os.environ.get("BOLVEX_KEEP_RUNS"):
            for run in self.runs:
                run.remove()

    def start_wine_game(self, hard_timeout=60, env=None, args=(), started_in=None, launcher=(),
                        open_port=False, lan=False, **run_options):
        run = WineRun(**run_options)
        self.runs.append(run)
        game = WineGame(run, self.display, hard_timeout=hard_timeout, env=env, args=args,
                        started_in=started_in, launcher=launcher, open_port=open_port, lan=lan)
        self.games.append(game)
        return game.start()

    def tap(self, key, held=0.03):
        # On Windows Allegro repeats a key held for 250 ms: press and release in
        # one xdotool call, so that a busy machine cannot stretch the press.
        self.xdotool("keydown", key, "sleep", "%.3f" % held, "keyup", key)


    def message_box(self, owned=True):
        """The game's message box once it shows, else None. owned: a box
        of the game's window (a box shown before the window has no owner).

        The game's own window bears the same title, so the title cannot tell
        them apart: the box is Wine's dialog window, transient for the game's
        window, and it shows once it is mapped and drawn. A key pressed
        before that meets the game while it lets its keyboard go, which under
        Wine can hang it.
        """
        for window in xserver.top_level_windows(self.display):
            # A box with no owner is the program's only window, and a plain one.
            is_box = not owned or ("_NET_WM_WINDOW_TYPE_DIALOG" in window.types
                                   and window.transient_for)
            if is_box and window.wm_class == ("bolvex.exe", "bolvex.exe"):
                x0, y0, x1, y1 = window.box
                shot = self.shot()
                inside = (max(x0, 0), max(y0, 0), min(x1, shot.width), min(y1, shot.height))
                area = (inside[2] - inside[0]) * (inside[3] - inside[1])
                if area > 0 and shot.count(screens.BLACK, *inside) < area // 2:
                    return window
        return None

    def wait_for_message_box(self, game, timeout=30, owned=True):
        """The game's message box, once it shows; fails if none comes."""
        deadline = time.monotonic() + timeout
        box = None
        while not box and game.running() and time.monotonic() < deadline:
            box = self.message_box(owned)
            if not box:
                time.sleep(0.1)
        self.assertTrue(box, "no message box came up; exit code %s, stderr:\n%s"
                        % (game.proc.poll(), game.stderr_text()))
        return box

    def answer_message_box(self, box):
        """Presses Return once at the box, as a player at its keyboard: the box
        first gets the keyboard focus a window manager would give it (with
        none, keys would go to whatever is under the pointer), then Return is
        pressed and released through XTEST."""
        if not xserver.give_focus(self.display, box.id):
            self.fail_on_screen("the message box %r did not take the keyboard focus (it is "
                                "on %#x)" % (box, xserver.focused_window(self.display)))
        self.key_down("Return")
        self.key_up("Return")
