"""The Debian package and the installed game.

The package is made with cpack from the build tree and unpacked with dpkg-deb
into a private root, which is not the prefix it was made for: the launcher
finds its folders from where it is, so the unpacked game runs as the
installed one would, without touching the machine's own /usr.

Environment (set by tests/CMakeLists.txt): BOLVEX_BUILD_DIR, BOLVEX_SOURCE_DIR,
BOLVEX_RUN_DIR, BOLVEX_ICON_DIR, BOLVEX_GAME, BOLVEX_VERSION, BOLVEX_APP_ID and
BOLVEX_INSTALL_PREFIX (the prefix the build was configured with).
"""

import configparser
import datetime
import gzip
import os
import re
import subprocess
import tempfile
import types
import unittest
import xml.etree.ElementTree as ElementTree

from debian import changelog as debian_changelog
from debian import copyright as debian_copyright
from PIL import Image

# The harness package (tests/harness), on PYTHONPATH (tests/CMakeLists.txt sets it).
from harness import navigate, paths, pictures, processes, runs, screens
from harness.testcase import GameTestCase

# Debian's layout for a game, under the package's prefix /usr.
COMMAND = "usr/games/bolvex"
EXECUTABLE = "usr/lib/games/bolvex/bolvex"
SETTINGS_LINK = "usr/lib/games/bolvex/allegro.cfg"
DATA = "usr/share/games/bolvex"
PATCH_SET = DATA + "/pats/default.cfg"
ICONS = "usr/share/icons/hicolor"
MAN_PAGE = "usr/share/man/man6/bolvex.6.gz"
COPYRIGHT = "usr/share/doc/bolvex/copyright"
CHANGELOG = "usr/share/doc/bolvex/changelog.gz"
DOCS = (MAN_PAGE, COPYRIGHT, CHANGELOG)
FREEPATS = "/usr/share/midi/freepats/"
FREEPATS_COPYRIGHT = "/usr/share/doc/freepats/copyright"
# What hardening-check must find in the executable: each feature present. Stack
# clash protection shows only in functions with large or variable frames, and
# the game may have none: "unknown" then says no probe was needed.
HARDENING = {"Position Independent Executable": "yes", "Stack protected": "yes",
             "Fortify Source functions": "yes", "Read-only relocations": "yes",
             "Immediate binding": "yes", "Stack clash protection": "yes|unknown",
             "Control flow integrity": "yes"}


def assert_lintian_clean(test, deb):
    """lintian finds no error or warning in the package, and (among its
    infos, where it names them) no hardening feature missing."""
    result = run(["lintian", "--display-info", "--fail-on", "error,warning", deb])
    test.assertEqual(result.returncode, 0, result.stdout)
    hardening = [line for line in result.stdout.splitlines() if ": hardening-" in line]
    test.assertEqual(hardening, [], result.stdout)


def assert_hardened(test, binary):
    """hardening-check finds every feature of HARDENING in the binary."""
    result = run(["hardening-check", binary])
    found = dict(re.findall(r"^ ([^:\n]+): (\S+?),?(?: |$)", result.stdout, re.M))
    test.assertEqual(set(found), set(HARDENING), result.stdout)
    for feature, allowed in sorted(HARDENING.items()):
        with test.subTest(feature=feature):
            test.assertRegex(found[feature], "^(%s)$" % allowed, result.stdout)


def desktop_entry():
    return "usr/share/applications/%s.desktop" % env_text("BOLVEX_APP_ID")


def metainfo():
    return "usr/share/metainfo/%s.metainfo.xml" % env_text("BOLVEX_APP_ID")


def words(text):
    """Text with its line breaks, indents and DEP-5's "." lines as single spaces."""
    return " ".join(w for w in text.split() if w != ".")


def env_dir(name):
    return os.path.realpath(paths.env_path(name))


def env_text(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("set %s (see tests/package/test_package.py)" % name)
    return value


def run(args, **options):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=300, **options)


