"""What the Windows zip holds: the game, its generated assets exactly as the
Linux build made them, a README, the licences of everything in the exe (the
router libraries' and libsodium's whole, as their pinned source tarballs
carry them, and the DHT library's, as the tree carries it), and
nothing for Linux; and what kind of program bolvex.exe is, and that it asks
Windows for nothing it lacks."""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

from debian import copyright as debian_copyright

from harness import paths
import wine_harness as wh

LICENCES_TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                             "windows", "licences.py")
# What shows that a library is linked into the exe (text only it puts there),
# and what LICENSE.txt must then hold for it: where it lists that part, and
# words of its licence.
LINKED_LIBRARIES = [
    ("game", paths.asset("welcome.bmp").encode(), ["objects.a", "Copyright (c) 2026 the Bolvex developers"]),
    ("Allegro", b"Allegro 4.4.3", ["liballeg.a", "Allegro is gift-ware."]),
    # ENet leaves no text of its own: Windows' sockets, which it asks for (as
    # do the router libraries below, which leave text of their own).
    ("ENet", b"WS2_32.dll", ["libenet.a", "Copyright (c) 2002-2016 Lee Salzman"]),
    # The router libraries: miniupnpc's user agent, libnatpmp's error text.
    ("miniupnpc", b"MiniUPnPc/2.2.4",
     ["libminiupnpc.a", "miniupnpc 2.2.4", "Copyright (c) 2005-2022, Thomas BERNARD"]),
    ("libnatpmp", b"Unknown libnatpmp error",
     ["libnatpmp.a", "libnatpmp 20150609", "Copyright (c) 2007-2011, Thomas BERNARD"]),
    # The DHT library, with our patch that sets implied_port in its announce;
    # libsodium's Argon2id, which makes the DHT's keys from a code.
    ("dht", b"12:implied_porti1e9:info_hash20:",
     ["libbolvex_dht_library.a", "Copyright (c) 2009, 2010 by Juliusz Chroboczek",
      "Licence: MIT"]),
    ("libsodium", b"$argon2id$",
     ["libsodium.a", "libsodium 1.0.18", "libsodium_1.0.18-1+deb12u1.debian.tar.xz",
      "ISC License", "Frank Denis"]),
    ("libstdc++", b"basic_string::_M_create", ["libstdc++.a", "GCC RUNTIME LIBRARY EXCEPTION"]),
    ("libssp", b"*** stack smashing detected ***", ["libssp.a", "GCC RUNTIME LIBRARY EXCEPTION"]),
    ("mingw-w64 runtime", b"Mingw-w64 runtime failure",
     ["mingw-w64-crt/crt/pseudo-reloc.c", "crt2.o", "Licence public-domain:"]),
]


# The built libraries' licences, as their pinned source tarballs (in the
# folder the zip was built in) carry them, each with the file that pins it.
BUILT_LICENCES = [("miniupnpc's", "miniupnpc_2.2.4.orig.tar.gz", "miniupnpc-2.2.4/LICENSE",
                   "router-sources.sha256"),
                  ("libnatpmp's", "libnatpmp_20150609.orig.tar.gz",
                   "libnatpmp-20150609/LICENSE", "router-sources.sha256"),
                  ("libsodium's", "libsodium_1.0.18.orig.tar.gz", "libsodium-1.0.18/LICENSE",
                   "sodium-source.sha256")]


def pinned_licence(tarball, member, pin_file):
    """A licence file out of a pinned tarball, once the tarball is the pinned one."""
    path = os.path.join(paths.env_path("BOLVEX_WINDOWS_BUILD"), "source", tarball)
    with open(os.path.join(os.path.dirname(LICENCES_TOOL), pin_file)) as f:
        pins = {name: digest for digest, name in (line.split() for line in f if line.strip())}
    with open(path, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != pins[tarball]:
            raise AssertionError("%s is not the pinned tarball" % path)
    with tarfile.open(path) as archive:
        return archive.extractfile(member).read().decode("utf-8")


def words(text):
    """Text with its line breaks, indents and DEP-5's "." lines as single spaces."""
    return " ".join(w for w in text.split() if w != ".")

ASSETS = paths.asset_files()
# DLLs that every 64-bit Windows has: the exe may ask for nothing else.
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ole32.dll",
                "winmm.dll", "ddraw.dll", "dsound.dll", "dinput.dll", "comdlg32.dll",
                "advapi32.dll", "shell32.dll", "ws2_32.dll", "iphlpapi.dll"}


