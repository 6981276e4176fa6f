#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The window under a headless Wayland compositor (weston), read through AT-SPI."""
import datetime
import os
import socket
import subprocess
import tempfile
import time
import unittest

import e2e
import pyatspi
from e2e import WEEK_LINE, accessible_app, fake_time
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)


def accepts_connections(path, server, deadline):
    """Whether the server process listening on the Unix socket `path` accepts a connection before `deadline`."""
    while time.monotonic() < deadline and server.poll() is None:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            try:
                client.connect(path)
                return True
            except (FileNotFoundError, ConnectionRefusedError):
                pass
        time.sleep(0.05)
    return False


class Wayland(unittest.TestCase):
    def test_starts_and_reads_right(self):
        name = f"nuvrel-wayland-{os.getpid()}"
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={name}",
                                   "--idle-time=0", "--shell=desktop-shell.so"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The socket file appears at bind(), a moment before weston listens: a client that
            # connects in between is refused and ends. Wait until a connection is accepted.
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
            self.assertTrue(accepts_connections(path, weston, deadline=time.monotonic() + 20), "weston did not start")
            # WAYLAND_DEBUG logs every request the client sends; a file, since it is more than a pipe holds.
            env.update(WAYLAND_DISPLAY=name, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       WAYLAND_DEBUG="client", **fake_time(datetime.datetime(2000, 9, 10, 12)))
            log = tempfile.TemporaryFile(mode="w+")
            nuvrel = subprocess.Popen([e2e.NUVREL], env=env, stdout=subprocess.DEVNULL, stderr=log)
            try:
                try:
                    frame = accessible_app(nuvrel)[0]
                except RuntimeError as error:
                    log.seek(0)
                    self.fail(f"{error}: {log.read()[-2000:]}")
                self.assertEqual(frame.name, "[38] Nuvrel")
                labels = [c.name for c in frame if c.getRole() == pyatspi.ROLE_LABEL]
                self.assertEqual(labels, ["10, September", WEEK_LINE.format(38)])
                self.assertIsNone(nuvrel.poll())
                # The start's thread (fontconfig's) ends before the window shows.
                self.assertEqual(e2e.own_threads(nuvrel.pid), 0)
                log.seek(0)
                # The shell matches the window to the desktop entry and icon by this id.
                self.assertRegex(log.read(), r'xdg_toplevel@\d+\.set_app_id\("org\.nuvrel\.Nuvrel"\)')
            finally:
                nuvrel.terminate()
                nuvrel.communicate(timeout=10)
                log.close()
        finally:
            weston.terminate()
            weston.wait()


if __name__ == "__main__":
    e2e.main()
