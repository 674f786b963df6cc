"""The test methods of test files, read with Python's own parser (nothing is
imported, so it runs before anything is installed): every class of the file
with test methods, its own and those of classes of the same file it is built
on, any number of classes to a file. Prints CLASS.METHOD a line, in the
order they are written; tests/CMakeLists.txt makes each a CTest test.

    python3 tests/harness/find_tests.py FILE"""

import ast
import sys


def test_methods(node, classes, seen=()):
    """The test methods of a class node, those of its bases in the file first."""
    names = []
    for base in node.bases:
        if isinstance(base, ast.Name) and base.id in classes and base.id not in seen:
            names += test_methods(classes[base.id], classes, seen + (node.name,))
    for item in node.body:
        if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
            found = [item.name]
        elif isinstance(item, ast.Assign):
            found = [t.id for t in item.targets if isinstance(t, ast.Name)]
        else:
            continue
        names += [name for name in found if name.startswith("test_") and name not in names]
    return names


def tests_of(path):
    with open(path) as f:
        tree = ast.parse(f.read(), path)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    found, owner = [], {}
    for node in classes.values():
        for method in test_methods(node, classes):
            if method in owner:
                # The CTest name holds no class: two of the same name would clash.
                raise SystemExit("%s: %s and %s both have %s: name one apart"
                                 % (path, owner[method], node.name, method))
            owner[method] = node.name
            found.append("%s.%s" % (node.name, method))
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for line in tests_of(sys.argv[1]):
        print(line)
