# SPDX-License-Identifier: MIT
"""The built nuvrel run as a user meets it: on a private X server, read through X and AT-SPI.

A test module imports this first: it starts a private D-Bus session for the module's process
before pyatspi connects to one.
"""
import os
import subprocess
import tempfile
import time
import unittest

_runtime = tempfile.TemporaryDirectory(prefix="nuvrel-runtime-")
os.chmod(_runtime.name, 0o700)
os.environ["XDG_RUNTIME_DIR"] = _runtime.name
_bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                      capture_output=True, text=True, check=True).stdout.split()
os.environ["DBUS_SESSION_BUS_ADDRESS"] = _bus[0]

import pyatspi  # noqa: E402  (needs the bus above)


NUVREL = os.environ["NUVREL"]
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
WEEK_LINE = "\u4eca\u9031\u306f \u7b2c {} \u9031\u76ee"


def stop_bus():
    os.kill(int(_bus[1]), 15)
    _runtime.cleanup()


def fake_time(start, rate=None):
    """Environment for a clock that starts at `start` (UTC) and runs on, `rate` times as fast."""
    spec = "@" + start.strftime("%Y-%m-%d %H:%M:%S") + (f" x{rate}" if rate else "")
    return {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": spec, "TZ": "UTC", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}


def accessible_app(pid, timeout=20):
    """The AT-SPI application of process `pid`, once it shows its window there."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount:
                return app
        time.sleep(0.05)
    raise TimeoutError(f"process {pid} did not show up on the accessibility bus")


class Nuvrel:
    """One nuvrel process on `x`, seen from outside; `wrapper` is a command that execs it."""

    def __init__(self, x, wrapper=(), **env):
        self.x = x
        self.process = subprocess.Popen([*wrapper, NUVREL], env=x.env(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **env),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        [self.window] = x.wait_for_window(self.process.pid)
        self._app = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()

    def title(self):
        return self.x.title(self.window)

    def app(self):
        if self._app is None:
            self._app = accessible_app(self.process.pid)
        return self._app

    def frame(self):
        return self.app()[0]

    def controls(self, role):
        frame = self.frame()
        return [child for child in frame if child.getRole() == role]

    def labels(self):
        labels = self.controls(pyatspi.ROLE_LABEL)
        for label in labels:
            label.clearCache()
        return [label.name for label in labels]

    def shown(self):
        """Title, date line and week line."""
        self.frame().clearCache()
        return (self.title(), *self.labels())

    def wait_for_change(self, before, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = self.shown()
            if now != before:
                return now
            time.sleep(0.02)
        return self.shown()

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window.id)], env=self.x.env(), check=True)

    def key(self, keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.x.env(), check=True)

    def close(self):
        self.x.close(self.window)
        return self.process.wait(timeout=1)


def consistent(test, shown):
    """The three texts come from one date: the week in the title and in the line agree."""
    title, date_line, week_line = shown
    test.assertRegex(title, r"^\[\d{1,2}\] Nuvrel$")
    week = title[1:title.index("]")]
    test.assertEqual(week_line, WEEK_LINE.format(week))
    test.assertRegex(date_line, r"^\d{1,2}, \S+")
    return int(week)


def main():
    try:
        unittest.main(verbosity=2)
    finally:
        stop_bus()
