"""Starting a tool on a display, and stopping a process the harness started."""

import ctypes
import os
import signal
import subprocess

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def ends_with_the_harness():
    """Popen's preexec_fn for a game or an X server: the kernel sends it
    SIGTERM when the harness's process dies, however it dies (a timeout's
    kill included, where no cleanup of the harness's own runs), so that
    nothing a test started outlives it."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_process(proc, group=False, grace=3.0):
    """Ends a process the harness started (and, with group, the children it spawned)."""
    if proc is None or proc.poll() is not None:
        return
    sig_target = (lambda s: os.killpg(proc.pid, s)) if group else proc.send_signal
    try:
        sig_target(signal.SIGTERM)
        proc.wait(timeout=grace)
    except (subprocess.TimeoutExpired, ProcessLookupError):
        try:
            sig_target(signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=grace)


def run_tool(args, display, timeout=10, check=True):
    """Runs a tool (xdotool, say) on the given display and waits for it."""
    env = dict(os.environ, DISPLAY=display)
    result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed: %s"
                           % (" ".join(args), result.stderr.decode(errors="replace")))
    return result
