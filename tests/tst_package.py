#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The source package built alone: made with dpkg-source, built in a fresh Debian 12 chroot (debootstrap's
buildd variant) that has only its Build-Depends installed, the result lintian-clean, and autopkgtest's
tests (debian/tests) passed on the built package installed on this machine, which is purged after.

Run by CTest as root with NUVREL_BUILD (the build tree, which keeps the mark of an install in progress).
The bare chroot is made once from the machine's own apt sources and kept, as a tarball, under
${XDG_CACHE_HOME:-~/.cache}/nuvrel; every run unpacks a fresh copy and removes it.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

BUILD = Path(os.environ["NUVREL_BUILD"])
SOURCE = Path(__file__).resolve().parent.parent
SUITE = "bookworm"
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
CACHE = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "nuvrel"
CHROOT_TARBALL = CACHE / f"chroot-{SUITE}-buildd-{ARCH}.tar.gz"
INSTALL_MARK = BUILD / "tst_package-installed"
APT = ["apt-get", "-y", "-qq", "-o", "DPkg::Lock::Timeout=900"]
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# What the chroot's commands see: nothing of this machine's environment.
CHROOT_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "LC_ALL": "C.UTF-8",
              "DEBIAN_FRONTEND": "noninteractive", "DEB_BUILD_OPTIONS": "parallel=6"}


def version():
    return subprocess.run(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", "Version"],
                          capture_output=True, text=True, check=True).stdout.strip()


def apt_sources():
    """(archive, suite, component) of each index this machine's apt reads for SUITE and its updates,
    as apt itself reads its sources (one-line and deb822 files alike)."""
    result = subprocess.run(["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT)",
                             "Created-By: Packages"], capture_output=True, text=True)
    entries = {tuple(line.split()) for line in result.stdout.splitlines() if len(line.split()) == 3}
    return sorted(e for e in entries if e[1] == SUITE or e[1].startswith(SUITE + "-"))


def mirror():
    """The archive debootstrap takes SUITE's main component from; None where apt reads none."""
    return next((uri for uri, suite, component in apt_sources() if (suite, component) == (SUITE, "main")), None)


def unreachable(uri):
    """Why the archive at `uri` cannot be read, or None where it can."""
    try:
        with urllib.request.urlopen(f"{uri}dists/{SUITE}/Release", timeout=30) as response:
            response.read(1)
    except OSError as e:
        return str(e)
    return None


def test_depends():
    """The packages debian/tests/control's tests depend on."""
    names = []
    for stanza in (SOURCE / "debian/tests/control").read_text().split("\n\n"):
        field = re.search(r"^Depends:(.*(?:\n[ \t].*)*)", stanza, re.MULTILINE)
        if field:
            names += [d.split()[0] for d in field.group(1).split(",") if d.strip()]
    return names


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in result.stdout


def purge():
    subprocess.run(APT + ["remove", "--purge", "nuvrel"], check=True, stdout=subprocess.DEVNULL, env=APT_ENV)


def run(command, **kwargs):
    """`command`, its output shown only when it fails."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        # The cause stands above the tail where a tool prints its logs after it (dh_auto_configure does).
        lines = result.stdout.splitlines()
        causes = [i for i, line in enumerate(lines) if re.match(r"(CMake Error|E: |dpkg-checkbuilddeps)", line)]
        cause = "\n".join("\n".join(lines[i:i + 8]) for i in causes[:5])
        raise AssertionError(f"{command} ended with status {result.returncode}:\n{cause}\n...\n"
                             f"{result.stdout[-4000:]}")
    return result.stdout


def make_chroot_tarball(uri):
    """debootstrap's buildd variant (essential packages and build-essential), packed into the cache."""
    CACHE.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="nuvrel-debootstrap-") as tmp:
        root = Path(tmp) / "root"
        run(["debootstrap", "--variant=buildd", f"--arch={ARCH}", SUITE, str(root), uri])
        # debootstrap keeps the packages it installed: two fifths of the tarball, and never read again.
        for deb in (root / "var/cache/apt/archives").glob("*.deb"):
            deb.unlink()
        # Written aside and renamed: a run cut short, or another making it at once, leaves no half tarball.
        fd, partial = tempfile.mkstemp(dir=CACHE, prefix=CHROOT_TARBALL.name + ".", suffix=".partial")
        os.close(fd)
        try:
            run(["tar", "--numeric-owner", "-czf", partial, "-C", str(root), "."])
            os.chmod(partial, 0o644)
            os.replace(partial, CHROOT_TARBALL)
        except BaseException:
            os.unlink(partial)
            raise


def skip_or_fail(test, reason):
    if os.environ.get("CI") == "true":  # CI installs everything and reaches the archive
        test.fail(reason)
    test.skipTest(reason)


