"""What the build made, as the build's test_environment.txt names it
(harness/environment.py), or the environment."""

import os

from harness import environment


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s is not set, nor named in %s: build first, or set "
                           "BOLVEX_BUILD_DIR to the build folder" % (name, environment.file_path()))
    return os.path.abspath(value)


def game_binary():
    return env_path("BOLVEX_GAME")


def asset_generator():
    """bolvex_assets, which makes the pictures, sounds and music."""
    return env_path("BOLVEX_ASSETGEN")


def assets_dir():
    return env_path("BOLVEX_RUN_DIR")


def asset_files():
    """The game's asset files ("img/welcome.bmp", ...), from the build's one
    list of them (asset_files.txt, read from src/present/asset_files.h)."""
    with open(env_path("BOLVEX_ASSET_LIST")) as f:
        return [line.strip() for line in f if line.strip()]


def asset(name):
    """The listed asset file of that name: asset("welcome.bmp") is "img/welcome.bmp"."""
    found = [path for path in asset_files() if os.path.basename(path) == name]
    if len(found) != 1:
        raise RuntimeError("%s is not one of the game's asset files %s" % (name, asset_files()))
    return found[0]


def sound_files():
    """The file names of the sound effects."""
    return tuple(os.path.basename(p) for p in asset_files() if p.endswith(".wav"))


# Where a build folder keeps what the harness runs, by the variable naming it.
BUILD_FILES = {
    "BOLVEX_GAME": ("run", "bolvex"),
    "BOLVEX_RUN_DIR": ("run",),
    "BOLVEX_ASSET_LIST": ("asset_files.txt",),
    "BOLVEX_PLAIN_PICTURE": ("tests", "bolvex_plain_picture"),
    "BOLVEX_PUT_PROBE": ("tests", "libbolvex_put_probe.so"),
    "BOLVEX_FOCUS_PROBE": ("tests", "libbolvex_focus_probe.so"),
    "BOLVEX_SOUND_WATCH_LIB": ("tests", "libbolvex_sound_watch.so"),
}


def use_build(build, needed=("BOLVEX_GAME", "BOLVEX_PLAIN_PICTURE", "BOLVEX_PUT_PROBE")):
    """Points the harness at a build folder's game, run folder and probes, as
    the benchmarks run them; ends the program naming the first needed file
    that is missing."""
    import sys
    for name, parts in BUILD_FILES.items():
        os.environ[name] = os.path.join(build, *parts)
    for name in needed:
        if not os.path.exists(os.environ[name]):
            sys.exit("%s is missing; build first (./play or ./check)" % os.environ[name])
