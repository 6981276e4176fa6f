#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The source package built alone: a 3.0 (quilt) source made with dpkg-source from the orig tarball
scripts/orig-tarball.sh writes, built in a fresh Debian 12 tree (debootstrap's buildd variant, see
debchroot) that has only its Build-Depends installed, once under the nocheck profile and once with
its tests, the result lintian-clean, and autopkgtest's tests (debian/tests) passed on the built package
in another fresh copy of that tree (autopkgtest-virt-chroot): this machine's dpkg is never touched.

Run by CTest as root.
"""
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

import debchroot
import progress
from debchroot import ARCH, run

SOURCE = Path(__file__).resolve().parent.parent
# lintian's tags that stay, and why (debian/README.source): a first upload closes its ITP bug, and
# none has been filed.
ACCEPTED_TAGS = {"initial-upload-closes-no-bugs"}


def version():
    return subprocess.run(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Version"],
                          capture_output=True, text=True, check=True).stdout.strip()


def upstream_version():
    return version().rsplit("-", 1)[0]


def refused(lintian_output):
    """lintian's errors and warnings ("W: nuvrel source: TAG ..."), but for the accepted tags."""
    tags = [re.match(r"^[EW]: [^:]+: (\S+)", line) for line in lintian_output.splitlines()]
    return [tag.group(0) for tag in tags if tag and tag.group(1) not in ACCEPTED_TAGS]


class SourcePackage(unittest.TestCase):
    def setUp(self):
        self.mirror = debchroot.require(self, ("dpkg-source", "lintian", "autopkgtest", "unshare", "chroot"))
        tmp = tempfile.TemporaryDirectory(prefix="nuvrel-package-")
        self.addCleanup(tmp.cleanup)
        self.tmp = Path(tmp.name)

    def source_package(self):
        """dpkg-source's .dsc of the tree as a tarball holds it (no .git, no build trees), beside the
        orig tarball of it without debian/."""
        tree = self.tmp / "source" / f"nuvrel-{upstream_version()}"

        def ignore(directory, names):
            top = Path(directory) == SOURCE
            return {n for n in names if n == "__pycache__" or (top and (n == ".git" or n.startswith("build")))}
        shutil.copytree(SOURCE, tree, ignore=ignore, symlinks=True)
        run(["bash", str(tree / "scripts/orig-tarball.sh"), str(tree.parent)])
        run(["dpkg-source", "-b", tree.name], cwd=tree.parent)
        return tree.parent / f"nuvrel_{version()}.dsc", tree

    def build_in_chroot(self, dsc):
        """The binary packages built from `dsc` in a fresh tree, first under the nocheck profile with
        only the Build-Depends it keeps, then with them all and the tests: the directory of the
        second build's packages, and the two builds' logs."""
        root = debchroot.unpack(self.mirror, self.tmp / "chroot")
        build = root / "build"
        build.mkdir()
        for path in dsc.parent.glob(f"nuvrel_{upstream_version()}*"):
            shutil.copy(path, build)
        env = dict(debchroot.ENV, DEB_BUILD_OPTIONS="parallel=6")
        run(debchroot.command(root, "sh", "-c", f"cd /build && dpkg-source -x {dsc.name} nuvrel"), env=env)
        logs = []
        with progress.step("the nocheck build in a fresh bookworm tree: the Build-Depends, then the build",
                           "1 to 2 minutes"):
            # Only the Build-Depends of debian/control (no recommends), then the build as a builder runs it.
            logs.append(run(debchroot.command(root, "sh", "-c", """set -e
                cd /build/nuvrel
                apt-get -qq update
                apt-get -y -qq --no-install-recommends -P nocheck build-dep ./
                DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" dpkg-buildpackage -us -uc -b -Pnocheck"""), env=env))
        with progress.step("the build with its tests in the same tree: the test Build-Depends, then the build",
                           "1 to 2 minutes"):
            logs.append(run(debchroot.command(root, "sh", "-c", """set -e
                cd /build/nuvrel
                apt-get -y -qq --no-install-recommends build-dep ./
                dpkg-buildpackage -us -uc -b"""), env=env))
        return build, logs

    def test_builds_alone_passes_lintian_and_autopkgtest(self):
        dsc, tree = self.source_package()
        fields = dict(re.findall(r"^(Format|Version): (.*)$", dsc.read_text(), re.M))
        self.assertEqual(fields, {"Format": "3.0 (quilt)", "Version": version()})
        with tarfile.open(dsc.parent / f"nuvrel_{upstream_version()}.orig.tar.xz") as orig:
            names = orig.getnames()
        self.assertIn(f"nuvrel-{upstream_version()}/CMakeLists.txt", names)
        self.assertEqual([n for n in names if n.split("/")[1:2] == ["debian"]], [], "debian/ in the orig tarball")

        build, (nocheck_log, check_log) = self.build_in_chroot(dsc)
        # CTest's closing line: the suites ran at build time, and none under nocheck.
        self.assertRegex(check_log, r"100% tests passed, 0 tests failed out of [1-9]")
        self.assertNotRegex(nocheck_log, r"tests passed|Test +#|Building CXX object tests/")
        deb = build / f"nuvrel_{version()}_{ARCH}.deb"
        self.assertTrue(deb.exists(), sorted(p.name for p in build.iterdir()))

        result = subprocess.run(["lintian", "-I", "--pedantic", str(dsc), str(deb)], capture_output=True, text=True)
        self.assertEqual(refused(result.stdout), [], result.stdout + result.stderr)

        # The testbed: another fresh copy of the bare tree, where autopkgtest installs the test's
        # Depends and the package (autopkgtest-virt-chroot, with the tree's own /proc).
        testbed = debchroot.unpack(self.mirror, self.tmp / "testbed")
        with progress.step("autopkgtest on the built package in a fresh bookworm tree: the test's Depends,"
                           " then debian/tests", "1 minute"):
            result = subprocess.run(debchroot.with_proc(
                testbed, "autopkgtest", "--output-dir", str(self.tmp / "autopkgtest"),
                "--setup-commands=apt-get -qq update", str(deb), f"{tree}/", "--", "chroot", str(testbed)),
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(result.returncode, 0, result.stdout[-6000:])
        # Its summary: the test passed, and did not just leave.
        summary = (self.tmp / "autopkgtest" / "summary").read_text()
        self.assertRegex(summary, r"^command1\s+PASS", summary)


if __name__ == "__main__":
    # Terminated (not killed), still remove the trees: SystemExit unwinds through the cleanups.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    unittest.main(verbosity=2)
