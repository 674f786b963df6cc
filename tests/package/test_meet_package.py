"""The bolvex-meet Debian package: made with cpack from the build tree's second
configuration (CPackMeetConfig.cmake), unpacked into a private root, linted,
its service unit checked (its protections, enabled by nothing), and its
server run on loopback.

Environment (set by tests/CMakeLists.txt): BOLVEX_BUILD_DIR, BOLVEX_SOURCE_DIR,
BOLVEX_VERSION, BOLVEX_MEET (the build's server); PYTHONPATH holds tests/ and
tests/meet/.
"""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from debian import changelog as debian_changelog
from debian import copyright as debian_copyright

import meet_wire
from test_package import assert_hardened, assert_lintian_clean, files_under, run, words

SERVER = "usr/sbin/bolvex-meet"
UNIT = "usr/lib/systemd/system/bolvex-meet.service"
MAN_PAGE = "usr/share/man/man8/bolvex-meet.8.gz"
COPYRIGHT = "usr/share/doc/bolvex-meet/copyright"
CHANGELOG = "usr/share/doc/bolvex-meet/changelog.gz"
FILES = {SERVER, UNIT, MAN_PAGE, COPYRIGHT, CHANGELOG}
# What the unit must say: the server run as a user of its own with nothing it
# may write, nor any address family but the internet's.
PROTECTIONS = {"DynamicUser": "yes", "NoNewPrivileges": "yes", "ProtectSystem": "strict",
               "ProtectHome": "yes", "PrivateTmp": "yes", "PrivateDevices": "yes",
               "RestrictAddressFamilies": "AF_INET AF_INET6", "CapabilityBoundingSet": "",
               "ExecStart": "/usr/sbin/bolvex-meet --port 6262"}
# Settings that would give it somewhere to write.
WRITABLE = ("StateDirectory", "CacheDirectory", "LogsDirectory", "RuntimeDirectory",
            "ConfigurationDirectory", "ReadWritePaths", "StandardOutput", "StandardError")
WORST_EXPOSURE = 2.0


