#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real window on a real X server: first frame, the accessibility tree, keys, midnight, closing."""
import datetime
import select
import subprocess
import tempfile
import time
import unittest

import e2e
import pyatspi
from Xlib import X

from e2e import ClockFile, Nuvrel, WEEK_LINE, fake_time, fake_time_file, shown_on
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from gnudate import english_date_text
from xsession import XServer


def next_event(x, deadline):
    """The X server's next event, or None once `deadline` (monotonic) has passed."""
    while not x.display.pending_events():
        if not select.select([x.display], [], [], max(0, deadline - time.monotonic()))[0]:
            return None
    return x.display.next_event()


class FirstFrame(unittest.TestCase):
    def test_filled_when_first_mapped(self):
        with XServer() as x:
            root = x.display.screen().root
            root.change_attributes(event_mask=X.SubstructureNotifyMask)
            x.display.sync()
            process = subprocess.Popen([e2e.NUVREL], env=x.env(**fake_time(datetime.datetime(2000, 9, 10, 12))),
                                       stderr=subprocess.DEVNULL)
            try:
                titles_at_map, title_changes_after_map, mapped = [], 0, None
                deadline = time.monotonic() + 20
                # Once mapped, a second more to see any title set late.
                while (event := next_event(x, deadline)) is not None:
                    if event.type == X.CreateNotify and event.parent == root:
                        event.window.change_attributes(event_mask=X.PropertyChangeMask)
                        x.display.sync()
                    elif event.type == X.MapNotify and event.event == root:
                        titles_at_map.append(x.title(event.window))
                        if mapped is None:
                            mapped, deadline = event.window, time.monotonic() + 1
                    elif (event.type == X.PropertyNotify and mapped is not None and event.window == mapped
                          and event.atom == x.atom("_NET_WM_NAME")):
                        title_changes_after_map += 1
                self.assertEqual(titles_at_map, ["[38] Nuvrel"], "one window, titled when first mapped")
                self.assertEqual(title_changes_after_map, 0)
            finally:
                process.kill()
                process.wait()


