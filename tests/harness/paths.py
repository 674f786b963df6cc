"""What the build made, as tests/CMakeLists.txt names it in the environment."""

import os


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("set %s (tests/CMakeLists.txt sets it for each test)" % name)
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