class Package(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(wh.package_zip())
        cls.addClassCleanup(cls.zip.close)

    def read(self, name):
        """A file of the package, by its path inside the package's one folder."""
        return self.zip.read(wh.package_folder() + "/" + name)

    def test_holds_the_game_its_assets_a_readme_and_the_licences_only(self):
        files = sorted(i.filename for i in self.zip.infolist() if not i.is_dir())
        # Everything in one folder named by the version, so that unpacking
        # leaves nothing else beside it.
        top = "bolvex-%s/" % os.environ["BOLVEX_VERSION"]
        self.assertEqual(files, sorted(top + name for name in
                                       ["bolvex.exe", "README.txt", "LICENSE.txt"] + ASSETS))
        # Named by the version CMake has.
        self.assertEqual(os.path.basename(wh.package_zip()),
                         "bolvex-%s-windows-x64.zip" % os.environ["BOLVEX_VERSION"])

    def test_assets_are_the_generated_ones(self):
        for name in ASSETS:
            with self.subTest(asset=name):
                with open(os.path.join(paths.assets_dir(), name), "rb") as f:
                    self.assertEqual(self.read(name), f.read())

    def test_readme_and_licences_have_windows_line_ends(self):
        for name, needed in (("README.txt", b"bolvex.exe"), ("LICENSE.txt", b"bolvex.exe")):
            with self.subTest(file=name):
                text = self.read(name)
                self.assertIn(needed, text)
                lines = text.split(b"\n")[:-1]
                self.assertTrue(lines and all(line.endswith(b"\r") for line in lines),
                                "%s has lines without a carriage return" % name)

    def test_licences_cover_every_library_in_the_exe(self):
        exe = self.read("bolvex.exe")
        licences = self.read("LICENSE.txt").decode("utf-8")
        for library, evidence, needed in LINKED_LIBRARIES:
            with self.subTest(library=library):
                self.assertIn(evidence, exe, "no sign of %s in bolvex.exe" % library)
                for phrase in needed:
                    self.assertIn(phrase, licences)

        # Each text is whole: compared with a copy from elsewhere.
        with open(os.path.join(paths.env_path("BOLVEX_SOURCE_DIR"), "LICENSE"),
                  encoding="utf-8") as f:
            project = f.read()
        with open("/usr/share/doc/liballegro4.4/copyright", encoding="utf-8") as f:
            allegro = next(p.license.text for p in
                           debian_copyright.Copyright(f, strict=False).all_license_paragraphs()
                           if p.license.synopsis == "Allegro-gift-ware")
        # ENet's MIT notice, as Debian's own ENet package gives it.
        with open("/usr/share/doc/libenet7/copyright", encoding="utf-8") as f:
            enet = next(p.license.text for p in
                        debian_copyright.Copyright(f, strict=False).all_license_paragraphs()
                        if "Permission is hereby granted" in p.license.text)
        with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
            gpl = f.read()
        # The DHT library's, as the tree carries it beside the library (the
        # dht_source test holds it to the pinned transmission source).
        with open(os.path.join(paths.env_path("BOLVEX_SOURCE_DIR"), "third_party", "dht",
                               "LICENCE"), encoding="utf-8") as f:
            dht = f.read()
        built = [(name, pinned_licence(tarball, member, pin))
                 for name, tarball, member, pin in BUILT_LICENCES]
        for name, text in [("the game's LICENSE", project), ("Allegro's", allegro),
                           ("ENet's", enet), ("the DHT library's", dht),
                           ("the GPL, version 3", gpl)] + built:
            with self.subTest(licence=name):
                self.assertIn(words(text), words(licences))

    def test_licence_tool_refuses_what_it_cannot_place(self):
        folder = tempfile.mkdtemp(prefix="bolvex-licences-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        stray = os.path.join(folder, "libstray.a")
        with open(stray, "wb") as f:
            f.write(b"!<arch>\n")
        link_map = os.path.join(folder, "bolvex.map")
        with open(link_map, "w") as f:
            f.write("Archive member included to satisfy reference by file (symbol)\n\n"
                    "%s(stray.o)\n                              main.o (stray)\n\n"
                    "Discarded input sections\n" % stray)
        result = subprocess.run(
            [sys.executable, LICENCES_TOOL, "--map", link_map, "--own-build", folder + "/game",
             "--project-licence", "/dev/null", "--allegro-prefix", folder + "/allegro",
             "--enet-prefix", folder + "/enet",
             "--out", os.path.join(folder, "LICENSE.txt")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
            timeout=60)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("no licence known", result.stdout)
        self.assertIn(stray, result.stdout)
        self.assertFalse(os.path.exists(os.path.join(folder, "LICENSE.txt")))

    def test_exe_is_a_gui_program_needing_only_windows_dlls(self):
        objdump = os.environ.get("BOLVEX_OBJDUMP", "x86_64-w64-mingw32-objdump")
        folder = tempfile.mkdtemp(prefix="bolvex-package-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        exe = os.path.join(folder, "bolvex.exe")
        with open(exe, "wb") as f:
            f.write(self.read("bolvex.exe"))
        headers = subprocess.run([objdump, "-p", exe], stdout=subprocess.PIPE, check=True,
                                 timeout=30).stdout.decode()
        self.assertRegex(headers, r"(?m)^Subsystem\s+00000002\s+\(Windows GUI\)")
        self.assertRegex(headers, r"(?m)^Magic\s+020b\s+\(PE32\+\)")
        # ASLR (with high-entropy addresses) and DEP; no link time in the header.
        flags = re.search(r"(?m)^DllCharacteristics\s+[0-9a-f]+\n((?:\t\t+\S+\n)*)", headers)
        self.assertIsNotNone(flags, headers)
        self.assertLessEqual({"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"},
                             set(flags.group(1).split()))
        exe_bytes = self.read("bolvex.exe")
        pe = struct.unpack_from("<I", exe_bytes, 0x3C)[0]
        self.assertEqual(exe_bytes[pe:pe + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<I", exe_bytes, pe + 8)[0], 0, "a link time stamp")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(dlls, "no imports read from bolvex.exe")
        self.assertLessEqual(dlls, WINDOWS_DLLS, "DLLs Windows does not ship: %s"
                             % sorted(dlls - WINDOWS_DLLS))

    def test_exe_carries_its_icon_version_and_dpi_manifest(self):
        folder = tempfile.mkdtemp(prefix="bolvex-package-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        exe = os.path.join(folder, "bolvex.exe")
        with open(exe, "wb") as f:
            f.write(self.read("bolvex.exe"))

        def resource(*selection):
            return subprocess.run(["wrestool", "-x", "--raw"] + list(selection) + [exe],
                                  stdout=subprocess.PIPE, check=True, timeout=30).stdout

        # Allegro's window class loads the icon named allegro_icon (resource
        # names are read without regard to case).
        listing = subprocess.run(["wrestool", "-l", exe], stdout=subprocess.PIPE, check=True,
                                 timeout=30).stdout.decode()
        self.assertRegex(listing, r"(?i)--type=14 --name='allegro_icon'")
        group = resource("--type=14")
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = sorted(group[6 + 14 * i] or 256 for i in range(count))
        self.assertEqual(sizes[0], 16)
        self.assertEqual(sizes[-1], 256)

        version = resource("--type=16").decode("utf-16-le", errors="replace")
        for text in ("ProductName", "Bolvex", "FileDescription", self.version()):
            self.assertIn(text, version)

        manifest = resource("--type=24").decode()
        self.assertRegex(manifest, r"<dpiAware[^>]*>\s*true\s*</dpiAware>")

    def version(self):
        """The version the zip's name carries."""
        return re.search(r"bolvex-(\d+\.\d+\.\d+)-windows", os.path.basename(
            wh.package_zip())).group(1)


if __name__ == "__main__":
    unittest.main()
