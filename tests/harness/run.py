"""Runs a test file's tests as CTest runs them, also by hand:

    python3 tests/harness/run.py tests/window/test_session.py [NAME...]

NAME is Class.method, Class or method (all of the file's tests without one).
The tests' folder (for the harness) and the file's own folder go on the path,
the build's environment is read (harness/environment.py: build/ of this tree
unless BOLVEX_BUILD_DIR names another), and the tests run in the file's
folder, verbosely."""

import inspect
import os
import sys
import unittest

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def dotted(module, name):
    """Class.method or Class as given; a bare method named by its class."""
    if "." in name or isinstance(getattr(module, name, None), type):
        return name
    owners = [cls.__name__ for _, cls in inspect.getmembers(module, inspect.isclass)
              if issubclass(cls, unittest.TestCase) and cls.__module__ == module.__name__
              and name in vars(cls)]
    if len(owners) != 1:
        sys.exit("%s: %s is a test method of %s" % (module.__file__, name, owners or "no class"))
    return "%s.%s" % (owners[0], name)


def main(argv):
    if len(argv) < 2 or not argv[1].endswith(".py"):
        sys.exit(__doc__)
    folder, file_name = os.path.split(os.path.abspath(argv[1]))
    # In place of this script's own folder, whose modules are the harness's.
    sys.path[0:1] = [folder, TESTS]
    import harness  # noqa: F401  (reads the build's environment)
    os.chdir(folder)
    module = __import__(os.path.splitext(file_name)[0])
    names = [dotted(module, name) for name in argv[2:]]
    unittest.main(module=module, argv=[argv[0], "-v"] + names)


if __name__ == "__main__":
    main(sys.argv)