class SourcePackage(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            skip_or_fail(self, "debootstrap, chroot and installing a package need root")
        for tool in ("debootstrap", "dpkg-source", "lintian", "autopkgtest"):
            if not shutil.which(tool):
                skip_or_fail(self, f"{tool} is not installed")
        self.mirror = mirror()
        if self.mirror is None:
            skip_or_fail(self, f"this machine's apt sources name no archive for {SUITE} main")
        why = unreachable(self.mirror)
        if why:
            skip_or_fail(self, f"debootstrap cannot reach the archive {self.mirror}: {why}")
        tmp = tempfile.TemporaryDirectory(prefix="nuvrel-package-")
        self.addCleanup(tmp.cleanup)
        self.tmp = Path(tmp.name)

    def source_package(self):
        """dpkg-source's .dsc of the tree as a tarball holds it: no .git, no build trees."""
        tree = self.tmp / "source" / f"nuvrel-{version()}"

        def ignore(directory, names):
            top = Path(directory) == SOURCE
            return {n for n in names if n == "__pycache__" or (top and (n == ".git" or n.startswith("build")))}
        shutil.copytree(SOURCE, tree, ignore=ignore, symlinks=True)
        run(["dpkg-source", "-b", tree.name], cwd=tree.parent)
        return tree.parent / f"nuvrel_{version()}.dsc", tree

    def build_in_chroot(self, dsc):
        """The binary packages built from `dsc` in a fresh chroot: their directory in it."""
        started = time.monotonic()
        if not CHROOT_TARBALL.exists():
            make_chroot_tarball(self.mirror)
            print(f"chroot made and cached in {time.monotonic() - started:.0f} s", file=sys.stderr)
        root = self.tmp / "chroot"
        root.mkdir()
        run(["tar", "--numeric-owner", "-xzf", str(CHROOT_TARBALL), "-C", str(root)])
        # Unlinked first: a link there would lead the copy out of the chroot, to this machine's files.
        (root / "etc/resolv.conf").unlink(missing_ok=True)
        shutil.copy("/etc/resolv.conf", root / "etc/resolv.conf")
        # The suite with its security and stable updates, as a Debian 12 builder has it.
        (root / "etc/apt/sources.list").write_text(
            "".join(f"deb {uri} {suite} {component}\n" for uri, suite, component in apt_sources()))
        # A chroot thrown away after the build: dpkg need not sync each file it unpacks.
        (root / "etc/dpkg/dpkg.cfg.d/unsafe-io").write_text("force-unsafe-io\n")
        build = root / "build"
        build.mkdir()
        for path in dsc.parent.glob(f"nuvrel_{version()}*"):
            shutil.copy(path, build)
        # Only the Build-Depends of debian/control (no recommends), then the build as a builder runs it.
        script = f"""set -e
            apt-get -qq update
            cd /build
            dpkg-source -x {dsc.name} nuvrel
            cd nuvrel
            apt-get -y -qq --no-install-recommends build-dep ./
            dpkg-buildpackage -us -uc -b"""
        run(["chroot", str(root), "sh", "-c", script], env=CHROOT_ENV)
        print(f"chroot build in {time.monotonic() - started:.0f} s", file=sys.stderr)
        return build

    def test_builds_alone_passes_lintian_and_autopkgtest(self):
        dsc, tree = self.source_package()
        build = self.build_in_chroot(dsc)
        deb = build / f"nuvrel_{version()}_{ARCH}.deb"
        self.assertTrue(deb.exists(), sorted(p.name for p in build.iterdir()))

        result = subprocess.run(["lintian", "-I", "--pedantic", str(dsc), str(deb)], capture_output=True, text=True)
        self.assertEqual([t for t in result.stdout.splitlines() if t.startswith(("E:", "W:"))], [],
                         result.stdout + result.stderr)

        # autopkgtest would install the test's other Depends and leave them: they must be here already.
        missing = [p for p in test_depends() if p != "nuvrel" and not installed(p)]
        if missing:
            skip_or_fail(self, f"autopkgtest's Depends are not installed: {' '.join(missing)} (scripts/deps.sh)")
        if installed("nuvrel"):
            if not INSTALL_MARK.exists():
                skip_or_fail(self, "nuvrel is installed here, and not by this test; leaving it as it is")
            purge()  # left by a run of this test that was cut short
        INSTALL_MARK.touch()
        try:
            # The null runner: this machine is the testbed, with the test's Depends already installed.
            result = subprocess.run(["autopkgtest", "--output-dir", str(self.tmp / "autopkgtest"), str(deb),
                                     f"{tree}/", "--", "null"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, env=APT_ENV)
            self.assertEqual(result.returncode, 0, result.stdout[-6000:])
        finally:
            if installed("nuvrel"):
                purge()
            INSTALL_MARK.unlink()
        self.assertFalse(installed("nuvrel"))


if __name__ == "__main__":
    # Terminated (not killed), still purge and remove the chroot: SystemExit unwinds through the cleanups.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    unittest.main(verbosity=2)
