# SPDX-License-Identifier: MIT
"""A private X server for tests that need a real one, and the outside view of a window on it."""
import os
import subprocess
import time

from Xlib import X, Xatom, display as xdisplay, error, protocol


class XServer:
    """Xvfb on a free display number, no window manager; ends with the `with` block. With `tcp` it also
    takes connections on TCP port 6000 + number, from this host only (its default host list)."""

    def __init__(self, size="1024x768x24", tcp=False):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-listen" if tcp else "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.display = xdisplay.Display(self.name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.display.close()
        # Xvfb can miss a SIGTERM that comes just as it goes back to waiting for its clients (seen
        # under load: alive and answering minutes later); asked again, it ends and cleans up.
        for _ in range(5):
            self.process.terminate()
            try:
                self.process.wait(timeout=2)
                return
            except subprocess.TimeoutExpired:
                pass
        self.process.kill()
        self.process.wait()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(extra)
        return env

    def atom(self, name):
        return self.display.intern_atom(name)

    def top_levels(self, pid):
        """The mapped top-level windows of process `pid`."""
        found = []
        for window in self.display.screen().root.query_tree().children:
            try:
                prop = window.get_full_property(self.atom("_NET_WM_PID"), Xatom.CARDINAL)
                if prop and prop.value[0] == pid and window.get_attributes().map_state == X.IsViewable:
                    found.append(window)
            except error.BadWindow:  # destroyed since the tree was read
                continue
        return found

    def title(self, window):
        prop = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        return prop.value.decode("utf-8") if prop else None

    def wait_for_window(self, pid, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            windows = self.top_levels(pid)
            if windows:
                return windows
            time.sleep(0.05)
        raise TimeoutError(f"no window of process {pid} within {timeout} s")

    def close(self, window):
        """Ask the window to close as a window manager does: WM_DELETE_WINDOW."""
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.display.flush()
