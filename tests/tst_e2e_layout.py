#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The window's frame and layout on a real X server, as the window manager and the user's eye see them."""
import datetime
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import e2e
import fontworld
import pyatspi
from Xlib import X, Xutil, error

from e2e import Nuvrel, fake_time
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from xsession import XServer

# _MOTIF_WM_HINTS bits, as Motif's MwmUtil.h defines them.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1 << 0, 1 << 1
MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1 << 1, 1 << 3, 1 << 4, 1 << 5
MWM_DECOR_RESIZEH, MWM_DECOR_MAXIMIZE = 1 << 2, 1 << 6

CLEAN_LOCALE = {"LC_ALL": "", "LC_TIME": "", "LANG": "", "LANGUAGE": ""}


def installed_locale(name):
    """The C library has `name`: locale(1) says nothing on its standard error."""
    return subprocess.run(["locale"], env={"LC_ALL": name}, capture_output=True, text=True).stderr == ""


def has_face_for(lang):
    return subprocess.run(["fc-list", f":lang={lang}", "family"], capture_output=True, text=True).stdout.strip() != ""


class Openbox:
    """openbox on `x` with its own HOME and configuration folders, for the `with` block."""

    def __init__(self, x):
        self._tmp = tempfile.TemporaryDirectory(prefix="nuvrel-openbox-")
        env = x.env(HOME=self._tmp.name, XDG_CONFIG_HOME=self._tmp.name, XDG_CACHE_HOME=self._tmp.name)
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Running once it holds the _NET_SUPPORTING_WM_CHECK window on the root.
        root = x.display.screen().root
        deadline = time.monotonic() + 10
        while root.get_full_property(x.atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType) is None:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.__exit__()
                raise RuntimeError("openbox did not start")
            time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self._tmp.cleanup()


