#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a bad environment gets: no display or platform plugin, broken locale names, no Japanese font.
Never a crash or a hang."""
import datetime
import os
import socket
import subprocess
import tempfile
import time
import unittest

import e2e
import fontworld
from e2e import Nuvrel, WEEK_LINE, fake_time
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from xsession import XServer

START = datetime.datetime(2000, 9, 10, 12)
SHOWN = ("[38] Nuvrel", "10, September", WEEK_LINE.format(38))


def run_without_window(**env):
    clean = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return subprocess.run([e2e.NUVREL], env=dict(clean, **env), capture_output=True, text=True, timeout=30)


def free_display_number():
    """A display number no X server here uses."""
    return next(n for n in range(4242, 5000) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                and not os.path.exists(f"/tmp/.X{n}-lock"))


def silent_display(sock):
    """Listens on a free X display over TCP (port 6000 + number) and never answers."""
    for number in range(100, 1000):
        try:
            sock.bind(("127.0.0.1", 6000 + number))
        except OSError:
            continue
        sock.listen(4)
        return f"127.0.0.1:{number}"
    raise RuntimeError("no free port for a silent display")


class StartFailures(unittest.TestCase):
    """Each failure to start: status 1 (not an abort or a hang), and nuvrel's own line last on stderr,
    after what Qt and the libraries said."""

    def check(self, result, lines):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, "")
        got = result.stderr.splitlines()
        self.assertGreaterEqual(len(got), len(lines), result.stderr)
        for line, expected in zip(got[len(got) - len(lines):], lines):
            self.assertRegex(line, expected, result.stderr)

    def test_failures(self):
        with tempfile.TemporaryDirectory() as tmp, XServer() as x:
            # A library the xcb plugin needs, present but unloadable.
            broken = os.path.join(tmp, "broken")
            os.mkdir(broken)
            open(os.path.join(broken, "libxcb-xkb.so.1"), "w").close()
            nowhere = f":{free_display_number()}"
            rows = {
                "plugin missing": ({"DISPLAY": x.name, "QT_QPA_PLATFORM": "nonexistent"},
                                   [r'^qt\.qpa\.plugin: Could not find the Qt platform plugin "nonexistent" in ""$',
                                    r'^nuvrel: the Qt platform plugin "nonexistent" could not start$']),
                "xcb dependency broken": ({"DISPLAY": x.name, "LD_LIBRARY_PATH": broken},
                                          [r'^qt\.qpa\.plugin: Could not load the Qt platform plugin "xcb" in "" even '
                                           r'though it was found\.$', rf'^nuvrel: cannot open X display "{x.name}"$']),
                "no display": ({}, [r"^nuvrel: cannot open a display: neither DISPLAY \(X11\) nor WAYLAND_DISPLAY "
                                    r"\(Wayland\) is set$"]),
                "no X server": ({"DISPLAY": nowhere},
                                [rf'^qt\.qpa\.xcb: could not connect to display {nowhere}$', r'^qt\.qpa\.plugin: ',
                                 rf'^nuvrel: cannot open X display "{nowhere}"$']),
                "unix display, no X server": ({"DISPLAY": f"unix{nowhere}"},
                                              [rf'^nuvrel: cannot open X display "unix{nowhere}"$']),
                "not a display name": ({"DISPLAY": "nuvrel"}, [r'^nuvrel: cannot open X display "nuvrel"$']),
                # .invalid is never a host (RFC 6761).
                "unknown host": ({"DISPLAY": "nuvrel.invalid:0"}, [r'^nuvrel: cannot open X display "nuvrel.invalid:0"$']),
                "no compositor": ({"WAYLAND_DISPLAY": "nuvrel-nothing-here"},
                                  [r"^qt\.qpa\.plugin: ", r'^nuvrel: cannot open Wayland display "nuvrel-nothing-here"; cannot open an X '
                                   r"display: DISPLAY is not set$"]),
            }
            for name, (env, lines) in rows.items():
                with self.subTest(name):
                    self.check(run_without_window(**env), lines)

    def test_refusing_server(self):
        # The server knows one cookie, the client offers another: Xvfb refuses with its reason, which
        # libxcb writes to stderr before the line.
        with tempfile.TemporaryDirectory() as tmp:
            server_auth, client_auth = os.path.join(tmp, "server"), os.path.join(tmp, "client")
            subprocess.run(["xauth", "-q", "-f", server_auth, "add", ":0", "MIT-MAGIC-COOKIE-1", "11" * 16], check=True)
            read, write = os.pipe()
            server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-auth", server_auth, "-nolisten", "tcp"],
                                      pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            try:
                with os.fdopen(read) as pipe:
                    display = ":" + pipe.readline().strip()
                subprocess.run(["xauth", "-q", "-f", client_auth, "add", display, "MIT-MAGIC-COOKIE-1", "22" * 16],
                               check=True)
                reason = "Invalid MIT-MAGIC-COOKIE-1 key"
                result = run_without_window(DISPLAY=display, XAUTHORITY=client_auth)
                self.assertIn(reason, result.stderr)
                self.check(result, [f'^nuvrel: cannot open X display "{display}"$'])
            finally:
                server.terminate()
                server.wait()

    def test_silent_display(self):
        with socket.socket() as sock:
            display = silent_display(sock)
            started = time.monotonic()
            result = run_without_window(DISPLAY=display)
            self.assertLess(time.monotonic() - started, 10)
            self.check(result, [rf'^nuvrel: cannot open X display "{display}": no answer in 5 s$'])


class Diagnostics(unittest.TestCase):
    """What Qt says during the start reaches stderr as Qt says it."""

    def test_plugin_debug_output(self):
        with XServer() as x:
            with self.subTest("started"):
                with Nuvrel(x, QT_DEBUG_PLUGINS="1") as nuvrel:
                    self.assertEqual(nuvrel.close(), 0)
                    stderr = nuvrel.process.stderr.read().decode()
                self.assertRegex(stderr, r'"\S+/platforms/libqxcb\.so" loaded library')
            with self.subTest("failed"):
                result = run_without_window(DISPLAY=x.name, QT_QPA_PLATFORM="nonexistent", QT_DEBUG_PLUGINS="1")
                self.assertEqual(result.returncode, 1)
                self.assertIn("checking directory path", result.stderr)
                self.assertEqual(result.stderr.splitlines()[-1],
                                 'nuvrel: the Qt platform plugin "nonexistent" could not start')


    def test_held_messages_keep_their_context(self):
        # Qt writes a context it was not given as "unknown" and shows %{if-category} only for a real
        # category: a bare QApplication without XDG_RUNTIME_DIR gives this very line.
        pattern = "%{file}|%{function}|%{line}|%{if-category}%{category}: %{endif}%{message}"
        with XServer() as x, Nuvrel(x, QT_MESSAGE_PATTERN=pattern, XDG_RUNTIME_DIR="") as nuvrel:
            self.assertEqual(nuvrel.close(), 0)
            stderr = nuvrel.process.stderr.read().decode()
        self.assertRegex(stderr, r"(?m)^unknown\|unknown\|0\|QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "
                                 r"'[^']+'$")


class BrokenLocales(unittest.TestCase):
    def test_english_month_names_and_quiet(self):
        rows = [{"LC_TIME": "xx_YY"}, {"LANG": "garbage"}, {"LC_ALL": "C"}, {"LC_ALL": "POSIX"},
                {"LC_TIME": "de_DE.NOPE@x"}, {"LANG": "ja_JP.EUC-JP"}]
        with XServer() as x:
            for env in rows:
                with self.subTest(str(env)):
                    clean = {"LC_ALL": "", "LC_TIME": "", "LANG": "", "LANGUAGE": ""}
                    with Nuvrel(x, **fake_time(START), **dict(clean, **env)) as nuvrel:
                        shown = nuvrel.shown()
                        if "EUC" in str(env):  # a real locale, only not UTF-8: its own month name
                            self.assertEqual(shown[1], "10, 9\u6708")
                        else:
                            self.assertEqual(shown, SHOWN)
                        self.assertEqual(nuvrel.close(), 0)
                        self.assertEqual(nuvrel.process.stderr.read().decode(), "", "no warnings")


class NoJapaneseFont(unittest.TestCase):
    def test_starts_with_what_fontconfig_has(self):
        # A fontconfig that knows DejaVu alone: no face can draw the kana and kanji.
        config = fontworld.world("dejavu", ["fonts-dejavu-core"])
        self.assertEqual(fontworld.families(config, ":lang=ja"), [], "the Japanese faces are hidden")
        with XServer() as x, Nuvrel(x, FONTCONFIG_FILE=config, **fake_time(START)) as nuvrel:
            self.assertEqual(nuvrel.shown(), SHOWN)
            self.assertEqual(nuvrel.close(), 0)


if __name__ == "__main__":
    e2e.main()
