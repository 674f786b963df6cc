"""What the build made, as tests/CMakeLists.txt names it in the environment."""

import os


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("set %s (tests/CMakeLists.txt sets it for each test)" % name)
    return os.path.abspath(value)


def game_binary():
    return env_path("BOLVEX_GAME")


def assets_dir():
    return env_path("BOLVEX_RUN_DIR")
