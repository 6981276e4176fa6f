#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Debian packages as scripts/package.sh builds them with dpkg-buildpackage: control fields, contents,
the 3.0 (quilt) source, lintian on the source and the binary package, hardening, the tests run at build
time and not under nocheck, the same bytes from two builds; as root, installed in a fresh Debian 12
tree (debchroot), started there on a private Xvfb, closed and purged: this machine's dpkg is never touched.

Run by CTest.
"""
import datetime
import glob
import gzip
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

import debchroot
import progress
from debchroot import ARCH
from gnudate import expected_week
from xsession import XServer

SOURCE = Path(__file__).resolve().parent.parent
# lintian's tags that stay, and why (debian/README.source): a first upload closes its ITP bug, and
# none has been filed.
ACCEPTED_TAGS = {"initial-upload-closes-no-bugs"}
# The icon's sizes in the hicolor theme, as tst_desktop checks them in the install tree.
SIZES = (16, 24, 32, 48, 64, 128, 256)


def installed(root, package):
    result = subprocess.run(["chroot", str(root), "dpkg-query", "-W", "-f=${Status}", package],
                            capture_output=True, text=True, env=debchroot.ENV)
    return "install ok installed" in result.stdout


def copy_source(dest):
    """The source as a tarball holds it: no .git, no build trees."""
    def ignore(directory, names):
        top = Path(directory) == SOURCE
        return {n for n in names if n == "__pycache__" or (top and (n == ".git" or n.startswith("build")))}
    shutil.copytree(SOURCE, dest, ignore=ignore, symlinks=True)
    return dest


def start_package(tree, umask, tz, options=""):
    env = dict(os.environ, TZ=tz, CMAKE_BUILD_PARALLEL_LEVEL="3", DEB_BUILD_OPTIONS=options)
    env.pop("SOURCE_DATE_EPOCH", None)  # the script's own choice is under test
    return subprocess.Popen(["bash", str(tree / "scripts/package.sh")], env=env, umask=umask,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


class DebPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        tmp = Path(cls.tmp.name)
        # Two builds as unlike as a builder's machine makes them: other directories, umask and time zone,
        # and resource files with other times (rcc writes each file's time into the binary).
        first = copy_source(tmp / "a" / "nuvrel")
        second = copy_source(tmp / "elsewhere" / "nuvrel-1.0.0.1")
        for path in (second / "resources").rglob("*"):
            os.utime(path)
        # The second without the tests, which must change nothing in the package.
        with progress.step("scripts/package.sh twice at once, the first running the tests", "1 minute"):
            builds = [(first, start_package(first, 0o022, "UTC")),
                      (second, start_package(second, 0o002, "Asia/Tokyo", "nocheck"))]
            cls.debs = []
            cls.logs = []
            cls.origs = []
            for tree, process in builds:
                _, errors = process.communicate()
                if process.returncode != 0:
                    raise RuntimeError(f"scripts/package.sh failed in {tree}:\n{errors}")
                [deb] = glob.glob(str(tree / "build-release/nuvrel_*.deb"))
                cls.debs.append(Path(deb))
                [log] = glob.glob(str(tree / "build-release/nuvrel_*.build"))
                cls.logs.append(Path(log).read_text(errors="replace"))
                [orig] = glob.glob(str(tree / "build-release/nuvrel_*.orig.tar.xz"))
                cls.origs.append(Path(orig))
        [cls.dsc] = glob.glob(str(second / "build-release/nuvrel_*.dsc"))
        [changes] = glob.glob(str(second / "build-release/nuvrel_*.changes"))
        cls.changes = Path(changes)
        cls.deb = cls.debs[0]
        cls.unpacked = tmp / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(cls.deb), str(cls.unpacked)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", str(self.deb), name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_control(self):
        self.assertEqual(self.deb.name, f"nuvrel_1.0.0.1-1_{ARCH}.deb")
        self.assertEqual(self.field("Package"), "nuvrel")
        self.assertEqual(self.field("Version"), "1.0.0.1-1")
        self.assertEqual(self.field("Homepage"), "https://nuvrel.org/")
        depends = [d.strip() for d in self.field("Depends").split(",")]
        for package in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6"):
            self.assertIn(package, [d.split(" ")[0] for d in depends])
        # A Japanese face with proportional Greek and Cyrillic; the one with a bold is recommended.
        self.assertIn("fonts-vlgothic | fonts-noto-cjk", depends)
        self.assertEqual(self.field("Recommends"), "fonts-noto-cjk, fonts-noto-core")

    def test_lintian(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        # The source package and the binary package of the build made under umask 002: its directory
        # modes must not follow that umask.
        result = subprocess.run(["lintian", "-I", "--pedantic", str(self.changes)], capture_output=True, text=True)
        tags = [re.match(r"^[EW]: [^:]+: (\S+)", line) for line in result.stdout.splitlines()]
        self.assertEqual([t.group(0) for t in tags if t and t.group(1) not in ACCEPTED_TAGS], [],
                         result.stdout + result.stderr)
        # The .changes names the source package too, so lintian checked both.
        [architectures] = [line.split()[1:] for line in self.changes.read_text().splitlines()
                           if line.startswith("Architecture:")]
        self.assertEqual(architectures, ["source", ARCH])

    def test_source_format(self):
        # Packaged as software that is not Debian's own: an orig tarball without debian/, which
        # the source package's own tarball carries, and a Debian revision.
        dsc = Path(self.dsc).read_text()
        self.assertEqual(re.search(r"^Format: (.*)$", dsc, re.M).group(1), "3.0 (quilt)")
        self.assertEqual(sorted(re.findall(r"^ [0-9a-f]{64} \d+ (\S+)$", dsc, re.M)),
                         ["nuvrel_1.0.0.1-1.debian.tar.xz", "nuvrel_1.0.0.1.orig.tar.xz"])
        with tarfile.open(self.origs[0]) as orig:
            names = orig.getnames()
        self.assertIn("nuvrel-1.0.0.1/CMakeLists.txt", names)
        self.assertEqual([n for n in names if n.split("/")[1:2] == ["debian"]], [])
        # Both builds' orig tarballs, from trees of other places and times, are one upstream release.
        self.assertEqual(sha256(self.origs[0]), sha256(self.origs[1]))

    def test_build_time_tests(self):
        # The Qt Test suites ran in the first build, CTest's closing line in its log; nocheck built none.
        checked, unchecked = self.logs
        self.assertRegex(checked, r"100% tests passed, 0 tests failed out of [1-9]")
        self.assertIn("tst_calendartexts", checked)
        self.assertNotRegex(unchecked, r"tests passed|Test +#|Building CXX object tests/")

    def test_contents(self):
        app = "org.nuvrel.Nuvrel"
        expected = {"usr/bin/nuvrel", f"usr/share/applications/{app}.desktop",
                    f"usr/share/metainfo/{app}.metainfo.xml", f"usr/share/icons/hicolor/scalable/apps/{app}.svg",
                    "usr/share/man/man1/nuvrel.1.gz", "usr/share/doc/nuvrel/copyright",
                    "usr/share/doc/nuvrel/changelog.Debian.gz"}
        expected |= {f"usr/share/icons/hicolor/{s}x{s}/apps/{app}.png" for s in SIZES}
        files = {str(p.relative_to(self.unpacked)) for p in self.unpacked.rglob("*") if not p.is_dir()}
        self.assertEqual(files, expected)
        doc = self.unpacked / "usr/share/doc/nuvrel"
        self.assertEqual((doc / "copyright").read_bytes(), (SOURCE / "debian/copyright").read_bytes())
        self.assertEqual(gzip.decompress((doc / "changelog.Debian.gz").read_bytes()),
                         (SOURCE / "debian/changelog").read_bytes())

    def test_compressed_docs(self):
        # RFC 1952: byte 3 holds the flags (FNAME 0x08: a file name follows), bytes 4-7 the time,
        # byte 8 is 2 for the best compression: what gzip -9n writes, as lintian and Debian policy want.
        for name in ("usr/share/doc/nuvrel/changelog.Debian.gz", "usr/share/man/man1/nuvrel.1.gz"):
            with self.subTest(name):
                header = (self.unpacked / name).read_bytes()[:10]
                self.assertEqual(header[:3], b"\x1f\x8b\x08")
                self.assertFalse(header[3] & 0x08, "no file name")
                self.assertEqual(struct.unpack("<I", header[4:8])[0], 0, "no time stamp")
                self.assertEqual(header[8], 2, "gzip -9")

    def test_hardening(self):
        if not shutil.which("hardening-check"):
            self.skipTest("hardening-check (devscripts) is not installed")
        # Its exit status also counts checks Debian 12's build flags do not ask for (stack clash, CET).
        result = subprocess.run(["hardening-check", str(self.unpacked / "usr/bin/nuvrel")],
                                capture_output=True, text=True)
        report = dict(line.strip().split(": ", 1) for line in result.stdout.splitlines()[1:])
        # FORTIFY's flag is a preprocessor one, which CMake reads only as debhelper hands it over.
        for check in ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                      "Read-only relocations", "Immediate binding"):
            with self.subTest(check):
                self.assertRegex(report.get(check, ""), r"^yes\b", result.stdout)

    def test_reproducible(self):
        self.assertEqual(sha256(self.debs[0]), sha256(self.debs[1]),
                         "two builds of one source give different packages; diffoscope shows where")

    def test_install_start_close_remove(self):
        uri = debchroot.require(self, ("unshare",))
        with tempfile.TemporaryDirectory(prefix="nuvrel-install-") as tmp:
            root = debchroot.unpack(uri, Path(tmp) / "root")
            shutil.copy(self.deb, root / "tmp")
            with progress.step("apt-get install of the .deb in a fresh bookworm tree, with its Depends", "1 minute"):
                debchroot.run(debchroot.command(root, "sh", "-c", "apt-get -qq update && apt-get -y -qq "
                              f"--no-install-recommends install /tmp/{self.deb.name}"), env=debchroot.ENV)
            self.assertTrue(installed(root, "nuvrel"))
            # Xvfb's abstract socket is reachable from the tree; the runtime folder is one in the tree.
            (root / "tmp/runtime").mkdir(mode=0o700)
            with XServer() as x, subprocess.Popen(debchroot.command(root, "/usr/bin/nuvrel"), env=dict(
                    debchroot.ENV, DISPLAY=x.name, XDG_RUNTIME_DIR="/tmp/runtime")) as process:
                try:
                    [window] = x.wait_for_window(process.pid)
                    self.assertEqual(x.title(window), f"[{expected_week(datetime.date.today())}] Nuvrel")
                    x.close(window)
                    self.assertEqual(process.wait(timeout=5), 0)
                finally:
                    if process.poll() is None:
                        process.kill()
            debchroot.run(debchroot.command(root, "apt-get", "-y", "-qq", "remove", "--purge", "nuvrel"),
                          env=debchroot.ENV)
            self.assertFalse(installed(root, "nuvrel"))
            self.assertFalse((root / "usr/bin/nuvrel").exists())


if __name__ == "__main__":
    # Terminated (not killed), still remove the trees: SystemExit unwinds through the cleanups.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    unittest.main(verbosity=2)
