#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Debian package: its name and dependencies; as root, installed, started under Xvfb, closed, removed.

Run by CTest with NUVREL_BUILD (the build tree).
"""
import datetime
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from gnudate import expected_week
from xsession import XServer

BUILD = Path(os.environ["NUVREL_BUILD"])


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in result.stdout


class DebPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run(["cpack", "--config", str(BUILD / "CPackConfig.cmake"), "-B", cls.tmp.name],
                       check=True, stdout=subprocess.DEVNULL)
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        cls.deb = Path(cls.tmp.name) / f"nuvrel_1.0.0.1_{arch}.deb"

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", str(self.deb), name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_control(self):
        self.assertTrue(self.deb.is_file(), sorted(os.listdir(self.tmp.name)))
        self.assertEqual(self.field("Package"), "nuvrel")
        self.assertEqual(self.field("Version"), "1.0.0.1")
        depends = [d.strip() for d in self.field("Depends").split(",")]
        for package in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6"):
            self.assertIn(package, [d.split(" ")[0] for d in depends])
        # A Japanese face with proportional Greek and Cyrillic; the one with a bold is recommended.
        self.assertIn("fonts-vlgothic | fonts-noto-cjk", depends)
        self.assertEqual(self.field("Recommends"), "fonts-noto-cjk, fonts-noto-core")

    def test_install_start_close_remove(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        if installed("nuvrel"):
            self.skipTest("nuvrel is installed here already; leaving it as it is")
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", str(self.deb)], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        try:
            self.assertTrue(installed("nuvrel"))
            with XServer() as x:
                process = subprocess.Popen(["nuvrel"], env=x.env(), stderr=subprocess.PIPE)
                try:
                    [window] = x.wait_for_window(process.pid)
                    self.assertEqual(x.title(window), f"[{expected_week(datetime.date.today())}] Nuvrel")
                    x.close(window)
                    self.assertEqual(process.wait(timeout=5), 0)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
        finally:
            subprocess.run(["apt-get", "remove", "-y", "-qq", "--purge", "nuvrel"], check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertFalse(installed("nuvrel"))
        self.assertFalse(Path("/usr/bin/nuvrel").exists())


if __name__ == "__main__":
    unittest.main(verbosity=2)