def env_text(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("set %s (see tests/package/test_meet_package.py)" % name)
    return value


def unit_settings(path):
    """(section, key, value) of every line of a unit file, in order."""
    settings, section = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                section = line.strip("[]")
                continue
            key, _, value = line.partition("=")
            settings.append((section, key, value))
    return settings


class MeetPackage(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="bolvex-meet-package-")
        cls.build_dir = os.path.realpath(env_text("BOLVEX_BUILD_DIR"))
        # ./check makes the package before the tests (tools/setup.sh); on its
        # own this test makes one of its own.
        out = os.path.join(cls.build_dir, "package-meet")
        if not os.path.isdir(out):
            out = os.path.join(cls.work, "package")
            made = run(["cpack", "--config", os.path.join(cls.build_dir, "CPackMeetConfig.cmake"),
                        "-B", out])
            if made.returncode != 0:
                shutil.rmtree(cls.work, ignore_errors=True)
                raise RuntimeError("cpack failed:\n" + made.stdout[-3000:])
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        if len(debs) != 1:
            raise RuntimeError("%s holds %s, not one package" % (out, debs))
        cls.deb_name = debs[0]
        cls.deb = os.path.join(out, cls.deb_name)
        cls.root = os.path.join(cls.work, "root")
        unpacked = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if unpacked.returncode != 0:
            raise RuntimeError("dpkg-deb -x failed:\n" + unpacked.stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def in_root(self, relative):
        return os.path.join(self.root, relative)

    def test_name_version_section_and_dependencies(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        version = env_text("BOLVEX_VERSION")
        self.assertEqual((self.field("Package"), self.field("Version"),
                          self.field("Architecture"), self.field("Section")),
                         ("bolvex-meet", version, arch, "net"))
        self.assertEqual(self.deb_name, "bolvex-meet_%s_%s.deb" % (version, arch))
        depends = {re.split(r"[ (:]", d.strip())[0] for d in self.field("Depends").split(",")}
        self.assertIn("libc6", depends)
        self.assertEqual([d for d in depends if d.endswith("-dev") or "alleg" in d
                          or "enet" in d or d == "freepats"], [], "the server needs none of the game's")

    def test_holds_its_files_and_nothing_of_the_games(self):
        self.assertEqual(files_under(self.root), FILES)
        for folder, _dirs, names in os.walk(self.root):
            for name in names:
                mode = os.stat(os.path.join(folder, name)).st_mode & 0o7777
                expected = 0o755 if name == "bolvex-meet" else 0o644
                self.assertEqual(mode, expected, os.path.join(folder, name))

    def test_nothing_enables_or_starts_the_service(self):
        control = run(["dpkg-deb", "--ctrl-tarfile", self.deb])
        listing = subprocess.run(["sh", "-c", 'dpkg-deb --ctrl-tarfile "$1" | tar -t', "sh",
                                  self.deb], stdout=subprocess.PIPE, universal_newlines=True,
                                 timeout=60).stdout.split()
        self.assertEqual(control.returncode, 0)
        self.assertEqual(sorted(n.lstrip("./") for n in listing if n.strip("./")),
                         ["control", "md5sums"], "no maintainer script, so nothing enables it")
        self.assertFalse(os.path.exists(self.in_root("etc")), "no link in a .wants folder")

    def test_unit_protects_the_machine_and_gives_nowhere_to_write(self):
        settings = unit_settings(self.in_root(UNIT))
        service = {k: v for s, k, v in settings if s == "Service"}
        for key, value in sorted(PROTECTIONS.items()):
            with self.subTest(key=key):
                self.assertEqual(service.get(key), value)
        self.assertEqual([k for k in service if k in WRITABLE], [])
        self.assertIn(("Install", "WantedBy", "multi-user.target"), settings)
        # systemd's own reading of it: no word, and its exposure low.
        verified = os.path.join(self.work, "verify")
        os.makedirs(verified, exist_ok=True)
        with open(self.in_root(UNIT)) as f:
            unit = f.read().replace("ExecStart=/" + SERVER, "ExecStart=" + self.in_root(SERVER))
        with open(os.path.join(verified, "bolvex-meet.service"), "w") as f:
            f.write(unit)
        said = run(["systemd-analyze", "verify", "--man=no",
                    os.path.join(verified, "bolvex-meet.service")])
        self.assertEqual((said.returncode, said.stdout.strip()), (0, ""))
        security = run(["systemd-analyze", "security", "--offline=yes", self.in_root(UNIT)])
        exposure = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", security.stdout)
        self.assertIsNotNone(exposure, security.stdout)
        self.assertLessEqual(float(exposure.group(1)), WORST_EXPOSURE, security.stdout)

    def test_lintian_finds_no_errors_or_warnings_nor_missing_hardening(self):
        assert_lintian_clean(self, self.deb)

    def test_server_has_every_hardening_feature(self):
        assert_hardened(self, self.in_root(SERVER))

    def test_copyright_and_the_one_version(self):
        with open(self.in_root(COPYRIGHT), encoding="utf-8") as f:
            document = debian_copyright.Copyright(f, strict=True)
        for relative in sorted(files_under(self.root)):
            with self.subTest(file=relative):
                self.assertEqual(document.find_files_paragraph(relative).license.synopsis, "Expat")
        licences = {p.license.synopsis: p.license.text for p in document.all_license_paragraphs()}
        with open(os.path.join(env_text("BOLVEX_SOURCE_DIR"), "LICENSE"), encoding="utf-8") as f:
            self.assertIn(words(licences["Expat"]), words(f.read()))

        version = env_text("BOLVEX_VERSION")
        with gzip.open(self.in_root(CHANGELOG), "rt") as f:
            newest = next(iter(debian_changelog.Changelog(f)))
        with gzip.open(self.in_root(MAN_PAGE), "rt") as f:
            man = re.search(r'^\.TH BOLVEX-MEET 8 "[^"]*" "Bolvex ([^"]+)"', f.read(), re.M)
        said = run([self.in_root(SERVER), "--version"]).stdout.strip()
        self.assertEqual({"changelog": (newest.package, str(newest.version)),
                          "manual page": man and man.group(1), "--version": said},
                         {"changelog": ("bolvex-meet", version), "manual page": version,
                          "--version": "bolvex-meet " + version})

    def test_packaged_server_meets_a_host_and_a_guest_on_loopback(self):
        os.environ["BOLVEX_MEET"] = self.in_root(SERVER)
        server = meet_wire.Server()
        try:
            host, guest, to_host, to_guest = meet_wire.meet(server)
            self.assertEqual(to_host["other_public"], guest.address)
            self.assertEqual(to_guest["other_public"], host.address)
            host.close()
            guest.close()
        finally:
            said = server.stop()
        self.assertIn("stopped", said)

    def test_cmake_install_of_the_component_names_its_prefix(self):
        for prefix in ("/usr", "/opt/bolvex-test"):
            with self.subTest(prefix=prefix):
                dest = tempfile.mkdtemp(prefix="destdir-", dir=self.work)
                result = run(["cmake", "--install", self.build_dir, "--component", "meet",
                              "--prefix", prefix], env=dict(os.environ, DESTDIR=dest))
                self.assertEqual(result.returncode, 0, result.stdout)
                root = os.path.join(dest, prefix.lstrip("/"))
                with open(os.path.join(root, "lib/systemd/system/bolvex-meet.service")) as f:
                    self.assertIn("\nExecStart=%s/sbin/bolvex-meet --port 6262\n" % prefix,
                                  f.read())
                self.assertTrue(os.access(os.path.join(root, "sbin/bolvex-meet"), os.X_OK))
                self.assertEqual(set(os.listdir(dest)), {prefix.split("/")[1]})


if __name__ == "__main__":
    unittest.main()
