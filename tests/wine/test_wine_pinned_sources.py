"""tools/windows/build_allegro.sh, build_enet.sh, build_miniupnpc.sh,
build_natpmp.sh and build_sodium.sh build only from their pinned sources: each
refuses a source it cannot fetch or whose SHA-256 is not the pinned one, and
says so (libsodium's Debian part too); a tarball it already holds that matches
the pin needs no fetch. ENet's script unpacks only ENet's folder of the love source,
builds the Windows files (win32.c, not unix.c) with the game's toolchain, takes
ENet's notice from the licence file, and a second run builds nothing.

Each script runs from a copy beside a pin file of the test's own (the real
pins name the real tarballs, which these cases cannot fake); apt-get is
replaced by a stand-in on PATH that answers "source" with what the case
serves. Nothing is downloaded and the build tree is not touched.
"""

import hashlib
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "windows")
TOOLCHAIN = "toolchain-x86_64-w64-mingw32.cmake"
COMPILER = "x86_64-w64-mingw32-gcc"

# Each script: its pin file, the tarball it pins, and the folder it builds into.
SCRIPTS = {
    "Allegro": dict(script="build_allegro.sh", pin="allegro-source.sha256",
                    tarball="allegro4.4_4.4.3.1.orig.tar.gz", built="allegro"),
    "ENet": dict(script="build_enet.sh", pin="enet-source.sha256",
                 tarball="love_11.4.orig.tar.gz", built="enet"),
    "miniupnpc": dict(script="build_miniupnpc.sh", pin="router-sources.sha256",
                      tarball="miniupnpc_2.2.4.orig.tar.gz", built="miniupnpc"),
    "libnatpmp": dict(script="build_natpmp.sh", pin="router-sources.sha256",
                      tarball="libnatpmp_20150609.orig.tar.gz", built="natpmp"),
    # With Debian's part (its patches), which one apt-get source brings beside
    # the original and which is pinned too.
    "libsodium": dict(script="build_sodium.sh", pin="sodium-source.sha256",
                      tarball="libsodium_1.0.18.orig.tar.gz", built="sodium",
                      part="libsodium_1.0.18-1+deb12u1.debian.tar.xz"),
}
# What every script fetches its source with.
FETCHER = "pinned_source.sh"

STAND_IN = """#!/bin/bash
case " $* " in
  *" indextargets "*) exec /usr/bin/apt-get "$@" ;;
  *" update "*) exit 0 ;;
  *" source "*) echo "fetched" >> "$STAND_IN_LOG"; cp "$STAND_IN_FILES"/* . 2>/dev/null
                echo "E: stand-in" >&2; exit 100 ;;
esac
exit 1
"""
# The cross compiler, counting its runs.
COUNTING_COMPILER = """#!/bin/bash
echo "$*" >> "$COMPILER_LOG"
exec /usr/bin/%s "$@"
""" % COMPILER

PINNED = b"the pinned source (not a tar file)"
OTHER = b"another source"
# Debian's part of a source, where a script pins one: served and kept beside
# the original, as apt-get source brings it.
PINNED_PART = b"Debian's pinned part (not a tar file)"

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
# These pass the checks and, being no real source, fail at unpacking.
ACCEPTED = {
    "the pinned tarball fetched": dict(served=PINNED, kept=None, fetched=True),
    "the pinned tarball kept, not fetched again": dict(served=None, kept=PINNED, fetched=False),
}

