"""What the Windows zip holds: the game, its generated assets exactly as the
Linux build made them, a README, and nothing for Linux; and what kind of
program bolvex.exe is."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from harness import paths
import wine_harness as wh

ASSETS = ["img/welcome.bmp", "img/table.bmp", "img/ball.bmp", "img/paddle.bmp",
          "snd/launchball.wav", "snd/missball.wav", "snd/hitwall.wav", "snd/hitpaddle.wav",
          "snd/hammeronce.wav", "msc/mhending.mid"]
# DLLs that every 64-bit Windows has: the exe may ask for nothing else.
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ole32.dll",
                "winmm.dll", "ddraw.dll", "dsound.dll", "dinput.dll", "comdlg32.dll",
                "advapi32.dll", "shell32.dll"}


class Package(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(wh.package_zip())
        cls.addClassCleanup(cls.zip.close)

    def test_holds_the_game_its_assets_and_a_readme_only(self):
        files = sorted(i.filename for i in self.zip.infolist() if not i.is_dir())
        self.assertEqual(files, sorted(["bolvex.exe", "README.txt"] + ASSETS))

    def test_assets_are_the_generated_ones(self):
        for name in ASSETS:
            with self.subTest(asset=name):
                with open(os.path.join(paths.assets_dir(), name), "rb") as f:
                    self.assertEqual(self.zip.read(name), f.read())

    def test_readme_has_windows_line_ends_and_names_the_exe(self):
        text = self.zip.read("README.txt")
        self.assertIn(b"bolvex.exe", text)
        lines = text.split(b"\n")[:-1]
        self.assertTrue(lines and all(line.endswith(b"\r") for line in lines),
                        "README.txt has lines without a carriage return")

    def test_exe_is_a_gui_program_needing_only_windows_dlls(self):
        objdump = os.environ.get("BOLVEX_OBJDUMP", "x86_64-w64-mingw32-objdump")
        folder = tempfile.mkdtemp(prefix="bolvex-package-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        exe = os.path.join(folder, "bolvex.exe")
        with open(exe, "wb") as f:
            f.write(self.zip.read("bolvex.exe"))
        headers = subprocess.run([objdump, "-p", exe], stdout=subprocess.PIPE, check=True,
                                 timeout=30).stdout.decode()
        self.assertRegex(headers, r"(?m)^Subsystem\s+00000002\s+\(Windows GUI\)")
        self.assertRegex(headers, r"(?m)^Magic\s+020b\s+\(PE32\+\)")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(dlls, "no imports read from bolvex.exe")
        self.assertLessEqual(dlls, WINDOWS_DLLS, "DLLs Windows does not ship: %s"
                             % sorted(dlls - WINDOWS_DLLS))


if __name__ == "__main__":
    unittest.main()
