# SPDX-License-Identifier: MIT
"""A bare Debian 12 tree for the package tests: debootstrap's buildd variant (essential packages and
build-essential), made once from this machine's own apt sources and kept as a tarball under
${XDG_CACHE_HOME:-~/.cache}/nuvrel. Each test unpacks a fresh copy and throws it away, so that what
a test installs goes there and never onto this machine."""
import os
import re
import shutil
import subprocess
import tempfile
import urllib.request
from pathlib import Path

import progress

SUITE = "bookworm"
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
CACHE = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "nuvrel"
TARBALL = CACHE / f"chroot-{SUITE}-buildd-{ARCH}.tar.gz"
# What the tree's commands see: nothing of this machine's environment.
ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "LC_ALL": "C.UTF-8",
       "DEBIAN_FRONTEND": "noninteractive"}


def apt_sources():
    """(archive, suite, component) of each index this machine's apt reads for SUITE and its updates,
    as apt itself reads its sources (one-line and deb822 files alike)."""
    result = subprocess.run(["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT)",
                             "Created-By: Packages"], capture_output=True, text=True)
    entries = {tuple(line.split()) for line in result.stdout.splitlines() if len(line.split()) == 3}
    return sorted(e for e in entries if e[1] == SUITE or e[1].startswith(SUITE + "-"))


def sources_list():
    """The suite with its security and stable updates, as a Debian 12 machine has it."""
    return "".join(f"deb {uri} {suite} {component}\n" for uri, suite, component in apt_sources())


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


def skip_or_fail(test, reason):
    if os.environ.get("CI") == "true":  # CI installs everything and reaches the archive
        test.fail(reason)
    test.skipTest(reason)


def require(test, tools):
    """Skips `test` (fails it in CI) where it cannot make or use the tree: not root, a tool missing,
    no archive to install from. The archive's address otherwise."""
    if os.geteuid() != 0:
        skip_or_fail(test, "debootstrap and chroot need root")
    for tool in ("debootstrap", *tools):
        if not shutil.which(tool):
            skip_or_fail(test, f"{tool} is not installed")
    uri = mirror()
    if uri is None:
        skip_or_fail(test, f"this machine's apt sources name no archive for {SUITE} main")
    why = unreachable(uri)
    if why:
        skip_or_fail(test, f"debootstrap cannot reach the archive {uri}: {why}")
    return uri


def run(command, **kwargs):
    """`command`, its output shown only when it fails."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        # The cause stands above the tail where a tool prints its logs after it (dh_auto_configure does).
        lines = result.stdout.splitlines()
        causes = [i for i, line in enumerate(lines)
                  if re.match(r"(CMake Error|E: (?!Can not write log)|dpkg-checkbuilddeps|.*\*\*\*(Failed|Exception|Timeout)|FAIL!)", line)]
        cause = "\n".join("\n".join(lines[i:i + 8]) for i in causes[:5])
        raise AssertionError(f"{command} ended with status {result.returncode}:\n{cause}\n...\n"
                             f"{result.stdout[-4000:]}")
    return result.stdout


def tarball(uri):
    """The cached tarball, made first where there is none (a few minutes)."""
    if TARBALL.exists():
        return TARBALL
    CACHE.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="nuvrel-debootstrap-") as tmp, \
            progress.step(f"debootstrap: a bare {SUITE} tree for the package tests, kept in {CACHE}",
                          "2 minutes, once"):
        root = Path(tmp) / "root"
        run(["debootstrap", "--variant=buildd", f"--arch={ARCH}", SUITE, str(root), uri])
        # debootstrap keeps the packages it installed: two fifths of the tarball, and never read again.
        for deb in (root / "var/cache/apt/archives").glob("*.deb"):
            deb.unlink()
        # Written aside and renamed: a run cut short, or another making it at once, leaves no half tarball.
        fd, partial = tempfile.mkstemp(dir=CACHE, prefix=TARBALL.name + ".", suffix=".partial")
        os.close(fd)
        try:
            run(["tar", "--numeric-owner", "-czf", partial, "-C", str(root), "."])
            os.chmod(partial, 0o644)
            os.replace(partial, TARBALL)
        except BaseException:
            os.unlink(partial)
            raise
    return TARBALL


def unpack(uri, root):
    """A fresh copy of the tree in `root`, its apt reading this machine's sources and its names
    resolved as here."""
    root.mkdir()
    run(["tar", "--numeric-owner", "-xzf", str(tarball(uri)), "-C", str(root)])
    # Unlinked first: a link there would lead the copy out of the tree, to this machine's files.
    (root / "etc/resolv.conf").unlink(missing_ok=True)
    shutil.copy("/etc/resolv.conf", root / "etc/resolv.conf")
    (root / "etc/apt/sources.list").write_text(sources_list())
    # A tree thrown away after the test: dpkg need not sync each file it unpacks.
    (root / "etc/dpkg/dpkg.cfg.d/unsafe-io").write_text("force-unsafe-io\n")
    return root


def with_proc(root, *argv):
    """`argv` (a command of this machine) run with the tree at `root` given a /proc of its own, as a
    builder's chroot has it, mounted in a mount namespace that ends with the command: nothing stays
    mounted. The same process runs it (no fork), so its pid is the one its caller started."""
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'root=$1; shift; mount -t proc proc "$root/proc" && exec "$@"', "sh", str(root), *argv]


def command(root, *argv):
    """`argv` run in the tree at `root`, with its /proc."""
    return with_proc(root, "chroot", str(root), *argv)