class Window(unittest.TestCase):
    def test_accessibility_tree(self):
        with XServer() as x, Nuvrel(x, **fake_time(datetime.datetime(2000, 9, 10, 12))) as nuvrel:
            frame = nuvrel.frame()
            self.assertEqual(frame.getRole(), pyatspi.ROLE_FRAME)
            self.assertEqual(frame.name, "[38] Nuvrel")
            self.assertEqual(nuvrel.labels(), ["10, September", WEEK_LINE.format(38)])
            [button] = nuvrel.controls(pyatspi.ROLE_PUSH_BUTTON)
            self.assertEqual(button.name, "Refresh")
            nuvrel.focus()
            deadline = time.monotonic() + 5
            while not button.getState().contains(pyatspi.STATE_FOCUSED) and time.monotonic() < deadline:
                time.sleep(0.05)
                button.clearCache()
            self.assertTrue(button.getState().contains(pyatspi.STATE_FOCUSED))
            for label in nuvrel.controls(pyatspi.ROLE_LABEL):
                self.assertFalse(label.getState().contains(pyatspi.STATE_FOCUSABLE))
            actions = button.queryAction()
            names = [actions.getName(i) for i in range(actions.nActions)]
            self.assertIn("Press", names)

    def test_no_thread_of_the_start_left(self):
        # The fontconfig warm-up ends before the window shows; the window has the one thread.
        with XServer() as x, Nuvrel(x) as nuvrel:
            nuvrel.frame()
            self.assertEqual(e2e.own_threads(nuvrel.process.pid), 0)

    def test_press_action_and_keys_refresh(self):
        # Before each press the clock moves on a day: the press shows it, nothing before it does.
        day = datetime.date(2000, 9, 10)
        with tempfile.TemporaryDirectory(prefix="nuvrel-clock-") as tmp:
            clock = ClockFile(tmp, datetime.datetime.combine(day, datetime.time(12)))
            with XServer() as x, Nuvrel(x, **fake_time_file(clock.path)) as nuvrel:
                nuvrel.focus()
                [button] = nuvrel.controls(pyatspi.ROLE_PUSH_BUTTON)
                actions = button.queryAction()
                press = [actions.getName(i) for i in range(actions.nActions)].index("Press")
                ways = {"Press action": lambda: actions.doAction(press), "Alt+R": lambda: nuvrel.key("alt+r"),
                        "Return": lambda: nuvrel.key("Return"), "KP_Enter": lambda: nuvrel.key("KP_Enter"),
                        "space": lambda: nuvrel.key("space")}
                for way, press_it in ways.items():
                    day += datetime.timedelta(days=1)
                    with self.subTest(f"{way} {day.isoformat()}"):
                        before = nuvrel.shown()
                        clock.set(datetime.datetime.combine(day, datetime.time(12)))
                        self.assertEqual(nuvrel.shown(), before, "nothing changes by itself")
                        press_it()
                        self.assertEqual(nuvrel.wait_for_change(before), shown_on(day))

    def test_midnight(self):
        rows = [  # opened at 23:59:58 on the first date; pressed after midnight
            (datetime.date(2000, 9, 16), "38", "17, September", "39"),   # Saturday to Sunday
            (datetime.date(2000, 12, 31), "54", "1, January", "1"),      # leap year begun on a Saturday
            (datetime.date(2022, 12, 31), "53", "1, January", "1"),
        ]
        for day, week_before, date_after, week_after in rows:
            with self.subTest(day.isoformat()), tempfile.TemporaryDirectory(prefix="nuvrel-clock-") as tmp:
                clock = ClockFile(tmp, datetime.datetime.combine(day, datetime.time(23, 59, 58)))
                with XServer() as x, Nuvrel(x, **fake_time_file(clock.path)) as nuvrel:
                    before = nuvrel.shown()
                    self.assertEqual(before, (f"[{week_before}] Nuvrel", english_date_text(day),
                                              WEEK_LINE.format(week_before)))
                    clock.set(datetime.datetime.combine(day + datetime.timedelta(days=1), datetime.time(0, 0, 1)))
                    self.assertEqual(nuvrel.shown(), before, "nothing changes at midnight by itself")
                    nuvrel.focus()
                    nuvrel.key("Return")
                    after = nuvrel.wait_for_change(before)
                    self.assertEqual(after, (f"[{week_after}] Nuvrel", date_after, WEEK_LINE.format(week_after)))

    def test_close_keys_end_process(self):
        for keys in ("ctrl+q", "ctrl+w", "Escape"):
            with self.subTest(keys), XServer() as x, Nuvrel(x) as nuvrel:
                nuvrel.focus()
                nuvrel.key(keys)
                self.assertEqual(nuvrel.process.wait(timeout=5), 0)

    def test_close_ends_process(self):
        with XServer() as x, Nuvrel(x) as nuvrel:
            started = time.monotonic()
            self.assertEqual(nuvrel.close(), 0)
            self.assertLess(time.monotonic() - started, 1)
            self.assertEqual(x.top_levels(nuvrel.process.pid), [])


# Each row: the desktop (XDG_CURRENT_DESKTOP), and whether it underlines mnemonics only while Alt is held.
MNEMONIC_ROWS = [
    ("GNOME", True),
    ("KDE", True),
    ("ubuntu:GNOME", True),
    ("XFCE", False),   # Qt's style says always, and this desktop does not say otherwise
    ("", False),
]


class Mnemonic(unittest.TestCase):
    def test_underlined_as_the_desktop_shows_it(self):
        shown = {}
        with XServer() as x:
            for desktop, on_alt in MNEMONIC_ROWS:
                with self.subTest(desktop or "no desktop"), Nuvrel(x, XDG_CURRENT_DESKTOP=desktop) as nuvrel:
                    nuvrel.focus()
                    [button] = nuvrel.controls(pyatspi.ROLE_PUSH_BUTTON)
                    box = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)

                    def looks(before=None, wait=0.5):
                        # The button's pixels, once they differ from `before` or after `wait` seconds.
                        deadline = time.monotonic() + wait
                        while True:
                            pixels = nuvrel.window.get_image(box.x, box.y, box.width, box.height, X.ZPixmap,
                                                             0xFFFFFFFF).data
                            if pixels != before or time.monotonic() > deadline:
                                return pixels
                            time.sleep(0.02)

                    idle = looks()
                    subprocess.run(["xdotool", "keydown", "Alt_L"], env=x.env(), check=True)
                    held = looks(idle)
                    subprocess.run(["xdotool", "keyup", "Alt_L"], env=x.env(), check=True)
                    released = looks(held)
                    shown[desktop] = idle, held
                    # Compared whole; the pixels themselves would say nothing in a failure.
                    if on_alt:
                        self.assertTrue(idle != held, "Alt shows the underline")
                        self.assertTrue(released == idle, "released, Alt hides it again")
                    else:
                        self.assertTrue(idle == held, "Alt changes nothing")
                        self.assertTrue(idle == shown["GNOME"][1], "underlined as GNOME shows it with Alt held")


