# SPDX-License-Identifier: MIT
"""The Windows build, checked from outside and run under Wine on a private X server with openbox.

Usage: windows.py BUILD_DIR (a MinGW build with BUILD_TESTING=ON). Checks the program file (GUI
subsystem, system DLLs only, the version resource and icon), runs the Qt Test suites under Wine,
then the program itself: this week's title, Alt+R once libfaketime's clock has moved on a week,
and a close as a window manager asks for it (WM_DELETE_WINDOW). Prints "N passed, M failed".
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import Xatom

from gnudate import expected_week
from xsession import XServer

BUILD = os.path.abspath(sys.argv.pop(1))
NUVREL = os.path.join(BUILD, "Nuvrel.exe")
MINGW = "x86_64-w64-mingw32-"
# The multi-threaded variant, beside the library CMake found: Wine's own threads read the clock too.
FAKETIME_LIB = os.path.join(os.path.dirname(os.environ["NUVREL_FAKETIME"]), "libfaketimeMT.so.1")
TITLE = re.compile(r"^\[(\d+)\] Nuvrel$")

x = None
session = []  # openbox, then the Wine prefix's directory
wine_env = {}


def setUpModule():
    global x
    x = XServer()
    openbox = subprocess.Popen(["openbox", "--sm-disable"], env=x.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    session.append(openbox)
    # Focus and activation go through the window manager: wait until it has taken the screen.
    root = x.display.screen().root
    deadline = time.monotonic() + 20
    while not root.get_full_property(x.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW):
        if time.monotonic() > deadline:
            raise TimeoutError("openbox did not start")
        time.sleep(0.05)
    prefix = tempfile.TemporaryDirectory(prefix="nuvrel-wine-")
    session.append(prefix)
    # No Mono or Gecko: Wine would offer to download them.
    wine_env.update(x.env(WINEPREFIX=prefix.name, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                          LC_ALL="en_US.UTF-8"))
    subprocess.run(["wineboot", "--init"], env=wine_env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "--wait"], env=wine_env, check=True, timeout=300)


def tearDownModule():
    subprocess.run(["wineserver", "--kill"], env=wine_env, check=False)
    openbox, prefix = session
    openbox.terminate()
    openbox.wait()
    prefix.cleanup()
    x.__exit__(None, None, None)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


class Executable(unittest.TestCase):
    """Nuvrel.exe as Windows sees the file, read by binutils."""

    def test_gui_subsystem(self):
        self.assertRegex(run(MINGW + "objdump", "-p", NUVREL), r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_imports_only_system_dlls(self):
        imports = re.findall(r"DLL Name: (\S+)", run(MINGW + "objdump", "-p", NUVREL))
        self.assertIn("KERNEL32.dll", imports)
        # What Windows itself provides: an API set (a name its loader maps to a system DLL), or a
        # DLL in Wine's system32. No MinGW or Qt DLL is there.
        system32 = {name.lower() for name in
                    os.listdir(os.path.join(wine_env["WINEPREFIX"], "drive_c", "windows", "system32"))}
        others = [dll for dll in imports if not dll.lower().startswith("api-ms-win-") and dll.lower() not in system32]
        self.assertEqual(others, [])

    def test_version_resource(self):
        rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
        version = rc[rc.index("VERSIONINFO"):]
        # windres names a resource's language where it changes: Japanese is 0x11, sublanguage 1.
        self.assertEqual(re.findall(r"^LANGUAGE (.*)$", rc[:rc.index("VERSIONINFO")], re.M)[-1], "17, 1")
        self.assertEqual(dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', version)), {
            "Comments": "in the ? week.",
            "FileDescription": "Nuvrel.exe",
            "FileVersion": "1.00.0001",
            "InternalName": "Nuvrel",
            "OriginalFilename": "Nuvrel.exe",
            "ProductName": "Nuvrel",
            "ProductVersion": "1.00.0001",
        })
        self.assertEqual(re.findall(r"^ (FILE|PRODUCT)VERSION (.*)$", version, re.M),
                         [("FILE", "1, 0, 0, 1"), ("PRODUCT", "1, 0, 0, 1")])
        self.assertEqual(re.findall(r'BLOCK "(\w{8})"', version), ["041104B0"])
        self.assertEqual(re.findall(r'VALUE "Translation", (.*)', version), ["0x411, 1200"])

    def test_icon(self):
        # The six images of resources/icons/nuvrel.ico, in one icon group.
        rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
        self.assertEqual(len(re.findall(r"^\d+ 3 /\* RT_ICON \*/$", rc, re.M)), 6)
        self.assertEqual(re.findall(r"Has (\d+) elements", rc), ["6"])


class Suites(unittest.TestCase):
    """The Qt Test suites, built for Windows and run under Wine."""

    def run_suite(self, name):
        with tempfile.TemporaryDirectory() as out:
            # Under Wine a Windows program's output through a pipe is lost: Qt Test writes a file.
            process = subprocess.run(["wine", os.path.join(BUILD, name + ".exe"), "-o", "result.txt,txt"],
                                     cwd=out, env=wine_env, capture_output=True, timeout=600)
            try:
                with open(os.path.join(out, "result.txt"), encoding="utf-8", errors="replace") as result:
                    output = result.read()
            except FileNotFoundError:  # it did not start
                output = process.stderr.decode(errors="replace")
        print(f"{name}: " + "".join(re.findall(r"^Totals: .*", output, re.M)), file=sys.stderr)
        self.assertEqual(process.returncode, 0, output)

    def test_calendartexts(self):
        self.run_suite("tst_calendartexts")

    def test_runtime(self):
        self.run_suite("tst_runtime")

    def test_frmmain(self):
        self.run_suite("tst_frmmain")

    def test_clock(self):
        self.run_suite("tst_clock")

    def test_systemlocale(self):
        self.run_suite("tst_systemlocale")

    def test_startfailure(self):
        self.run_suite("tst_startfailure")


class Program(unittest.TestCase):
    """Nuvrel.exe started as a user starts it, on a clock libfaketime can move."""

    def window(self, process, timeout=60):
        """The window whose title has the form "[N] Nuvrel", found among the window manager's clients."""
        deadline = time.monotonic() + timeout
        root = x.display.screen().root
        while time.monotonic() < deadline and process.poll() is None:
            clients = root.get_full_property(x.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
            for client in clients.value if clients else []:
                window = x.display.create_resource_object("window", client)
                if TITLE.match(x.title(window) or ""):
                    return window
            time.sleep(0.1)
        self.fail(f"no Nuvrel window; the process ended with {process.poll()}")

    def activate(self, window, timeout=20):
        """Asks openbox to activate the window until it has: keys then go to it."""
        deadline = time.monotonic() + timeout
        root = x.display.screen().root
        while time.monotonic() < deadline:
            active = root.get_full_property(x.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
            if active and active.value[0] == window.id:
                return
            subprocess.run(["xdotool", "windowactivate", str(window.id)], env=x.env(), check=True,
                           stderr=subprocess.DEVNULL)
            time.sleep(0.2)
        self.fail("the window did not become active")

    def wait_for_title(self, window, expected, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and x.title(window) != expected:
            time.sleep(0.05)
        return x.title(window)

    def test_refresh_and_close(self):
        today = datetime.date.today()
        next_week = today + datetime.timedelta(days=7)
        with tempfile.NamedTemporaryFile("w", suffix=".faketime") as clock:
            clock.write("+0\n")
            clock.flush()
            process = subprocess.Popen(["wine", NUVREL], env=dict(
                wine_env, LD_PRELOAD=FAKETIME_LIB, FAKETIME_TIMESTAMP_FILE=clock.name, FAKETIME_NO_CACHE="1",
                FAKETIME_DONT_FAKE_MONOTONIC="1"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                window = self.window(process)
                self.assertEqual(x.title(window), f"[{expected_week(today)}] Nuvrel")

                clock.seek(0)
                clock.write("+7d\n")
                clock.truncate()
                clock.flush()
                self.activate(window)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+r"], env=x.env(), check=True)
                expected = f"[{expected_week(next_week)}] Nuvrel"
                self.assertEqual(self.wait_for_title(window, expected), expected)

                x.close(window)
                self.assertEqual(process.wait(timeout=30), 0)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    failed = len(result.failures) + len(result.errors)
    print(f"{result.testsRun - failed - len(result.skipped)} passed, {failed} failed")
    sys.exit(1 if failed or not result.testsRun else 0)


if __name__ == "__main__":
    main()
