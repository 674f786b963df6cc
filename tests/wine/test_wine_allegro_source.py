"""tools/windows/build_allegro.sh refuses to build Allegro from a source it
cannot fetch or whose checksum differs from the package's .dsc, and says so.

apt-get is replaced by a stand-in on PATH that answers "source" with what the
case asks for; nothing is downloaded and the build tree is not touched.
"""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "windows",
                      "build_allegro.sh")
TARBALL = "allegro4.4_4.4.3.1.orig.tar.gz"

STAND_IN = """#!/bin/bash
case " $* " in
  *" indextargets "*) exec /usr/bin/apt-get "$@" ;;
  *" update "*) exit 0 ;;
  *" source "*) cp "$STAND_IN_FILES"/* . 2>/dev/null; echo "E: stand-in" >&2; exit 100 ;;
esac
exit 1
"""


class AllegroSource(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="bolvex-allegro-source-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.files = os.path.join(self.folder, "served")
        os.mkdir(self.files)
        bin_dir = os.path.join(self.folder, "bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "apt-get"), "w") as f:
            f.write(STAND_IN)
        os.chmod(os.path.join(bin_dir, "apt-get"), 0o755)
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                        STAND_IN_FILES=self.files)

    def serve(self, tarball, listed_sha256):
        with open(os.path.join(self.files, TARBALL), "wb") as f:
            f.write(tarball)
        with open(os.path.join(self.files, "allegro4.4_4.4.3.1-3.dsc"), "w") as f:
            f.write("Source: allegro4.4\nChecksums-Sha256:\n %s %d %s\n"
                    % (listed_sha256, len(tarball), TARBALL))

    def build(self):
        out = os.path.join(self.folder, "out")
        result = subprocess.run(["bash", SCRIPT, out], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        self.assertFalse(os.path.exists(os.path.join(out, "allegro")), "a library was built")
        return result.returncode, result.stderr.decode(errors="replace")

    def test_refuses_a_source_it_cannot_fetch(self):
        code, err = self.build()
        self.assertEqual(code, 1, err)
        self.assertIn("could not be fetched", err)

    def test_refuses_a_tarball_whose_checksum_differs(self):
        tarball = b"not the Allegro source"
        self.serve(tarball, hashlib.sha256(b"the Allegro source").hexdigest())
        code, err = self.build()
        self.assertEqual(code, 1, err)
        self.assertIn("SHA-256", err)
        self.assertIn(hashlib.sha256(tarball).hexdigest(), err)

    def test_accepts_the_listed_checksum_as_far_as_unpacking(self):
        # A tarball that matches its .dsc passes the check; being no real
        # Allegro source, it then fails at unpacking, not at the checksum.
        tarball = b"matching but not a tar file"
        self.serve(tarball, hashlib.sha256(tarball).hexdigest())
        code, err = self.build()
        self.assertNotEqual(code, 0)
        self.assertNotIn("SHA-256", err)
        self.assertNotIn("could not be fetched", err)


if __name__ == "__main__":
    unittest.main()
