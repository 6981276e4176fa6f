#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The desktop's light, dark or high-contrast preference, as GNOME and the GTK desktops state it: GTK_THEME,
GTK's settings.ini, and the freedesktop portal (Debian's xdg-desktop-portal with its GTK backend, which reads
GNOME's settings) on a private session bus. Judged on the drawn window: its background, and the contrast of
its text on it."""
import contextlib
import os
import signal
import subprocess
import tempfile
import time
import unittest

import e2e
from xsession import XServer

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_SERVICES = {
    PORTAL: "/usr/libexec/xdg-desktop-portal",
    "org.freedesktop.impl.portal.desktop.gtk": "/usr/libexec/xdg-desktop-portal-gtk",
    "org.freedesktop.impl.portal.PermissionStore": "/usr/libexec/xdg-permission-store",
}


def luminance(rgb):
    """WCAG 2's relative luminance."""
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def gdbus(env, *args):
    return subprocess.run(["gdbus", "call", "--session", *args], env=env, capture_output=True, text=True,
                          timeout=30)


class PortalBus:
    """A private session bus on which the real portal and its GTK backend can be started, with GNOME's
    settings in a keyfile under `config_home` (GSETTINGS_BACKEND=keyfile), set first by gsettings to
    `settings` ((schema, key, value) rows). Its own service folder: the portal and nothing that mounts a
    file system. Ends the portal's processes by their pids, then the bus."""

    def __init__(self, x, config_home, settings):
        self.x, self.config_home, self.settings = x, config_home, settings
        self.stack = contextlib.ExitStack()

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            self.stack.close()
            raise

    def _start(self):
        folder = self.stack.enter_context(tempfile.TemporaryDirectory(prefix="nuvrel-portal-"))
        os.chmod(folder, 0o700)
        services = os.path.join(folder, "services")
        os.mkdir(services)
        for name, program in PORTAL_SERVICES.items():
            with open(os.path.join(services, name + ".service"), "w") as f:
                f.write(f"[D-BUS Service]\nName={name}\nExec={program}\n")
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(f"""<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <servicedir>{services}</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
    <allow own="*"/></policy>
</busconfig>
""")
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        # What the portal and its backend are started with.
        self.env = self.x.env(XDG_CURRENT_DESKTOP="GNOME", GSETTINGS_BACKEND="keyfile",
                              XDG_CONFIG_HOME=self.config_home, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1")
        for schema, key, value in self.settings:
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True, timeout=30)
        self.daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                       env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.stack.callback(self._end_daemon)
        self.address = self.daemon.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.stack.callback(self._end_services)
        # Started as a desktop starts it, by a first call; its answer is what nuvrel will read.
        answer = gdbus(self.env, "-d", PORTAL, "-o", "/org/freedesktop/portal/desktop", "-m",
                       "org.freedesktop.portal.Settings.ReadAll", "['org.freedesktop.appearance']")
        if answer.returncode != 0:
            raise RuntimeError(f"the portal did not answer: {answer.stderr}")
        return self

    def pid(self, name):
        answer = gdbus(self.env, "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
                       "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        return int(answer.stdout.split()[1].rstrip(",)")) if answer.returncode == 0 else None

    def _end_services(self):
        pids = [pid for pid in map(self.pid, PORTAL_SERVICES) if pid]
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGCONT)
                os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        for pid in pids:
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                time.sleep(0.05)

    def _end_daemon(self):
        self.daemon.terminate()
        self.daemon.wait()
        self.daemon.stdout.close()

    def __exit__(self, *exc):
        self.stack.close()


