#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The command line as Qt programs have it: --help and --version print and end with status 0 with no display
at all, Qt's own options reach Qt, anything else is refused with a line that names it."""
import os
import re
import subprocess
import unittest

import e2e
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from xsession import XServer

VERSION = os.environ["NUVREL_VERSION"]  # the project's, from CMake


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


class TestCommandLine(unittest.TestCase):
    def test_without_display(self):
        usage = re.compile(rf"^Usage: {re.escape(e2e.NUVREL)} \[options\]\n(.*\n)*  -h, --help .*\n"
                           r"  -v, --version .*\n$")
        refused = 2
        rows = {
            # name: (arguments, status, stdout, stderr)
            "--help": (["--help"], 0, usage, ""),
            "-h": (["-h"], 0, usage, ""),
            "--version": (["--version"], 0, f"Nuvrel {VERSION}\n", ""),
            "-v": (["-v"], 0, f"Nuvrel {VERSION}\n", ""),
            "--version before a Qt option": (["--version", "-platform", "xcb"], 0, f"Nuvrel {VERSION}\n", ""),
            "--bogus": (["--bogus"], refused, "", "nuvrel: Unknown option 'bogus'.\n"),
            "-bogus": (["-bogus"], refused, "", "nuvrel: Unknown option 'bogus'.\n"),
            "--help with --bogus": (["--help", "--bogus"], refused, "", "nuvrel: Unknown option 'bogus'.\n"),
            "--help-all, which needs a display": (["--help-all"], refused, "", "nuvrel: Unknown option 'help-all'.\n"),
            "an argument": (["today"], refused, "", "nuvrel: Unexpected argument 'today'.\n"),
            "-display without its value": (["-display"], refused, "", "nuvrel: Missing value after '-display'.\n"),
        }
        for name, (arguments, status, stdout, stderr) in rows.items():
            with self.subTest(name):
                done = subprocess.run([e2e.NUVREL, *arguments], env=without_display(), capture_output=True,
                                      text=True, timeout=20)
                self.assertEqual((done.returncode, done.stderr), (status, stderr))
                if isinstance(stdout, str):
                    self.assertEqual(done.stdout, stdout)
                else:
                    self.assertRegex(done.stdout, stdout)

    def test_qt_options(self):
        with XServer() as x:
            rows = {
                # name: (arguments, DISPLAY set)
                "-display": (["-display", x.name], False),
                "--display": (["--display", x.name], False),
                "-platform xcb": (["-platform", "xcb"], True),
                "-style fusion": (["-style", "fusion"], True),
                "-style=fusion": (["-style=fusion"], True),
                "-reverse": (["-reverse"], True),
                "-qwindowgeometry +40+30": (["-qwindowgeometry", "+40+30"], True),
            }
            for name, (arguments, display) in rows.items():
                with self.subTest(name):
                    env = x.env() if display else without_display()
                    process = subprocess.Popen([e2e.NUVREL, *arguments], env=env, stdout=subprocess.PIPE,
                                               stderr=subprocess.PIPE, text=True)
                    try:
                        [window] = x.wait_for_window(process.pid)
                        if name.startswith("-qwindowgeometry"):
                            geometry = window.get_geometry()
                            self.assertEqual((geometry.x, geometry.y), (40, 30))
                        x.close(window)
                        self.assertEqual(process.wait(timeout=10), 0)
                    finally:
                        if process.poll() is None:
                            process.kill()
                        stdout, stderr = process.communicate()
                    self.assertNotIn("nuvrel:", stderr)


if __name__ == "__main__":
    e2e.main()
