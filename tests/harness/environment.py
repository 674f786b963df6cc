"""Where the tests find what the build made: the build folder's
test_environment.txt, which tests/CMakeLists.txt writes (one NAME=VALUE a
line: the game, the test tools, the run folder, the meeting server, the
Windows zip and Wine when given). The harness reads it when it is imported,
so that a test runs by hand just as CTest runs it. A variable already set
wins; the build folder is BOLVEX_BUILD_DIR, else build/ of this tree."""

import os

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FILE_NAME = "test_environment.txt"


def build_dir():
    return os.path.abspath(os.environ.get("BOLVEX_BUILD_DIR") or
                           os.path.join(SOURCE_DIR, "build"))


def file_path(build=None):
    return os.path.join(build or build_dir(), FILE_NAME)


def read(path):
    values = {}
    with open(path) as f:
        for line in f:
            name, equals, value = line.rstrip("\n").partition("=")
            if equals and name.strip():
                values[name.strip()] = value
    return values


def load(build=None):
    """Sets each variable of the build's file that is not set yet; the
    file's path, or None where the build has none (not built yet)."""
    path = file_path(build)
    try:
        values = read(path)
    except FileNotFoundError:
        return None
    for name, value in values.items():
        os.environ.setdefault(name, value)
    return path