# A small love tarball: ENet's folder (unix.c would not even compile), a part
# of LOVE's own that must stay packed, and the licence file in LOVE's layout
# (DOS line ends, a list of libraries, then each licence's text once).
ENET_FOLDER = "love-11.4/src/libraries/enet/libenet/"
ENET_FILES = ["callbacks", "compress", "host", "list", "packet", "peer", "protocol", "win32"]
LICENCE = ("Licensing information\r\n=====================\r\n\r\n"
           " - LOVE\r\n\tLicense: zlib\r\n\tCopyright (c) 2006-2022 LOVE Development Team\r\n\r\n"
           " - ENet\r\n\tWebsite: http://enet.bespin.org/index.html\r\n\tLicense: MIT/Expat\r\n"
           "\tCopyright (c) 2002-2016 Lee Salzman\r\n\r\n"
           " - lua-enet\r\n\tLicense: MIT/Expat\r\n\tCopyright (C) 2011 by Leaf Corcoran\r\n\r\n"
           "zlib\r\n\tThis software is provided 'as-is'.\r\n\r\n"
           "MIT/Expat\r\n\tPermission is hereby granted, free of charge.\r\n\r\n"
           "\tTHE SOFTWARE IS PROVIDED \"AS IS\".\r\n\r\n"
           "3-Clause BSD\r\n\tAll rights reserved.\r\n")
NOTICE = ("Copyright (c) 2002-2016 Lee Salzman\n\n"
          "Permission is hereby granted, free of charge.\n\n"
          "THE SOFTWARE IS PROVIDED \"AS IS\".\n")


def love_tarball(licence=LICENCE):
    files = {ENET_FOLDER + name + ".c": "int enet_%s_part(void) { return 0; }\n" % name
             for name in ENET_FILES}
    files[ENET_FOLDER + "unix.c"] = "#error unix.c is not for Windows\n"
    files[ENET_FOLDER + "include/enet/enet.h"] = "/* ENet */\n"
    files["love-11.4/src/modules/audio/Audio.cpp"] = "#error not ENet\n"
    files["love-11.4/license.txt"] = licence
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as tar:
        for name, text in sorted(files.items()):
            body = text.encode()
            info = tarfile.TarInfo(name)
            info.size = len(body)
            tar.addfile(info, io.BytesIO(body))
    return data.getvalue()


