#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Hostile starts: a slow display, a session bus that does not answer, an X connection that breaks or
stalls, closed standard streams. Each ends in bounded time with a window, or with one line and status 1;
never a hang, never a signal."""
import contextlib
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import e2e
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from e2e import SessionBus
from xproxy import CutProxy, LatencyProxy
from tst_e2e_environment import free_display_number
from xsession import XServer


@contextlib.contextmanager
def frozen_bus():
    """A session bus whose daemon is stopped (SIGSTOP): it takes connections and never answers."""
    with SessionBus() as bus:
        bus.process.send_signal(signal.SIGSTOP)
        try:
            yield bus.address
        finally:
            bus.process.send_signal(signal.SIGCONT)


@contextlib.contextmanager
def deaf_bus():
    """A unix socket that takes connections as a bus would and never says a word."""
    with tempfile.TemporaryDirectory() as tmp, socket.socket(socket.AF_UNIX) as sock:
        path = os.path.join(tmp, "bus")
        sock.bind(path)
        sock.listen(16)
        yield f"unix:path={path}"


class HostileStarts(unittest.TestCase):
    def start(self, env, within, wrapper=()):
        """Runs nuvrel until it shows a window (then closes it) or ends; fails past `within` seconds."""
        started = time.monotonic()
        process = subprocess.Popen([*wrapper, e2e.NUVREL], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            window = None
            while process.poll() is None and time.monotonic() - started < within:
                windows = self.x.top_levels(process.pid)
                if windows:
                    [window] = windows
                    self.x.close(window)
                    process.wait(timeout=within)
                    break
                time.sleep(0.05)
            if process.poll() is None:
                self.fail(f"neither a window nor an end within {within} s")
            _, err = process.communicate(timeout=within)
            return window is not None, process.returncode, err.decode(), time.monotonic() - started
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()

    def check(self, name, env, within, expected, wrapper=(), said=None):
        """`expected` is "window", or the regular expression of the one line a failed start says; `said`,
        where given, is all a window's start says on stderr."""
        with self.subTest(name):
            shown, status, err, took = self.start(env, within, wrapper)
            self.assertGreaterEqual(status, 0, f"ended by signal {-status}: {err}")
            if expected == "window":
                self.assertTrue(shown, err)
                self.assertEqual(status, 0, err)
                if said is not None:
                    self.assertEqual(err, said)
            else:
                self.assertFalse(shown)
                self.assertEqual(status, 1, err)
                if expected:
                    self.assertRegex(err, expected)
                    self.assertEqual(len(err.splitlines()), 1, err)
            print(f"{name}: {took:.1f} s", flush=True)

    def setUp(self):
        self.x = self.enterContext(XServer(tcp=True))
        self.env = self.x.env(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def test_slow_display(self):
        # A bare Qt window on a 50 ms and a 200 ms link shows after 6.8 s and 26.8 s.
        for delay, within in (("0.05", 40), ("0.2", 150)):
            with LatencyProxy(self.x, float(delay)) as proxy:
                self.check(f"{delay} s each way", dict(self.env, DISPLAY=proxy.name), within, "window")

    def test_silent_bus(self):
        rows = {
            "frozen bus": (frozen_bus, {}),
            "frozen bus, GNOME": (frozen_bus, {"XDG_CURRENT_DESKTOP": "GNOME"}),
            "frozen bus, GTK theme": (frozen_bus, {"QT_QPA_PLATFORMTHEME": "gtk3"}),
            "deaf bus socket": (deaf_bus, {}),
        }
        for name, (bus, extra) in rows.items():
            with bus() as address:
                self.check(name, dict(self.env, DBUS_SESSION_BUS_ADDRESS=address, **extra), 15, "window",
                           said=f'nuvrel: the session bus "{address}" does not answer; starting without it\n')

    def test_broken_connection(self):
        # Byte counts from the server: inside the setup reply (the first 9 kB with this Xvfb), and after
        # it, while Qt asks for atoms, extensions and screens; through a local link, where Xlib ends the
        # process itself. A bare Qt window crashes on cuts between 10 and 14 kB; those are left out.
        for limit, local in ((0, False), (8, False), (3000, False), (20000, False), (30000, False), (15000, True)):
            with CutProxy(self.x, limit, local=local) as proxy:
                self.check(f"cut after {limit} bytes{', local' if local else ''}", dict(self.env, DISPLAY=proxy.name),
                           15, rf'^nuvrel: cannot open X display "{proxy.name}": the connection broke during the start$')

    def test_stalled_second_connection(self):
        # The first connection breaks, and the one that asks why is never answered.
        with CutProxy(self.x, 8, stall_after_cut=True) as proxy:
            self.check("stalled second connection", dict(self.env, DISPLAY=proxy.name), 15,
                       rf'^nuvrel: cannot open X display "{proxy.name}": it does not answer$')

    def test_no_such_screen(self):
        self.check("screen 5", dict(self.env, DISPLAY=f"{self.x.name}.5"), 15,
                   rf'^nuvrel: cannot open X display "{self.x.name}\.5": no such screen$')

    def test_closed_streams(self):
        # Started as `nuvrel <&- 2>&-`: no line to be seen, but an end all the same. With stderr closed
        # alone, the display connection could take its number, and a warning (here Qt's about
        # XDG_RUNTIME_DIR) would go to the X server.
        rows = {
            "closed stdin and stderr, no X server": (f":{free_display_number()}", 'exec "$0" <&- 2>&-', None),
            "closed stderr, a warning to give": (self.x.name, 'XDG_RUNTIME_DIR= exec "$0" 2>&-', "window"),
        }
        for name, (display, command, expected) in rows.items():
            self.check(name, dict(self.env, DISPLAY=display), 15, expected, wrapper=("sh", "-c", command))


if __name__ == "__main__":
    e2e.main()
