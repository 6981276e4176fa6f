#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What Orca, the screen reader, says of the window: its texts at open and after each press of Refresh.

Orca runs on the test's own X server with openbox, its own session and accessibility buses and its
own HOME. It has no speech server, so it speaks into its debug log alone, which the test reads.
"""
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X

import e2e
from e2e import ClockFile, SessionBus, fake_time_file, shown_on
from xsession import XServer

ORCA = "/usr/bin/orca"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# Loaded by Orca's Python from PYTHONPATH.
SITECUSTOMIZE = '''
import builtins
import os
import sys

# Orca's debug log is block-buffered: write it line by line, so the test can read it as it grows.
_log = os.environ["NUVREL_ORCA_LOG"]
_open = builtins.open


def _open_log_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    return _open(file, mode, 1 if file == _log else buffering, *args, **kwargs)


builtins.open = _open_log_line_buffered

# No speech server: Orca keeps speech on and logs every utterance, but nothing sounds.
# (--disable speech would also silence what Orca says through its messages, log included.)
sys.modules["speechd"] = None
'''

# Orca's own launcher, without its one-Orca-per-user check and process name: a screen reader the
# developer runs, or another test's Orca, neither stops this one nor is stopped by it.
LAUNCHER = f'''
import runpy, sys
launcher = runpy.run_path("{ORCA}", run_name="orca_launcher")["main"]
launcher.__globals__.update(otherOrcas=lambda: [], setProcessName=lambda name: None)
sys.exit(launcher())
'''

SPEECH = re.compile(r" - SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?(?:\{.*\})?$")


def missing_prerequisite():
    for path, package in ((ORCA, "orca"), (shutil.which("openbox"), "openbox"), (BUS_LAUNCHER, "at-spi2-core")):
        if not path or not os.path.exists(path):
            return f"{path or 'openbox'} is missing (Debian package {package})"
    return None


class Desktop:
    """Xvfb, a session bus, openbox and Orca, with private HOME and XDG directories; ends with the `with` block."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="nuvrel-orca-")
        root = self._tmp.name
        os.chmod(root, 0o700)
        self.log = os.path.join(root, "orca.log")
        self._processes = []
        home = {name: os.path.join(root, name.lower()) for name in
                ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")}
        for path in home.values():
            os.mkdir(path, 0o700)
        with open(os.path.join(root, "sitecustomize.py"), "w") as f:
            f.write(SITECUSTOMIZE)
        # Settings in memory: nothing on the bus writes dconf, not even in the private HOME.
        clean = {k: v for k, v in os.environ.items()
                 if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                              "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "PYTHONPATH")}
        self.session = dict(clean, **home, GSETTINGS_BACKEND="memory", LC_ALL="C.UTF-8")
        self._site = root

    def __enter__(self):
        try:
            self.x = XServer()
            # Without DISPLAY the bus launcher does not publish its address on the X root window,
            # so what switches Qt's bridge on is the accessibility status on the session bus.
            self.bus = SessionBus(self.session).__enter__()
            self.session["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
            self.session["DISPLAY"] = self.x.name
            self._start(["openbox", "--sm-disable"])
            self._wait(self._window_manager_runs, "openbox did not start")
            self.orca = self._start([sys.executable, "-c", LAUNCHER, "--disable", "braille", "--debug-file", self.log],
                                    PYTHONPATH=self._site, NUVREL_ORCA_LOG=self.log)
            self._wait(lambda: "Screen reader on." in self.speech(), "Orca did not start")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self._processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if hasattr(self, "bus"):
            self.bus.__exit__()
        if hasattr(self, "x"):
            self.x.__exit__()
        self._tmp.cleanup()

    def _start(self, argv, **env):
        process = subprocess.Popen(argv, env=dict(self.session, **env), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self._processes.append(process)
        return process

    def _wait(self, condition, message, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise TimeoutError(message)
            time.sleep(0.05)

    def _window_manager_runs(self):
        root = self.x.display.screen().root
        return root.get_full_property(self.x.atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType) is not None

    def _read(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def nuvrel(self, **env):
        return self._start([e2e.NUVREL], **env)

    def speech(self):
        """Every utterance Orca has logged so far."""
        return [m.group(1) for line in self._read().splitlines() if (m := SPEECH.search(line))]

    def speech_after(self, mark, expected, timeout=60):
        """What Orca says after utterance number `mark`, once it has said every string of `expected`
        and gone quiet (its log, which records every event it handles, stops growing)."""
        def heard():
            spoken = "\n".join(self.speech()[mark:])
            return all(text in spoken for text in expected)
        self._wait(heard, f"Orca did not say {expected}: {self.speech()[mark:]}", timeout)
        size, quiet_since = -1, time.monotonic()
        while time.monotonic() - quiet_since < 1.5:
            if os.path.getsize(self.log) != size:
                size, quiet_since = os.path.getsize(self.log), time.monotonic()
            time.sleep(0.05)
        return self.speech()[mark:]

    def key(self, keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.session, check=True)


class Speech(unittest.TestCase):
    def setUp(self):
        reason = missing_prerequisite()
        if reason:
            self.skipTest(reason)

    def test_texts_at_open_and_after_each_press(self):
        opened = datetime.datetime(2000, 9, 16, 23, 59, 58)  # a Saturday, just before midnight
        # Each press sees the clock the row sets; the window opens on the first row's date.
        presses = [
            ("alt+r", datetime.datetime(2000, 9, 17, 0, 0, 5)),   # past midnight: Sunday, a new week
            ("Return", datetime.datetime(2000, 9, 17, 0, 0, 9)),  # the same day again: heard again
            ("space", datetime.datetime(2001, 1, 1, 12)),         # week 1 of the next year
        ]
        # Orca's echo of each key pressed, as its log writes it.
        echo = {"alt+r": "left alt ", "Return": "return ", "space": "space "}
        with Desktop() as desktop:
            clock = ClockFile(desktop.session["HOME"], opened)
            mark = len(desktop.speech())
            window = desktop.nuvrel(**fake_time_file(clock.path))
            title, date_line, week_line = shown_on(opened.date())

            with self.subTest("open " + opened.date().isoformat()):
                # The window by its title and role, its texts once, then the focused button by its
                # name and role: Orca's sentences, each ended with a full stop.
                spoken = desktop.speech_after(mark, (title, date_line, week_line, "Refresh push button."))
                self.assertEqual(spoken, [f"{title} frame.", f"{date_line} {week_line}.", "Refresh push button."])
                root = desktop.x.display.screen().root
                self.assertIsNone(root.get_full_property(desktop.x.atom("AT_SPI_BUS"), X.AnyPropertyType),
                                  "Qt's bridge was switched on by Orca's presence alone")

            for key, now in presses:
                with self.subTest(f"{key} {now.date().isoformat()}"):
                    clock.set(now)
                    mark = len(desktop.speech())
                    desktop.key(key)
                    _, date_line, week_line = shown_on(now.date())
                    spoken = desktop.speech_after(mark, (date_line, week_line))
                    # Besides the key's echo, the notification by its role and the two lines, once.
                    self.assertEqual([said for said in spoken if said != echo[key]],
                                     [f"notification {date_line} {week_line}."])
                    self.assertIsNone(window.poll(), "nuvrel still runs")


if __name__ == "__main__":
    unittest.main(verbosity=2)