class TestTheme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        cls.addClassCleanup(cls.x.__exit__)

    def setUp(self):
        runtime = self.enterContext(tempfile.TemporaryDirectory(prefix="nuvrel-runtime-"))
        os.chmod(runtime, 0o700)
        self.env = self.x.env(XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS="none:")
        for name in ("XDG_CURRENT_DESKTOP", "GTK_THEME", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE"):
            self.env.pop(name, None)
        self.fresh_config()

    def fresh_config(self):
        """A new, empty XDG_CONFIG_HOME and XDG_CONFIG_DIRS for what follows."""
        self.config_home = self.enterContext(tempfile.TemporaryDirectory(prefix="nuvrel-config-"))
        self.env["XDG_CONFIG_HOME"] = self.config_home
        self.env["XDG_CONFIG_DIRS"] = self.enterContext(tempfile.TemporaryDirectory(prefix="nuvrel-config-dirs-"))

    def settings_ini(self, text):
        os.makedirs(os.path.join(self.config_home, "gtk-3.0"), exist_ok=True)
        with open(os.path.join(self.config_home, "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\n" + text)

    def shown(self, **env):
        """The window's pixels as the X server has them, rows of (r, g, b); its status once closed; and
        what it said on stderr. Also the time from the start to the mapped window."""
        start = time.monotonic()
        process = subprocess.Popen([e2e.NUVREL], env=dict(self.env, **env), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        try:
            [window] = self.x.wait_for_window(process.pid)
            shown_after = time.monotonic() - start
            geometry = window.get_geometry()
            time.sleep(0.5)  # the first frame painted
            raw = subprocess.run(["import", "-window", str(window.id), "-depth", "8", "rgb:-"], env=self.x.env(),
                                 capture_output=True, check=True, timeout=30).stdout
            self.x.close(window)
            status = process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
            stderr = process.communicate()[1].decode()
        width, height = geometry.width, geometry.height
        self.assertEqual(len(raw), width * height * 3)
        pixels = [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                  for y in range(height)]
        return pixels, status, stderr, shown_after

    def check_scheme(self, name, pixels, expected):
        """The background (the commonest colour) is light or dark as `expected` asks, and the labels' text
        (the colour of the upper part farthest from it) stands out from it by 4.5:1, 7:1 in high contrast."""
        counts = {}
        for row in pixels:
            for pixel in row:
                counts[pixel] = counts.get(pixel, 0) + 1
        background = max(counts, key=counts.get)
        upper = {pixel for row in pixels[:len(pixels) * 3 // 5] for pixel in row}
        text = max(upper, key=lambda pixel: contrast(pixel, background))
        ratio = contrast(text, background)
        print(f"{name}: background #{bytes(background).hex()}, text #{bytes(text).hex()}, {ratio:.1f}:1",
              flush=True)
        light = luminance(background) > 0.5
        self.assertEqual(light, expected in ("light", "high contrast"), f"background #{bytes(background).hex()}")
        if expected.startswith("high contrast"):
            self.assertIn(background, ((255, 255, 255), (0, 0, 0)))
            self.assertGreaterEqual(ratio, 7)
        self.assertGreaterEqual(ratio, 4.5)

    def test_preferences(self):
        dark_ini = "gtk-application-prefer-dark-theme=1\ngtk-theme-name=Adwaita-dark\n"
        color = ("org.gnome.desktop.interface", "color-scheme")
        contrast_key = ("org.gnome.desktop.a11y.interface", "high-contrast")
        gtk_theme = ("org.gnome.desktop.interface", "gtk-theme")
        rows = {
            # name: (XDG_CURRENT_DESKTOP, more environment, settings.ini, portal's settings, scheme)
            "light": ("GNOME", {}, None, None, "light"),
            "dark by GTK_THEME": ("GNOME", {"GTK_THEME": "Adwaita:dark"}, None, None, "dark"),
            "dark by settings.ini": ("GNOME", {}, dark_ini, None, "dark"),
            "dark by settings.ini's theme name": ("GNOME", {}, "gtk-theme-name=Adwaita-dark\n", None, "dark"),
            "dark by settings.ini, Xfce": ("XFCE", {}, dark_ini, None, "dark"),
            "dark by the portal's color-scheme": ("GNOME", {}, None, [(*color, "prefer-dark")], "dark"),
            "light by the portal over settings.ini": ("GNOME", {}, dark_ini, [(*color, "prefer-light")], "light"),
            "portal's no preference leaves settings.ini": ("GNOME", {}, dark_ini, [(*color, "default")], "dark"),
            "dark by GNOME's GTK theme, through the portal": ("GNOME", {}, None, [(*gtk_theme, "Adwaita-dark")],
                                                               "dark"),
            "GNOME's light GTK theme leaves settings.ini": ("GNOME", {}, dark_ini, [(*gtk_theme, "Adwaita")], "dark"),
            "GTK_THEME over the portal": ("GNOME", {"GTK_THEME": "Adwaita"}, None, [(*color, "prefer-dark")],
                                          "light"),
            "high contrast by GTK_THEME": ("GNOME", {"GTK_THEME": "HighContrast"}, None, None, "high contrast"),
            "high contrast inverse by GTK_THEME": ("X-Cinnamon", {"GTK_THEME": "HighContrastInverse"}, None, None,
                                                   "high contrast inverse"),
            "high contrast by settings.ini, MATE": ("MATE", {}, "gtk-theme-name=HighContrast\n", None,
                                                    "high contrast"),
            "high contrast by the portal": ("GNOME", {}, None, [(*contrast_key, "true")], "high contrast"),
            "high contrast by GNOME's GTK theme, through the portal": ("GNOME", {}, None,
                                                                       [(*gtk_theme, "HighContrast")],
                                                                       "high contrast"),
            "high contrast, dark, by the portal": ("GNOME", {}, None,
                                                   [(*contrast_key, "true"), (*color, "prefer-dark")],
                                                   "high contrast inverse"),
            "KDE keeps Qt's own": ("KDE", {"GTK_THEME": "Adwaita:dark"}, dark_ini, None, "light"),
        }
        # What each desktop shows with no preference stated anywhere: a light row draws the same.
        plain = {desktop: self.shown(XDG_CURRENT_DESKTOP=desktop)[0] for desktop in {row[0] for row in rows.values()
                                                                                  if row[4] == "light"}}
        for name, (desktop, extra, ini, portal, expected) in rows.items():
            with self.subTest(name), contextlib.ExitStack() as stack:
                self.fresh_config()
                if ini:
                    self.settings_ini(ini)
                env = dict(extra, XDG_CURRENT_DESKTOP=desktop)
                if portal:
                    env["DBUS_SESSION_BUS_ADDRESS"] = stack.enter_context(
                        PortalBus(self.x, self.config_home, portal)).address
                pixels, status, stderr, _ = self.shown(**env)
                self.assertEqual((status, stderr), (0, ""))
                self.check_scheme(name, pixels, expected)
                if expected == "light":
                    self.assertTrue(pixels == plain[desktop], f"light draws as {desktop} without a preference")

    def test_portal_that_does_not_answer(self):
        # The real portal, stopped (SIGSTOP) after it has started: it owns its name and answers nothing.
        # The start asks it for at most its bound (1.5 s), then takes GTK's settings.
        self.settings_ini("gtk-application-prefer-dark-theme=1\n")
        with PortalBus(self.x, self.config_home, [("org.gnome.desktop.interface", "color-scheme", "prefer-light")]) \
                as bus:
            portal = bus.pid(PORTAL)
            os.kill(portal, signal.SIGSTOP)
            try:
                pixels, status, stderr, shown_after = self.shown(XDG_CURRENT_DESKTOP="GNOME",
                                                                 DBUS_SESSION_BUS_ADDRESS=bus.address)
            finally:
                os.kill(portal, signal.SIGCONT)
        print(f"window after {shown_after:.2f} s", flush=True)
        self.assertEqual(status, 0)
        self.assertEqual(stderr, "nuvrel: the desktop portal does not answer; taking GTK's settings\n")
        self.check_scheme("portal that does not answer", pixels, "dark")
        self.assertLess(shown_after, 1.5 + 5, "the start waited past its bound")


if __name__ == "__main__":
    e2e.main()