class PinnedSources(unittest.TestCase):

    def set_up(self, library, pinned=PINNED, pinned_part=PINNED_PART):
        """A folder with a copy of the library's script and a pin of pinned
        (and of pinned_part for Debian's part, where it has one)."""
        self.library = SCRIPTS[library]
        self.folder = tempfile.mkdtemp(prefix="bolvex-pinned-source-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.tools = os.path.join(self.folder, "tools")
        os.mkdir(self.tools)
        for name in (self.library["script"], FETCHER, TOOLCHAIN):
            shutil.copy(os.path.join(TOOLS, name), self.tools)
        with open(os.path.join(self.tools, self.library["pin"]), "w") as f:
            f.write("%s  %s\n" % (hashlib.sha256(pinned).hexdigest(), self.library["tarball"]))
            if "part" in self.library:
                f.write("%s  %s\n" % (hashlib.sha256(pinned_part).hexdigest(),
                                       self.library["part"]))
        self.files = os.path.join(self.folder, "served")
        os.mkdir(self.files)
        bin_dir = os.path.join(self.folder, "bin")
        os.mkdir(bin_dir)
        for name, text in (("apt-get", STAND_IN), (COMPILER, COUNTING_COMPILER)):
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        self.log = os.path.join(self.folder, "apt.log")
        self.compiler_log = os.path.join(self.folder, "compiler.log")
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                        STAND_IN_FILES=self.files, STAND_IN_LOG=self.log,
                        COMPILER_LOG=self.compiler_log)
        self.out = os.path.join(self.folder, "out")

    def build(self, served=None, kept=None, part=PINNED_PART):
        """Runs the script with served handed out by apt's stand-in and kept
        already in its source folder; Debian's part (where the library has
        one) comes with either."""
        for folder, data in ((self.files, served), (os.path.join(self.out, "source"), kept)):
            if data is None:
                continue
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, self.library["tarball"]), "wb") as f:
                f.write(data)
            if "part" in self.library:
                with open(os.path.join(folder, self.library["part"]), "wb") as f:
                    f.write(part)
        result = subprocess.run(["bash", os.path.join(self.tools, self.library["script"]),
                                 self.out], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        return result.returncode, result.stderr.decode(errors="replace"), \
            os.path.exists(self.log)

    def compiler_runs(self):
        try:
            with open(self.compiler_log) as f:
                return len(f.readlines())
        except FileNotFoundError:
            return 0

    def built(self, *parts):
        return os.path.join(self.out, self.library["built"], *parts)

    def test_refuses_what_is_not_the_pinned_source(self):
        for library in SCRIPTS:
            for name, case in CASES.items():
                with self.subTest(library=library, case=name):
                    self.set_up(library)
                    code, err, fetched = self.build(case["served"], case["kept"])
                    self.assertEqual(code, 1, err)
                    self.assertFalse(os.path.exists(self.built()), "a library was built")
                    self.assertEqual(fetched, case["fetched"])
                    for words in case["says"]:
                        self.assertIn(words, err)

    def test_accepts_the_pinned_source_as_far_as_unpacking(self):
        for library in SCRIPTS:
            for name, case in ACCEPTED.items():
                with self.subTest(library=library, case=name):
                    self.set_up(library)
                    code, err, fetched = self.build(case["served"], case["kept"])
                    self.assertNotEqual(code, 0)
                    self.assertFalse(os.path.exists(self.built()), "a library was built")
                    self.assertEqual(fetched, case["fetched"])
                    self.assertNotIn("SHA-256", err)
                    self.assertNotIn("could not be fetched", err)
                    self.assertIn("tar", err, "it should fail at unpacking")

    def test_libsodium_refuses_a_debian_part_that_is_not_the_pinned_one(self):
        self.set_up("libsodium")
        code, err, fetched = self.build(served=PINNED, part=OTHER)
        self.assertEqual(code, 1, err)
        self.assertTrue(fetched)
        self.assertIn(self.library["part"] + " is missing or its SHA-256 is not the pinned", err)
        self.assertFalse(os.path.exists(self.built()), "a library was built")

    def test_enet_is_built_from_its_own_folder_once(self):
        tarball = love_tarball()
        self.set_up("ENet", pinned=tarball)
        code, err, fetched = self.build(served=tarball)
        self.assertEqual(code, 0, err)
        self.assertTrue(fetched)
        # Only ENet's folder was unpacked, and its Windows files built.
        self.assertEqual(sorted(os.listdir(os.path.join(self.out, "enet-src"))), sorted(
            [name + ".c" for name in ENET_FILES] + ["unix.c", "include", "license.txt",
                                                    "CMakeLists.txt"]))
        members = subprocess.run(["x86_64-w64-mingw32-ar", "t", self.built("lib", "libenet.a")],
                                 stdout=subprocess.PIPE, check=True, universal_newlines=True,
                                 timeout=30).stdout.split()
        self.assertEqual(sorted(m.split(".")[0] for m in members), sorted(ENET_FILES))
        self.assertTrue(os.path.isfile(self.built("include", "enet", "enet.h")))
        with open(self.built("license.txt")) as f:
            self.assertEqual(f.read(), NOTICE)
        with open(self.built("lib", "pkgconfig", "libenet.pc")) as f:
            self.assertIn("-lenet -lws2_32 -lwinmm", f.read())
        self.assertGreater(self.compiler_runs(), 0, "the compiler was never seen")

        # Again: nothing fetched, nothing compiled, the library left as it was.
        library = os.stat(self.built("lib", "libenet.a"))
        os.unlink(self.log)
        runs = self.compiler_runs()
        code, err, fetched = self.build()
        self.assertEqual((code, err), (0, ""))
        self.assertFalse(fetched)
        self.assertEqual(self.compiler_runs(), runs)
        again = os.stat(self.built("lib", "libenet.a"))
        self.assertEqual((again.st_ino, again.st_mtime_ns), (library.st_ino, library.st_mtime_ns))

    def test_enet_without_its_notice_is_not_built(self):
        tarball = love_tarball(licence=LICENCE.replace(" - ENet\r\n", " - Other\r\n"))
        self.set_up("ENet", pinned=tarball)
        code, err, _ = self.build(served=tarball)
        self.assertEqual(code, 1, err)
        self.assertIn("MIT notice were not found", err)
        self.assertFalse(os.path.exists(self.built()), "a library was built")


if __name__ == "__main__":
    unittest.main()