class FixedFrame(unittest.TestCase):
    def test_offers_close_and_minimize_only(self):
        with XServer() as x, Nuvrel(x, **fake_time(datetime.datetime(2000, 9, 10, 12))) as nuvrel:
            hints = nuvrel.window.get_full_property(x.atom("_MOTIF_WM_HINTS"), x.atom("_MOTIF_WM_HINTS")).value
            flags, functions, decorations = hints[0], hints[1], hints[2]
            self.assertTrue(flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, hex(flags))
            self.assertEqual(functions & (MWM_FUNC_RESIZE | MWM_FUNC_MAXIMIZE), 0, hex(functions))
            self.assertEqual(functions & (MWM_FUNC_CLOSE | MWM_FUNC_MINIMIZE), MWM_FUNC_CLOSE | MWM_FUNC_MINIMIZE)
            self.assertEqual(decorations & (MWM_DECOR_RESIZEH | MWM_DECOR_MAXIMIZE), 0, hex(decorations))
            normal = nuvrel.window.get_wm_normal_hints()
            self.assertEqual((normal.min_width, normal.min_height), (normal.max_width, normal.max_height))

    def test_exact_size_at_every_scale(self):
        # Under openbox, which rounds a window's size to its resize increment: at 1.5 Qt asked for 2 px steps.
        if not shutil.which("openbox"):
            self.skipTest("openbox is missing (Debian package openbox)")
        env = dict(CLEAN_LOCALE, LC_ALL="en_US.UTF-8", **fake_time(datetime.datetime(2000, 9, 10, 12)))
        with XServer() as x, Openbox(x):
            for scale, size in (("1", (250, 170)), ("1.5", (375, 255)), ("2", (500, 340))):
                with self.subTest(f"x{scale}"):
                    process = subprocess.Popen([e2e.NUVREL], env=x.env(QT_SCALE_FACTOR=scale, **env),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    try:
                        window = managed_window(x, process.pid)
                        # The window manager sizes the window as it takes it, and again for each change of its hints.
                        deadline = time.monotonic() + 3
                        while True:
                            geometry = window.get_geometry()
                            if (geometry.width, geometry.height) == size or time.monotonic() > deadline:
                                break
                            time.sleep(0.05)
                        self.assertEqual((geometry.width, geometry.height), size)
                        normal = window.get_wm_normal_hints()
                        self.assertEqual(normal.flags & Xutil.PResizeInc, 0, "a resize increment on a fixed window")
                        self.assertEqual((normal.min_width, normal.min_height, normal.max_width, normal.max_height),
                                         size * 2)
                    finally:
                        process.kill()
                        process.wait()


def managed_window(x, pid, timeout=20):
    """The window of process `pid` that the window manager lists as a client, once it has framed it."""
    root = x.display.screen().root
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        clients = root.get_full_property(x.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        for id_ in clients.value if clients else ():
            window = x.display.create_resource_object("window", id_)
            try:
                owner = window.get_full_property(x.atom("_NET_WM_PID"), X.AnyPropertyType)
                framed = window.get_full_property(x.atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
            except error.BadWindow:  # an earlier program's, gone since the list was read
                continue
            if owner and owner.value[0] == pid and framed:
                return window
        time.sleep(0.05)
    raise TimeoutError(f"no managed window of process {pid} within {timeout} s")


# Each row: a locale, a day whose month's name is among that locale's tallest (or, for en_US and ja_JP,
# any), and the language fontconfig needs a face for. The month names are the C library's, through
# the window; the ink is what the X server holds after the window painted.
TALL_ROWS = [
    ("my_MM.UTF-8", datetime.date(2000, 7, 10), "my", "1"),
    ("bo_CN.UTF-8", datetime.date(2000, 1, 10), "bo", "1"),
    ("km_KH.UTF-8", datetime.date(2000, 12, 10), "km", "1"),
    ("ps_AF.UTF-8", datetime.date(2000, 5, 10), "ps", "1"),
    ("hi_IN.UTF-8", datetime.date(2000, 3, 10), "hi", "1"),
    ("ne_NP.UTF-8", datetime.date(2000, 1, 10), "ne", "1"),
    ("en_US.UTF-8", datetime.date(2000, 9, 10), "en", "1"),
    ("ja_JP.UTF-8", datetime.date(2000, 9, 10), "ja", "1"),
    # Scaled, as on a HiDPI screen.
    ("my_MM.UTF-8", datetime.date(2000, 7, 10), "my", "1.5"),
    ("km_KH.UTF-8", datetime.date(2000, 12, 10), "km", "1.5"),
    ("bo_CN.UTF-8", datetime.date(2000, 1, 10), "bo", "1.5"),
    ("hi_IN.UTF-8", datetime.date(2000, 3, 10), "hi", "1.5"),
    ("bo_CN.UTF-8", datetime.date(2000, 1, 10), "bo", "2"),
    ("my_MM.UTF-8", datetime.date(2000, 7, 10), "my", "2"),
]


class DateLineWhole(unittest.TestCase):
    def test_tall_scripts(self):
        with XServer() as x:
            for locale, date, lang, scale in TALL_ROWS:
                with self.subTest(f"{locale} {date.isoformat()} x{scale}"):
                    if not installed_locale(locale):
                        self.skipTest(f"locale {locale} is not installed (Debian locales-all)")
                    if not has_face_for(lang):
                        self.skipTest(f"no face for {lang} is installed (Debian fonts-noto-core)")
                    env = dict(CLEAN_LOCALE, LC_ALL=locale, QT_SCALE_FACTOR=scale, **fake_time(datetime.datetime.combine(date, datetime.time(12))))
                    with Nuvrel(x, **env) as nuvrel:
                        self.check_whole(nuvrel, float(scale))

    def check_whole(self, nuvrel, scale):
        # AT-SPI gives Qt's logical pixels; the X server holds device pixels.
        date_label, week_label = ([round(value * scale) for value in label.queryComponent().getExtents(
            pyatspi.WINDOW_COORDS)] for label in nuvrel.controls(pyatspi.ROLE_LABEL))
        x, y, width, height = date_label
        geometry = nuvrel.window.get_geometry()
        self.assertLessEqual(y + height, week_label[1], "the week line lies below the date line")
        self.assertLessEqual(week_label[1] + week_label[3], geometry.height)
        rows = self.rows(nuvrel, y, height, geometry.width)
        background = rows[-1][-1]
        inked = [row for row, pixels in enumerate(rows) if any(pixel != background for pixel in pixels[x:x + width])]
        self.assertTrue(inked, "the date line shows")
        self.assertNotIn(0, inked, "ink on the date label's first row: its top is cut")
        self.assertNotIn(height - 1, inked, "ink on the date label's last row: its bottom is cut")

    @staticmethod
    def rows(nuvrel, top, height, width):
        # Painted once the labels are on the accessibility bus: their texts were set before the first show.
        image = nuvrel.window.get_image(0, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        pixels = [bytes(image.data[i:i + 3]) for i in range(0, len(image.data), 4)]
        return [pixels[y * width:(y + 1) * width] for y in range(height)]


# The suite's fonts with IPA's Gothic faces in the place of Noto's CJK ones: IPAPGothic is the one
# proportional Japanese face.
IPAPGOTHIC_PACKAGES = tuple(package for package in fontworld.SUITE_PACKAGES if package != "fonts-noto-cjk") + (
    "fonts-ipafont-gothic",)


# Each row: a locale and a day whose month name IPAPGothic has only in full-width letters.
FULL_WIDTH_ROWS = [
    ("ru_RU.UTF-8", datetime.date(2000, 9, 28)),
    ("el_GR.UTF-8", datetime.date(2000, 9, 28)),
]


class NoFullWidth(unittest.TestCase):
    def test_letters_in_their_own_widths(self):
        try:
            ipafont = fontworld.world("ipapgothic", IPAPGOTHIC_PACKAGES)
        except fontworld.MissingPackage as missing:
            self.skipTest(str(missing))
        noto = os.environ["FONTCONFIG_FILE"]
        self.assertIn("Noto Sans CJK JP", fontworld.families(noto, ":lang=ja"))
        japanese = fontworld.families(ipafont, ":lang=ja")
        self.assertEqual(japanese, ["IPAGothic", "IPAPGothic"])
        with XServer() as x:
            for locale, date in FULL_WIDTH_ROWS:
                with self.subTest(locale):
                    if not installed_locale(locale):
                        self.skipTest(f"locale {locale} is not installed (Debian locales-all)")
                    env = dict(CLEAN_LOCALE, LC_ALL=locale, **fake_time(datetime.datetime.combine(date, datetime.time(12))))
                    with Nuvrel(x, FONTCONFIG_FILE=noto, **env) as nuvrel:
                        noto_width = self.ink_width(nuvrel)
                    with Nuvrel(x, FONTCONFIG_FILE=ipafont, **env) as nuvrel:
                        ipa_width = self.ink_width(nuvrel)
                    self.assertLessEqual(ipa_width, 1.2 * noto_width,
                                         f"{ipa_width} px in IPAPGothic, {noto_width} px in Noto Sans CJK JP")

    @staticmethod
    def ink_width(nuvrel):
        """The width of the date line's ink on the screen."""
        date_label = nuvrel.controls(pyatspi.ROLE_LABEL)[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        width = nuvrel.window.get_geometry().width
        rows = DateLineWhole.rows(nuvrel, date_label.y, date_label.height, width)
        background = rows[-1][-1]
        inked = [x_ for x_ in range(width) if any(row[x_] != background for row in rows)]
        return max(inked) - min(inked) + 1


if __name__ == "__main__":
    e2e.main()