class Dates(unittest.TestCase):
    def test_clock_extremes(self):
        for day in ("1970-01-01", "2038-01-19", "2038-01-20", "2100-02-28", "2100-03-01", "9999-12-31"):
            with self.subTest(day):
                date = datetime.date.fromisoformat(day)
                start = datetime.datetime.combine(date, datetime.time(12))
                with XServer() as x, Nuvrel(x, **fake_time(start)) as nuvrel:
                    self.assertEqual(nuvrel.shown(), shown_on(date))

    def test_locales(self):
        september = {"en_US": "September", "de_DE": "September", "ja_JP": "9\u6708",
                     "ru_RU": "\u0441\u0435\u043d\u0442\u044f\u0431\u0440\u044f", "pl_PL": "wrze\u015bnia"}
        rows = [({"LC_TIME": f"{name}.UTF-8"}, month) for name, month in september.items()]
        rows += [({"LANG": f"{name}.UTF-8"}, month) for name, month in september.items()]
        rows += [({"LC_ALL": f"{name}.UTF-8"}, month) for name, month in september.items()]
        rows += [({"LC_ALL": "ja_JP.UTF-8", "LC_TIME": "ru_RU.UTF-8"}, september["ja_JP"]),
                 ({"LC_TIME": "de_DE.UTF-8", "LANG": "ru_RU.UTF-8"}, september["de_DE"])]
        start = datetime.datetime(2000, 9, 10, 12)
        with XServer() as x:
            for env, month in rows:
                with self.subTest(str(env)):
                    clean = {"LC_ALL": "", "LC_TIME": "", "LANG": "", "LANGUAGE": ""}
                    with Nuvrel(x, **fake_time(start), **dict(clean, **env)) as nuvrel:
                        self.assertEqual(nuvrel.labels()[0], f"10, {month}")

    def test_ascii_digits_in_arabic(self):
        # CLDR writes numbers in Egypt's Arabic with Arabic-Indic digits (51 as \u0665\u0661); the
        # window keeps ASCII ones. GNU date names the month and the week.
        date = datetime.date(2026, 12, 18)
        month = subprocess.run(["date", "-d", date.isoformat(), "+%B"], env=dict(LC_ALL="ar_EG.UTF-8"),
                               capture_output=True, text=True, check=True).stdout.strip()
        title, _, week_line = shown_on(date)
        start = datetime.datetime.combine(date, datetime.time(12))
        clean = {"LC_ALL": "", "LC_TIME": "", "LANG": "", "LANGUAGE": ""}
        with XServer() as x, Nuvrel(x, **fake_time(start), **dict(clean, LC_ALL="ar_EG.UTF-8")) as nuvrel:
            self.assertEqual(title, "[51] Nuvrel")
            self.assertEqual(nuvrel.shown(), (title, f"18, {month}", week_line))

    def test_longest_date_text_whole_on_screen(self):
        # Mongolian December is among the longest date texts; GNU date names the month.
        month = subprocess.run(["date", "-d", "2000-12-10", "+%B"], env=dict(LC_ALL="mn_MN.UTF-8"),
                               capture_output=True, text=True, check=True).stdout.strip()
        start = datetime.datetime(2000, 12, 10, 12)
        clean = {"LC_ALL": "", "LC_TIME": "", "LANG": "", "LANGUAGE": ""}
        with XServer() as x, Nuvrel(x, **fake_time(start), **dict(clean, LC_ALL="mn_MN.UTF-8")) as nuvrel:
            self.assertEqual(nuvrel.labels()[0].casefold(), f"10, {month}".casefold())
            label = nuvrel.controls(pyatspi.ROLE_LABEL)[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            geometry = nuvrel.window.get_geometry()
            self.assertLessEqual(label.x + label.width, geometry.width)
            # The ink of the label's row, read back from the server, stops inside the label.
            image = nuvrel.window.get_image(0, label.y, geometry.width, label.height, X.ZPixmap, 0xFFFFFFFF)
            pixels = [image.data[i:i + 3] for i in range(0, len(image.data), 4)]
            rows = [pixels[y * geometry.width:(y + 1) * geometry.width] for y in range(label.height)]
            background = rows[0][-1]
            inked = [x_ for x_ in range(geometry.width) if any(row[x_] != background for row in rows)]
            self.assertTrue(inked)
            self.assertGreaterEqual(min(inked), label.x)
            self.assertLess(max(inked), label.x + label.width - 1)


if __name__ == "__main__":
    e2e.main()
