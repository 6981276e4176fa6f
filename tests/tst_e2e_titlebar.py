#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The window's title bar on a Wayland desktop that leaves title bars to the app (weston), in weston's screenshot.

weston runs on its X11 backend inside a private Xvfb: its headless backend has no seat, so no click
could reach a window there. Pointer events come from XTest on that Xvfb; pictures from weston's own
screenshooter, which its --debug option lets a client call.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

import e2e
import fontworld
from xsession import XServer

# The suite's fonts and VL Gothic, fontconfig's first face for "Sans Serif" in Japanese where it is
# installed: a monospace face, in which a title bar Qt drew itself would show it.
TITLE_PACKAGES = (*fontworld.SUITE_PACKAGES, "fonts-vlgothic")


def setUpModule():
    e2e.setUpModule()
    try:
        os.environ["FONTCONFIG_FILE"] = fontworld.world("vlgothic", TITLE_PACKAGES)
    except fontworld.MissingPackage as missing:
        raise unittest.SkipTest(str(missing))


SIZE = (480, 360)
PANEL_HEIGHT = 32  # weston's desktop-shell panel, across the top


def read_png(path):
    """Luma rows (0-255) of an 8-bit RGB or RGBA PNG without interlace, as weston writes them."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, compressed = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
    assert depth == 8 and colour in (2, 6) and not interlace, (depth, colour, interlace)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                up_left = previous[i - bpp] if i >= bpp else 0
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        rows.append([(line[i] * 299 + line[i + 1] * 587 + line[i + 2] * 114) // 1000 for i in range(0, stride, bpp)])
        previous = line
    return rows


def runs(columns):
    """(first, last) of each stretch of True in `columns`."""
    found, start = [], None
    for x, inked in enumerate(columns + [False]):
        if inked and start is None:
            start = x
        elif not inked and start is not None:
            found.append((start, x - 1))
            start = None
    return found


def ink_mask(band):
    """Ink: darker than the bar by more than half the darkest pixel's contrast."""
    values = sorted(v for row in band for v in row)
    background, darkest = values[len(values) // 2], values[0]
    if background - darkest < 40:
        raise ValueError("no ink in the band")
    threshold = background - (background - darkest) / 2
    return [[v < threshold for v in row] for row in band]


def ink_groups(band):
    """Stretches of inked columns, those less than 8 columns apart joined: the icon, the title, the boxes."""
    mask = ink_mask(band)
    groups = []
    for run in runs([any(row[x] for row in mask) for x in range(len(band[0]))]):
        if groups and run[0] - groups[-1][-1][1] < 8:
            groups[-1].append(run)
        else:
            groups.append([run])
    return groups


def ink_middle_row(band, first, last):
    """The middle of the rows that have ink between columns `first` and `last`."""
    inked = [y for y, row in enumerate(ink_mask(band)) if any(row[first:last + 1])]
    return (inked[0] + inked[-1]) // 2


class Weston:
    """weston with XWayland on a private Xvfb, its own socket and log; ends with the `with` block."""

    def __init__(self):
        self._xvfb = XServer(size="%dx%dx24" % SIZE)
        self._dir = tempfile.TemporaryDirectory(prefix="nuvrel-weston-")
        self.socket = f"nuvrel-titlebar-{os.getpid()}"
        log = os.path.join(self._dir.name, "weston.log")
        self.process = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", f"--width={SIZE[0]}", f"--height={SIZE[1]}",
             f"--socket={self.socket}", "--idle-time=0", "--shell=desktop-shell.so", "--xwayland", "--debug",
             f"--log={log}"], env=self._xvfb.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        self.x_display = None
        while self.x_display is None and time.monotonic() < deadline and self.process.poll() is None:
            with open(log, "a+") as file:
                file.seek(0)
                for line in file:
                    if "xserver listening on display " in line:
                        self.x_display = line.split("xserver listening on display ")[1].split()[0]
            time.sleep(0.05)
        if self.x_display is None:
            self.__exit__()
            raise RuntimeError("weston did not start XWayland")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        self._xvfb.__exit__()
        self._dir.cleanup()

    def env(self, **extra):
        """A client's environment on this desktop: its Wayland socket and its XWayland display."""
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env.update(WAYLAND_DISPLAY=self.socket, DISPLAY=self.x_display, **extra)
        return env

    def screenshot(self):
        subprocess.run(["weston-screenshooter"], cwd=self._dir.name, env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        [path] = glob.glob(os.path.join(self._dir.name, "wayland-screenshot-*.png"))
        try:
            return read_png(path)
        finally:
            os.remove(path)

    def click(self, x, y, times=1):
        # weston's X11 backend moves its pointer by the X pointer's steps: to the corner first, where
        # it stops, and then by exactly (x, y).
        for command in (["mousemove", "0", "0"], ["mousemove", str(x), str(y)],
                        ["click", "--repeat", str(times), "--delay", "80", "1"]):
            subprocess.run(["xdotool", *command], env=self._xvfb.env(), check=True)


def title_bar(shot):
    """The window's top band in `shot`: (its top row, its left column, the band's luma rows).

    The window's face and frame are light, weston's panel is dark and its background mid-grey. The
    band is 30 rows: the bar, then the window's empty margin above the date.
    """
    light = [(x, y) for y in range(PANEL_HEIGHT, len(shot)) for x, v in enumerate(shot[y]) if v >= 180]
    if not light:
        raise ValueError("no window on the screen")
    top = min(y for _, y in light)
    left = min(x for x, _ in light)
    right = max(x for x, _ in light)
    return top, left, [row[left:right + 1] for row in shot[top:top + 30]]


def window_box(shot):
    """(top, left, bottom, right) of the light window on the screen: the rows and columns with 100 light
    pixels or more, which the pointer (20 by 12 pixels) has not."""
    light = [[v >= 180 for v in row] for row in shot[PANEL_HEIGHT:]]
    rows = [y + PANEL_HEIGHT for y, row in enumerate(light) if sum(row) >= 100]
    columns = [x for x in range(len(shot[0])) if sum(row[x] for row in light) >= 100]
    if not rows or not columns:
        raise ValueError("no window on the screen")
    return rows[0], columns[0], rows[-1], columns[-1]


def settled_bar(test, weston):
    """top, left and band of the window's title bar once two screenshots in a row show the same bar."""
    deadline = time.monotonic() + 20
    seen = None
    while True:
        try:
            top, left, band = title_bar(weston.screenshot())
            groups = ink_groups(band)
        except ValueError:
            groups = None
        if groups is not None and len(groups) >= 3 and (top, left, groups) == seen:
            return top, left, band, groups
        seen = None if groups is None else (top, left, groups)
        test.assertLess(time.monotonic(), deadline, "the window's title bar never showed")


def boxes_right_of_title(band, groups):
    """The boxes' runs of inked columns right of the centred title; one narrower than 3 is the frame's edge."""
    middle = len(band[0]) / 2
    title = min(groups, key=lambda group: abs((group[0][0] + group[-1][1]) / 2 - middle))
    return title, [run for group in groups for run in group if run[0] > title[-1][1] and run[1] - run[0] >= 2]


# Each row: what is clicked on the bar Qt draws itself on native Wayland, how often, and the status the
# process ends with (None: it lives on, its window where it was, at its size, unless minimized).
NATIVE_ROWS = [
    ("maximize box", 1, None),
    ("maximize box", 2, None),
    ("title", 2, None),
    ("minimize box", 1, None),
    ("close box", 1, 0),
]


class NativeTitleBar(unittest.TestCase):
    """QT_QPA_PLATFORM=wayland, as a user sets it: Qt 6.4 draws the bar, with a maximize box whatever
    the window's flags, and weston ends a client whose maximized window is not the size it configured."""

    def setUp(self):
        for tool in ("weston", "weston-screenshooter", "Xwayland", "Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")

    def test_boxes(self):
        for target, times, status in NATIVE_ROWS:
            with self.subTest(f"{target} x{times}"), Weston() as weston, \
                    tempfile.TemporaryFile(mode="w+") as log:
                # WAYLAND_DEBUG: every request and event, and the compositor's error, on stderr. Qt 6.4's
                # Wayland client leaves libwayland-client's proxies unfreed when it ends: the rows judge
                # the window and its end, not that.
                nuvrel = subprocess.Popen([e2e.NUVREL], stdout=subprocess.DEVNULL, stderr=log,
                                          env=weston.env(QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client",
                                                         ASAN_OPTIONS="detect_leaks=0"))
                try:
                    top, left, band, groups = settled_bar(self, weston)
                    box = window_box(weston.screenshot())
                    title, boxes = boxes_right_of_title(band, groups)
                    self.assertEqual(len(boxes), 3, f"boxes right of the title: {boxes}")
                    first, last = {"minimize box": boxes[0], "maximize box": boxes[1], "close box": boxes[2],
                                   "title": (title[0][0], title[-1][1])}[target]
                    weston.click(left + (first + last) // 2, top + ink_middle_row(band, first, last), times)
                    if status is not None:
                        ended = nuvrel.wait(timeout=10)
                        log.seek(0)
                        self.assertEqual(ended, status, log.read()[-3000:])
                        continue
                    time.sleep(1)
                    if target != "minimize box":
                        # A click on Refresh, which keeps 13 px from the right and 9 from the bottom of the
                        # window's face (65 by 25 at 96 dpi), inside Qt's 3 px frame: the window draws anew,
                        # in whatever state the compositor holds it.
                        weston.click(box[3] - 3 - 13 - 32, box[2] - 3 - 9 - 12)
                        time.sleep(1)
                    log.seek(0)
                    protocol = log.read()
                    errors = [line for line in protocol.splitlines() if "error" in line.lower()]
                    self.assertIsNone(nuvrel.poll(), errors)
                    self.assertEqual(errors, [])
                    # The window's geometry as it told the compositor, the last time as the first.
                    geometries = re.findall(r"-> xdg_surface@\d+\.set_window_geometry\((.*)\)", protocol)
                    self.assertEqual(geometries[-1], geometries[0])
                    if target != "minimize box":
                        settled_bar(self, weston)
                        self.assertEqual(window_box(weston.screenshot()), box)
                finally:
                    if nuvrel.poll() is None:
                        nuvrel.kill()
                    nuvrel.wait()


class TitleBar(unittest.TestCase):
    def setUp(self):
        for tool in ("weston", "weston-screenshooter", "Xwayland", "Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")

    def test_proportional_title_close_box_only_and_close_click_ends(self):
        # As on GNOME, whose shell draws no title bar for a Wayland client, as weston does not: the window
        # goes to XWayland, where the shell draws the bar.
        with Weston() as weston:
            nuvrel = subprocess.Popen([e2e.NUVREL], env=weston.env(XDG_CURRENT_DESKTOP="GNOME"), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
            try:
                # Until two screenshots in a row show the same bar: the window and its frame are drawn.
                top, left, band, groups = settled_bar(self, weston)

                # The bar holds the icon, the title, centred, and right of it the boxes. weston 10's own bar
                # for an X window has a close box and, where the window's Motif hints allow maximizing, a
                # maximize box beside it (as it draws for a resizable Qt window); the bar Qt 6.4 draws
                # itself has minimize, maximize and close whatever the window's flags.
                # Each box is a run of inked columns of its own; a run narrower than 3 is the frame's edge.
                middle = len(band[0]) / 2
                title = min(groups, key=lambda group: abs((group[0][0] + group[-1][1]) / 2 - middle))
                boxes = [run for group in groups for run in group if run[0] > title[-1][1] and run[1] - run[0] >= 2]
                self.assertEqual(len(boxes), 1, f"boxes right of the title: {boxes}")

                # "Nuvrel", the title's last six glyphs. In a monospace face every glyph's centre is one cell
                # after the last: 7 px apart in Qt 6.4's bar, which draws in VL Gothic (fontconfig's match for
                # "Sans Serif" in Japanese, in this module's fonts). In a proportional face the steps differ:
                # in weston's bar 10 px from "N" to "u", 6 px from "r" to "l".
                centres = [(first + last) / 2 for first, last in title[-6:]]
                steps = [b - a for a, b in zip(centres, centres[1:])]
                self.assertGreaterEqual(max(steps) - min(steps), 2, f"glyph centres {centres} of {title}")

                # A click on the close box ends the process, as closing the window does.
                first, last = boxes[0]
                weston.click(left + (first + last) // 2, top + ink_middle_row(band, first, last))
                self.assertEqual(nuvrel.wait(timeout=10), 0)
            finally:
                if nuvrel.poll() is None:
                    nuvrel.kill()
                nuvrel.communicate()


if __name__ == "__main__":
    e2e.main()
