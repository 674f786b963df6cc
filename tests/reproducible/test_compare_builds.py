"""tools/compare_builds.sh, which ./check's second build of the package and the
zip goes through (tools/reproducible.sh): the same bytes pass; a package or a
zip that differs in one file fails, and diffoscope names that file."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "compare_builds.sh")


def make_zip(path, files):
    with zipfile.ZipFile(path, "w") as z:
        for name, data in files.items():
            z.writestr(zipfile.ZipInfo(name, (2026, 12, 15, 0, 0, 0)), data)


def make_deb(path, files):
    root = tempfile.mkdtemp(prefix="deb-")
    try:
        os.mkdir(os.path.join(root, "DEBIAN"))
        with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
            f.write("Package: sample\nVersion: 1.0\nArchitecture: all\n"
                    "Maintainer: Someone <someone@example.org>\nDescription: sample\n")
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", root, path], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    finally:
        shutil.rmtree(root)


# kind, how to make one, the files, and the one that the second build changes.
CASES = [
    ("zip", make_zip, {"bolvex.exe": b"MZ one", "img/table.bmp": b"BM same"}, "bolvex.exe"),
    ("deb", make_deb, {"usr/share/games/sample/a.txt": b"one\n", "usr/share/doc/sample/b": b"x"},
     "usr/share/games/sample/a.txt"),
]


class CompareBuilds(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="bolvex-compare-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def compare(self, first, second):
        result = subprocess.run(["bash", SCRIPT, first, second], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
        return result.returncode, result.stdout

    def test_same_bytes_pass_with_both_checksums(self):
        for kind, make, files, _changed in CASES:
            with self.subTest(kind=kind):
                first = os.path.join(self.folder, "first." + kind)
                second = os.path.join(self.folder, "second." + kind)
                make(first, files)
                shutil.copy(first, second)
                code, output = self.compare(first, second)
                self.assertEqual(code, 0, output)
                with open(first, "rb") as f:
                    self.assertEqual(output.count(hashlib.sha256(f.read()).hexdigest()), 2,
                                     output)

    def test_a_changed_file_fails_and_is_named(self):
        for kind, make, files, changed in CASES:
            with self.subTest(kind=kind):
                first = os.path.join(self.folder, "first." + kind)
                second = os.path.join(self.folder, "second." + kind)
                make(first, files)
                make(second, dict(files, **{changed: files[changed] + b" changed"}))
                code, output = self.compare(first, second)
                self.assertEqual(code, 1, output)
                self.assertIn("DIFFERENT", output)
                self.assertRegex(output, r"[├│─ ]+ \.?/?%s\n" % changed.replace(".", r"\."))
                unchanged = [n for n in files if n != changed]
                for name in unchanged:
                    self.assertNotRegex(output, r"[├│─ ]+ \.?/?%s\n" % name.replace(".", r"\."))


if __name__ == "__main__":
    unittest.main()
