"""tools/windows/build_allegro.sh builds only from the pinned Allegro source:
it refuses a source it cannot fetch or whose SHA-256 is not the pinned one,
and says so; a tarball it already holds that matches the pin needs no fetch.

The script runs from a copy beside a pin file of the test's own (the real pin
names the real tarball, which these cases cannot fake); apt-get is replaced by
a stand-in on PATH that answers "source" with what the case serves. Nothing is
downloaded and the build tree is not touched.
"""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "windows")
SCRIPT = "build_allegro.sh"
TOOLCHAIN = "toolchain-x86_64-w64-mingw32.cmake"
PIN = "allegro-source.sha256"
TARBALL = "allegro4.4_4.4.3.1.orig.tar.gz"

STAND_IN = """#!/bin/bash
case " $* " in
  *" indextargets "*) exec /usr/bin/apt-get "$@" ;;
  *" update "*) exit 0 ;;
  *" source "*) echo "fetched" >> "$STAND_IN_LOG"; cp "$STAND_IN_FILES"/* . 2>/dev/null
                echo "E: stand-in" >&2; exit 100 ;;
esac
exit 1
"""

PINNED = b"the pinned source (not a tar file)"
OTHER = b"another source"

# served: the tarball apt's stand-in hands out (None: nothing); kept: one
# already in OUTDIR/source; then whether apt was asked, and what stderr says.
CASES = {
    "nothing to fetch": dict(served=None, kept=None, fetched=True,
                             says=["could not be fetched"]),
    "a tarball that is not the pinned one": dict(
        served=OTHER, kept=None, fetched=True,
        says=["SHA-256", hashlib.sha256(OTHER).hexdigest(), hashlib.sha256(PINNED).hexdigest()]),
    "a kept tarball that is not the pinned one, nothing to fetch": dict(
        served=None, kept=OTHER, fetched=True, says=["could not be fetched"]),
}
# These pass the checks and, being no real Allegro source, fail at unpacking.
ACCEPTED = {
    "the pinned tarball fetched": dict(served=PINNED, kept=None, fetched=True),
    "the pinned tarball kept, not fetched again": dict(served=None, kept=PINNED, fetched=False),
}


class AllegroSource(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="bolvex-allegro-source-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.tools = os.path.join(self.folder, "tools")
        os.mkdir(self.tools)
        for name in (SCRIPT, TOOLCHAIN):
            shutil.copy(os.path.join(TOOLS, name), self.tools)
        with open(os.path.join(self.tools, PIN), "w") as f:
            f.write("%s  %s\n" % (hashlib.sha256(PINNED).hexdigest(), TARBALL))
        self.files = os.path.join(self.folder, "served")
        os.mkdir(self.files)
        bin_dir = os.path.join(self.folder, "bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "apt-get"), "w") as f:
            f.write(STAND_IN)
        os.chmod(os.path.join(bin_dir, "apt-get"), 0o755)
        self.log = os.path.join(self.folder, "apt.log")
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                        STAND_IN_FILES=self.files, STAND_IN_LOG=self.log)
        self.out = os.path.join(self.folder, "out")

    def build(self, served, kept):
        if served is not None:
            with open(os.path.join(self.files, TARBALL), "wb") as f:
                f.write(served)
        if kept is not None:
            os.makedirs(os.path.join(self.out, "source"))
            with open(os.path.join(self.out, "source", TARBALL), "wb") as f:
                f.write(kept)
        result = subprocess.run(["bash", os.path.join(self.tools, SCRIPT), self.out],
                                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=120)
        self.assertFalse(os.path.exists(os.path.join(self.out, "allegro")), "a library was built")
        return result.returncode, result.stderr.decode(errors="replace"), \
            os.path.exists(self.log)

    def test_refuses_what_is_not_the_pinned_source(self):
        for name, case in CASES.items():
            with self.subTest(case=name):
                self.setUp()
                code, err, fetched = self.build(case["served"], case["kept"])
                self.assertEqual(code, 1, err)
                self.assertEqual(fetched, case["fetched"])
                for words in case["says"]:
                    self.assertIn(words, err)

    def test_accepts_the_pinned_source_as_far_as_unpacking(self):
        for name, case in ACCEPTED.items():
            with self.subTest(case=name):
                self.setUp()
                code, err, fetched = self.build(case["served"], case["kept"])
                self.assertNotEqual(code, 0)
                self.assertEqual(fetched, case["fetched"])
                self.assertNotIn("SHA-256", err)
                self.assertNotIn("could not be fetched", err)
                self.assertIn("tar", err, "it should fail at unpacking")


if __name__ == "__main__":
    unittest.main()
