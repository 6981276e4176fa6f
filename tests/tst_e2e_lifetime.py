#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The process ends with its window, however the window goes: destroyed by another X client, or with the X server."""
import subprocess
import time
import unittest

import e2e
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from e2e import Nuvrel
from xsession import XServer


class EndsWithWindow(unittest.TestCase):
    def wait_for_end(self, process, within=2):
        try:
            return process.wait(timeout=within)
        except subprocess.TimeoutExpired:
            self.fail(f"still running {within} s after its window went")

    def test_window_destroyed_by_another_client(self):
        # XDestroyWindow from the test's own connection, as `xdotool windowclose` does.
        with XServer() as x, Nuvrel(x) as nuvrel:
            nuvrel.window.destroy()
            x.display.sync()
            self.assertEqual(self.wait_for_end(nuvrel.process), 0)

    def test_x_server_gone(self):
        x = XServer()  # not closed as a `with` block would: its connection dies with it
        with Nuvrel(x) as nuvrel:
            x.process.kill()
            x.process.wait()
            started = time.monotonic()
            self.assertNotEqual(self.wait_for_end(nuvrel.process), 0)
            self.assertLess(time.monotonic() - started, 2)


if __name__ == "__main__":
    e2e.main()
