#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a bad environment gets: no display, broken locale names, no Japanese font. Never a crash."""
import datetime
import os
import subprocess
import tempfile
import unittest

import e2e
from e2e import Nuvrel, WEEK_LINE, fake_time
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from xsession import XServer

START = datetime.datetime(2000, 9, 10, 12)
SHOWN = ("[38] Nuvrel", "10, September", WEEK_LINE.format(38))


def run_without_window(**env):
    clean = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return subprocess.run([e2e.NUVREL], env=dict(clean, **env), capture_output=True, text=True, timeout=20)


class NoDisplay(unittest.TestCase):
    def check_one_line(self, result):
        self.assertEqual(result.returncode, 1, "exit status 1, not an abort (-6) or a crash")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("cannot open a display", lines[0])
        self.assertIn("DISPLAY", lines[0])
        self.assertEqual(result.stdout, "")

    def test_no_display_at_all(self):
        self.check_one_line(run_without_window())

    def test_display_without_server(self):
        self.check_one_line(run_without_window(DISPLAY=":4242"))

    def test_wayland_display_without_compositor(self):
        self.check_one_line(run_without_window(WAYLAND_DISPLAY="nuvrel-nothing-here"))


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
        with tempfile.TemporaryDirectory() as tmp:
            config = os.path.join(tmp, "fonts.conf")
            with open(config, "w") as f:
                f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                        "<dir>/usr/share/fonts/truetype/dejavu</dir>"
                        f"<cachedir>{tmp}/cache</cachedir></fontconfig>")
            families = subprocess.run(["fc-list", ":lang=ja", "family"], capture_output=True, text=True,
                                      env=dict(os.environ, FONTCONFIG_FILE=config)).stdout
            self.assertEqual(families.strip(), "", "the Japanese faces are hidden")
            with XServer() as x, Nuvrel(x, FONTCONFIG_FILE=config, **fake_time(START)) as nuvrel:
                self.assertEqual(nuvrel.shown(), SHOWN)
                self.assertEqual(nuvrel.close(), 0)


if __name__ == "__main__":
    e2e.main()
