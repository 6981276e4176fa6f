# SPDX-License-Identifier: MIT
"""The built nuvrel run as a user meets it: on a private X server, read through X and AT-SPI.

A test module imports setUpModule from here: unittest then gives the module's process its own
D-Bus session bus before pyatspi connects to one, and ends it after the module's tests, and the
world its programs see: the suite's fonts (fontworld.py) and empty configuration folders, so that
no desktop's settings (Qt's logging rules, GTK's theme and font, fontconfig's rules) reach them.
"""
import contextlib
import os
import subprocess
import tempfile
import time
import unittest

import pyatspi

import fontworld
from gnudate import english_date_text, expected_week


NUVREL = os.environ["NUVREL"]
FAKETIME_LIB = os.environ["NUVREL_FAKETIME"]  # found by CMake
WEEK_LINE = "\u4eca\u9031\u306f \u7b2c {} \u9031\u76ee"


class SessionBus:
    """A private D-Bus session bus (dbus-daemon) for the `with` block, started with `env`."""

    def __init__(self, env=None):
        self._env = env

    def __enter__(self):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        env=self._env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            self.__exit__()
            raise RuntimeError("dbus-daemon did not start")
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def setUpModule():
    stack = contextlib.ExitStack()
    unittest.addModuleCleanup(stack.close)  # runs even when this fails half-way
    runtime = stack.enter_context(tempfile.TemporaryDirectory(prefix="nuvrel-runtime-"))
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        os.environ[name] = os.path.join(runtime, name.lower())
        os.mkdir(os.environ[name], 0o700)
    os.environ["FONTCONFIG_FILE"] = fontworld.suite_world()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = stack.enter_context(SessionBus()).address


def shown_on(date):
    """Title, date line and week line the window shows on `date`, from GNU date (C locale month names)."""
    week = expected_week(date)
    return f"[{week}] Nuvrel", english_date_text(date), WEEK_LINE.format(week)


def faketime_timestamp(start):
    """libfaketime's absolute timestamp: the clock starts at `start` and runs on."""
    return "@" + start.strftime("%Y-%m-%d %H:%M:%S")


def _faketime_env(**settings):
    # NO_FAKE_STAT: faked file times make fontconfig rewrite the system's font caches.
    return {"LD_PRELOAD": FAKETIME_LIB, "TZ": "UTC", "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1",
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0", **settings}


def fake_time(start):
    """Environment for a clock that starts at `start` (UTC) and runs on."""
    return _faketime_env(FAKETIME=faketime_timestamp(start))


def fake_time_file(path):
    """Environment for a clock set by the timestamp in file `path`, read again at every call."""
    return _faketime_env(FAKETIME_TIMESTAMP_FILE=path, FAKETIME_NO_CACHE="1")


class ClockFile:
    """The timestamp file libfaketime reads at every clock reading (fake_time_file), set to `start` first."""

    def __init__(self, directory, start):
        self.path = os.path.join(directory, "clock")
        self.set(start)

    def set(self, now):
        # Renamed over the old, so that a reading never sees half a timestamp.
        with open(self.path + ".new", "w") as f:
            f.write(faketime_timestamp(now))
        os.replace(self.path + ".new", self.path)


def own_threads(pid):
    """How many threads that the program started itself run in process `pid`, the main one aside.

    Qt's threads and the libraries' name themselves (QDBusConnection, QXcbEventQueue, llvmpipe-0);
    one that the program starts keeps the program's name.
    """
    tasks = os.listdir(f"/proc/{pid}/task")
    names = [open(f"/proc/{pid}/task/{task}/comm").read().strip() for task in tasks]
    return names.count(os.path.basename(NUVREL)[:15]) - 1


def accessible_app(process, timeout=20):
    """The AT-SPI application of `process` (a Popen), once it shows its window there."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == process.pid and app.childCount:
                return app
        # A process that has ended will not show up: say so now, not at the deadline.
        if process.poll() is not None:
            raise RuntimeError(f"process {process.pid} ended with status {process.returncode} before it showed "
                               "up on the accessibility bus")
        time.sleep(0.05)
    raise TimeoutError(f"process {process.pid} did not show up on the accessibility bus")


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
            self._app = accessible_app(self.process)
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


def main():
    unittest.main(verbosity=2)