def files_under(root):
    """Paths of the files and links under root, relative to it."""
    found = set()
    for folder, _dirs, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def read_settings(path):
    """Allegro's settings file as {section: {key: value}}."""
    parser = configparser.ConfigParser(comment_prefixes=("#",))
    with open(path) as f:
        parser.read_file(f)
    return {s: dict(parser[s]) for s in parser.sections()}


def read_installed(path):
    """A file's bytes, unpacked if it is gzip-compressed."""
    with open(path, "rb") as f:
        data = f.read()
    return gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data


def build_tree_mentions(root):
    """(file, build path) for every file under root that names the build or source tree."""
    needles = [env_dir(n).encode() for n in ("BOLVEX_BUILD_DIR", "BOLVEX_SOURCE_DIR")]
    found = []
    for relative in sorted(files_under(root)):
        path = os.path.join(root, relative)
        data = os.readlink(path).encode() if os.path.islink(path) else read_installed(path)
        found += [(relative, n.decode()) for n in needles if n in data]
    return found


class Package(GameTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.make_and_unpack()
        except BaseException:
            cls.tearDownClass()  # not called when setUpClass fails
            raise

    @classmethod
    def make_and_unpack(cls):
        cls.build_dir = env_dir("BOLVEX_BUILD_DIR")
        # ./check makes the package before the tests (tools/setup.sh); on its
        # own this test makes one of its own.
        out = os.path.join(cls.build_dir, "package")
        if not os.path.isdir(out):
            out = os.path.join(cls.work, "package")
            made = run(["cpack", "--config", os.path.join(cls.build_dir, "CPackConfig.cmake"),
                        "-B", out])
            if made.returncode != 0:
                raise RuntimeError("cpack failed (exit code %d):\n%s"
                                   % (made.returncode, made.stdout[-3000:]))
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        if len(debs) != 1:
            raise RuntimeError("%s holds %s, not one package" % (out, debs))
        cls.deb_name = debs[0]
        cls.deb = os.path.join(out, cls.deb_name)
        cls.root = os.path.join(cls.work, "root")
        unpacked = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if unpacked.returncode != 0:
            raise RuntimeError("dpkg-deb -x failed:\n" + unpacked.stdout)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def in_root(self, relative):
        return os.path.join(self.root, relative)

    # -- what the package is

    def test_name_version_and_dependencies(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        version = env_text("BOLVEX_VERSION")
        self.assertEqual(self.field("Package"), "bolvex")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(self.field("Section"), "games")
        self.assertEqual(self.deb_name, "bolvex_%s_%s.deb" % (version, arch))

        depends = {re.split(r"[ (:]", d.strip())[0] for d in self.field("Depends").split(",")}
        # The packages that hold the libraries the game is linked with:
        # Allegro, those of network play (ENet, miniupnpc, libnatpmp) and ALSA
        # (its messages kept off stderr).
        linked = run(["ldd", env_text("BOLVEX_GAME")]).stdout
        for name in ("liballeg", "libenet", "libminiupnpc", "libnatpmp", "libasound"):
            library = re.search(r"(\S*%s\S*) => (\S+)" % name, linked)
            self.assertIsNotNone(library, "%s: %s" % (name, linked))
            owner = run(["dpkg", "-S", os.path.realpath(library.group(2))]).stdout
            self.assertIn(owner.split(":")[0], depends, name)
        self.assertIn("freepats", depends, "the music's patch set comes from freepats")
        self.assertEqual([d for d in depends if d.endswith("-dev")], [], depends)

    def test_holds_every_asset_and_nothing_from_the_build(self):
        listing = run(["dpkg-deb", "-c", self.deb])
        self.assertEqual(listing.returncode, 0, listing.stdout)
        # "mode owner size date time ./path[ -> target]"; folders end in "/".
        listed = set()
        for line in listing.stdout.splitlines():
            path = line.split(None, 5)[5].split(" -> ")[0]
            self.assertTrue(path.startswith("./usr/"), line)
            if not path.endswith("/"):
                listed.add(path[2:])

        run_dir = env_dir("BOLVEX_RUN_DIR")
        icon_dir = env_dir("BOLVEX_ICON_DIR")
        assets = set(paths.asset_files())
        icons = files_under(icon_dir)
        self.assertTrue(assets and icons)
        expected = {os.path.join(DATA, a) for a in assets} | \
            {os.path.join(ICONS, i) for i in icons} | \
            {COMMAND, EXECUTABLE, SETTINGS_LINK, desktop_entry(), metainfo(),
             os.path.join(DATA, "allegro.cfg"), PATCH_SET} | set(DOCS)
        self.assertEqual(sorted(listed - expected), [], "files that should not be in the package")
        self.assertEqual(sorted(expected - listed), [], "files missing from the package")

        for built, packed in [(os.path.join(run_dir, a), os.path.join(DATA, a)) for a in assets] + \
                [(os.path.join(icon_dir, i), os.path.join(ICONS, i)) for i in icons]:
            with open(built, "rb") as a, open(self.in_root(packed), "rb") as b:
                self.assertTrue(a.read() == b.read(), "%s differs from the build's" % packed)
        self.assertEqual(build_tree_mentions(self.root), [])

    def test_settings_name_the_installed_patch_set(self):
        settings = read_settings(self.in_root(os.path.join(DATA, "allegro.cfg")))
        sound = settings.get("sound", {})
        installed_patches = "/" + os.path.join(DATA, "pats", "default.cfg")
        self.assertEqual(sound.get("patches"), installed_patches)
        self.assertEqual(sound.get("midi_card"), "DIGI")
        self.assertNotIn("digi_card", sound, "the player's own sound device must stay selectable")
        # Allegro reads the settings from beside its executable.
        self.assertEqual(os.path.realpath(self.in_root(SETTINGS_LINK)),
                         os.path.realpath(self.in_root(os.path.join(DATA, "allegro.cfg"))))

        # The patch set names freepats' own files, which the package depends on,
        # for the same programs as the build's (whose files are linked in).
        # Its heading comments (Allegro skips them) are the same in both.
        with open(self.in_root(installed_patches.lstrip("/"))) as f:
            installed = [line.split() for line in f]
        with open(os.path.join(env_dir("BOLVEX_RUN_DIR"), "pats", "default.cfg")) as f:
            built = [line.split() for line in f]
        self.assertEqual([w for w in installed if w[:1] == ["#"]],
                         [w for w in built if w[:1] == ["#"]])
        installed = [w for w in installed if w[:1] != ["#"]]
        built = [w for w in built if w[:1] != ["#"]]
        self.assertEqual(installed, [w[:1] + [FREEPATS + w[1]] if len(w) == 2 and
                                     w[1] != "begin_multipatch" else w for w in built])
        named = [w[1] for w in installed if len(w) == 2 and w[1] != "begin_multipatch"]
        self.assertGreater(len(named), 100)
        self.assertEqual([p for p in named if not p.startswith(FREEPATS)], [])
        self.assertEqual([p for p in named if not os.path.isfile(p)], [])
        owner = run(["dpkg", "-S", named[0]]).stdout
        self.assertTrue(owner.startswith("freepats:"), owner)

    def test_desktop_entry_and_icons(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        with open(self.in_root(desktop_entry())) as f:
            entry.read_file(f)
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop.get("Type"), "Application")
        self.assertIn("Game", desktop.get("Categories", "").split(";"))
        self.assertEqual(desktop.get("Exec", "").split()[0], "/" + COMMAND)
        self.assertEqual(desktop.get("Icon"), "bolvex")
        # The window carries the same class (the game sets it), so the launcher finds it.
        self.assertEqual(desktop.get("StartupWMClass"), env_text("BOLVEX_APP_ID"))

        sizes = set()
        for relative in sorted(files_under(self.in_root(ICONS))):
            with self.subTest(icon=relative):
                folder, apps, name = relative.split(os.sep)
                self.assertEqual((apps, name), ("apps", "bolvex.png"))
                side = int(folder.split("x")[0])
                self.assertEqual(folder, "%dx%d" % (side, side))
                sizes.add(side)
                with Image.open(self.in_root(os.path.join(ICONS, relative))) as picture:
                    self.assertEqual(picture.format, "PNG")
                    self.assertEqual(picture.size, (side, side))
                    rgba = picture.convert("RGBA")
                alpha = rgba.getchannel("A")
                corners = [alpha.getpixel((x, y)) for x in (0, side - 1) for y in (0, side - 1)]
                self.assertEqual(corners, [0] * 4, "the corners should be transparent")
                self.assertEqual(alpha.getpixel((side // 2, side // 2)), 255)
                self.assertGreater(len(rgba.getcolors(side * side)), 16, "a picture, not a fill")
        self.assertIn(48, sizes, "the icon theme asks for 48x48 at least")

    def test_lintian_finds_no_errors_or_warnings_nor_missing_hardening(self):
        assert_lintian_clean(self, self.deb)

    def test_executable_has_every_hardening_feature(self):
        assert_hardened(self, self.in_root(EXECUTABLE))

    # -- what distributions and software centres read

    def test_copyright_file_names_the_licence_of_every_file(self):
        with open(self.in_root(COPYRIGHT), encoding="utf-8") as f:
            document = debian_copyright.Copyright(f, strict=True)  # raises if not DEP-5
        licences = {p.license.synopsis: p.license.text
                    for p in document.all_license_paragraphs()}
        # Which licence each kind of file is under: freepats' for the patch set
        # converted from it, the game's own for everything else.
        game, freepats = "Expat", "GPL-2+ with Freepats exception"
        shipped = sorted(r for r in files_under(self.root))
        self.assertIn(PATCH_SET, shipped)
        for relative in shipped:
            with self.subTest(file=relative):
                paragraph = document.find_files_paragraph(relative)
                self.assertIsNotNone(paragraph, "no Files paragraph covers it")
                self.assertEqual(paragraph.license.synopsis,
                                 freepats if relative == PATCH_SET else game)
                self.assertTrue(paragraph.license.text or licences.get(
                    paragraph.license.synopsis), "no licence text")

        # The game's licence is the project's LICENSE, word for word.
        with open(os.path.join(env_dir("BOLVEX_SOURCE_DIR"), "LICENSE"), encoding="utf-8") as f:
            project = words(f.read())
        self.assertIn(words(licences[game]), project)
        self.assertIn("Permission is hereby granted", licences[game])

        # freepats' own terms, exception included, as its copyright file states
        # them, and its copyright holder; the GPL named where Debian keeps it.
        with open(FREEPATS_COPYRIGHT, encoding="utf-8") as f:
            theirs = f.read()
        terms = re.search(r"This patch set is free software.*?delete this exception statement"
                          r" from your version\.", theirs, re.S)
        self.assertIsNotNone(terms, "freepats' copyright file no longer reads as expected")
        self.assertIn(words(terms.group(0)), words(licences[freepats]))
        holder = re.search(r"Copyright \(C\) (\d{4} Free Software Foundation)", theirs).group(1)
        self.assertIn(holder, document.find_files_paragraph(PATCH_SET).copyright)
        gpl = re.search(r"/usr/share/common-licenses/(\S+?)\.?$", licences[freepats], re.M)
        self.assertIsNotNone(gpl, "the GPL's text is not named")
        self.assertEqual(gpl.group(1), "GPL-2")
        self.assertTrue(os.path.isfile("/usr/share/common-licenses/GPL-2"))

        # The converted file says what it is and under which licence.
        with open(self.in_root(PATCH_SET)) as f:
            heading = words("".join(line[1:] for line in f if line.startswith("#")))
        for phrase in ("changed from freepats' timidity configuration",
                       "GNU General Public License, version 2 or (at your option) any later",
                       "Free Software Foundation"):
            self.assertIn(phrase, heading)

    def test_appstream_metadata_and_desktop_entry_validate(self):
        checks = [
            ["appstreamcli", "validate", "--pedantic", "--no-net", self.in_root(metainfo())],
            ["appstreamcli", "validate-tree", "--pedantic", "--no-net", self.root],
            ["desktop-file-validate", self.in_root(desktop_entry())],
        ]
        for args in checks:
            with self.subTest(check=" ".join(args[:2])):
                result = run(args)
                self.assertEqual(result.returncode, 0, result.stdout)
                # Not even an info or a pedantic note.
                notes = [line for line in result.stdout.splitlines()
                         if re.match(r"^[EWIP]: |.*: (error|warning|hint): ", line)]
                self.assertEqual(notes, [], result.stdout)

    def test_appstream_metadata_describes_this_release(self):
        component = ElementTree.parse(self.in_root(metainfo())).getroot()
        app_id = env_text("BOLVEX_APP_ID")
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), app_id)
        self.assertRegex(app_id, r"^[a-z][a-z0-9]*(\.[a-z][a-z0-9]*){2,}$", "reverse-DNS")
        self.assertEqual(component.find("launchable").text, app_id + ".desktop")
        self.assertEqual(os.path.basename(desktop_entry()), app_id + ".desktop")
        self.assertEqual(component.findtext("metadata_license"), "MIT")
        self.assertEqual(component.findtext("project_license"), "MIT AND GPL-2.0-or-later")
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        self.assertEqual([c.text for c in component.iter("control")], ["keyboard"])
        for tag in ("name", "summary", "description", "developer_name"):
            self.assertTrue("".join(component.find(tag).itertext()).strip(), tag)
        releases = component.findall("releases/release")
        self.assertEqual(len(releases), 1)

        # The release is the changelog's newest entry: the same version, the same day.
        with gzip.open(self.in_root(CHANGELOG), "rt") as f:
            newest = next(iter(debian_changelog.Changelog(f)))
        day = datetime.datetime.strptime(newest.date, "%a, %d %b %Y %H:%M:%S %z").date()
        self.assertEqual((releases[0].get("version"), releases[0].get("date")),
                         (str(newest.version), day.isoformat()))

    def test_every_place_carries_the_one_version(self):
        version = env_text("BOLVEX_VERSION")
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        with gzip.open(self.in_root(MAN_PAGE), "rt") as f:
            man_version = re.search(r'^\.TH \S+ \d "[^"]*" "Bolvex ([^"]+)"', f.read(), re.M)
        with gzip.open(self.in_root(CHANGELOG), "rt") as f:
            changelog_version = str(next(iter(debian_changelog.Changelog(f))).version)
        with open(os.path.join(self.build_dir, "generated", "bolvex_version.h")) as f:
            header = re.search(r'^#define BOLVEX_VERSION "([^"]*)"$', f.read(), re.M)
        release = ElementTree.parse(self.in_root(metainfo())).getroot().find("releases/release")
        said = run([self.in_root(EXECUTABLE), "--version"]).stdout.strip()
        places = {"bolvex --version": said[len("Bolvex "):] if said.startswith("Bolvex ") else said,
                  "package field": self.field("Version"),
                  "package file name": self.deb_name[len("bolvex_"):-len("_%s.deb" % arch)],
                  "AppStream release": release.get("version"),
                  "changelog": changelog_version,
                  "manual page": man_version and man_version.group(1),
                  "bolvex_version.h": header and header.group(1)}
        self.assertEqual(places, {place: version for place in places})

    # -- the installed game

    def test_command_starts_the_game_from_an_unrelated_folder(self):
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=self.work)
        path = os.path.dirname(self.in_root(COMMAND)) + os.pathsep + os.environ.get("PATH", "")
        folder = types.SimpleNamespace(path=elsewhere, binary="bolvex", audio_file=None)
        game = runs.Game(folder, self.display, hard_timeout=60, env={"PATH": path},
                         args=["--no-music"])
        self.games.append(game)
        game.start()

        welcome = pictures.read_bmp(self.in_root(os.path.join(DATA, paths.asset("welcome.bmp"))))
        points = pictures.sample_points(welcome.width, welcome.height, 300)

        def welcome_problems(shot):
            wrong = pictures.picture_mismatches(shot, welcome, (0, 0), points)
            return ["%d sampled pixels differ from the installed welcome.bmp, e.g. %s"
                    % (len(wrong), wrong[:4])] if wrong else []

        self.wait_for_screen(lambda s: not welcome_problems(s), "the welcome picture",
                             timeout=20, game=game, explain=welcome_problems)
        # The launcher has become the game, running in the data folder.
        proc = "/proc/%d/" % game.proc.pid
        self.assertEqual(os.path.realpath(proc + "exe"), os.path.realpath(self.in_root(EXECUTABLE)))
        self.assertEqual(os.path.realpath(proc + "cwd"), os.path.realpath(self.in_root(DATA)))
        # It got the player's arguments, and the folder the player was in,
        # from which a relative file among them is taken.
        with open(proc + "cmdline", "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1:-1], [a.encode() for a in game.args])
        with open(proc + "environ", "rb") as f:
            self.assertIn(b"BOLVEX_STARTED_IN=" + os.path.realpath(elsewhere).encode(),
                          f.read().split(b"\0"))
        # Its window's class is the one the desktop entry names, so that a
        # launcher can tell the window is the game's.
        classed = processes.run_tool(
            ["xdotool", "search", "--class", "^%s$" % re.escape(env_text("BOLVEX_APP_ID"))],
            self.display, check=False).stdout.split()
        self.assertTrue(classed, "no window of class %s" % env_text("BOLVEX_APP_ID"))

        self.tap("space")
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game)
        self.assertEqual(navigate.exit_from_main_menu(self, game, 0), 0, game.stderr_text())

    def test_cmake_install_writes_files_for_its_prefix(self):
        configured = env_text("BOLVEX_INSTALL_PREFIX")
        for prefix in (None, "/opt/bolvex-test"):
            with self.subTest(prefix=prefix or configured):
                dest = tempfile.mkdtemp(prefix="destdir-", dir=self.work)
                args = ["cmake", "--install", self.build_dir]
                args += ["--prefix", prefix] if prefix else []
                result = run(args, env=dict(os.environ, DESTDIR=dest))
                self.assertEqual(result.returncode, 0, result.stdout)
                prefix = prefix or configured
                root = os.path.join(dest, prefix.lstrip("/"))
                settings = read_settings(os.path.join(root, "share/games/bolvex/allegro.cfg"))
                self.assertEqual(settings["sound"].get("patches"),
                                 os.path.join(prefix, "share/games/bolvex/pats/default.cfg"))
                with open(os.path.join(root, "share", "applications",
                                       os.path.basename(desktop_entry()))) as f:
                    self.assertIn("\nExec=%s/games/bolvex\n" % prefix, f.read())
                self.assertTrue(os.access(os.path.join(root, "games/bolvex"), os.X_OK))
                self.assertTrue(os.path.isfile(os.path.join(root, "lib/games/bolvex/allegro.cfg")))
                self.assertEqual(set(os.listdir(dest)), {prefix.split("/")[1]},
                                 "everything goes under the prefix")
                self.assertEqual(build_tree_mentions(dest), [])


if __name__ == "__main__":
    unittest.main()
