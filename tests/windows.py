# SPDX-License-Identifier: MIT
"""The Windows build, checked from outside and run under Wine on a private X server with openbox.

Usage: windows.py BUILD_DIR (a MinGW build with BUILD_TESTING=ON). Checks the program file (GUI
subsystem, system DLLs only, the version resource and icon), runs the Qt Test suites under Wine,
then the program itself: this week's title, Alt+R once libfaketime's clock has moved on a week,
and a close as a window manager asks for it (WM_DELETE_WINDOW). The installer's tables are read
back with msiinfo, and Wine's msiexec installs, upgrades and removes it. The exe built again from
a copy of the source elsewhere is the same file; both files signed with a throwaway certificate
verify; the winget manifest matches the installer. Prints "N passed, M failed".
"""
import contextlib
import datetime
import filecmp
import glob
import hashlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import pefile
import yaml
from Xlib import Xatom

import fontworld
from gnudate import expected_week
from xsession import XServer

BUILD = os.path.abspath(sys.argv.pop(1))
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUVREL = os.path.join(BUILD, "Nuvrel.exe")
ICON = os.path.join(SOURCE, "resources", "icons", "nuvrel.ico")
MINGW = "x86_64-w64-mingw32-"
# The multi-threaded variant, beside the library CMake found: Wine's own threads read the clock too.
FAKETIME_LIB = os.path.join(os.path.dirname(os.environ["NUVREL_FAKETIME"]), "libfaketimeMT.so.1")
TITLE = re.compile(r"^\[(\d+)\] Nuvrel$")

x = None
session = []  # openbox, then the Wine prefix's directory
wine_env = {}


def setUpModule():
    global x
    x = XServer()
    openbox = subprocess.Popen(["openbox", "--sm-disable"], env=x.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    session.append(openbox)
    # Focus and activation go through the window manager: wait until it has taken the screen.
    root = x.display.screen().root
    deadline = time.monotonic() + 20
    while not root.get_full_property(x.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW):
        if time.monotonic() > deadline:
            raise TimeoutError("openbox did not start")
        time.sleep(0.05)
    prefix = tempfile.TemporaryDirectory(prefix="nuvrel-wine-")
    session.append(prefix)
    # No Mono or Gecko: Wine would offer to download them. No winemenubuilder: it would copy the
    # installer's Start-menu shortcut into this machine's own menu and icon theme.
    # Wine takes the machine's fonts from fontconfig: the suites see the suite's fonts alone.
    wine_env.update(x.env(WINEPREFIX=prefix.name, WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=", LC_ALL="en_US.UTF-8",
                          FONTCONFIG_FILE=fontworld.suite_world()))
    subprocess.run(["wineboot", "--init"], env=wine_env, check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "--wait"], env=wine_env, check=True, timeout=300)


def tearDownModule():
    subprocess.run(["wineserver", "--kill"], env=wine_env, check=False)
    openbox, prefix = session
    openbox.terminate()
    openbox.wait()
    prefix.cleanup()
    x.__exit__(None, None, None)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def version_resource():
    """The string values of Nuvrel.exe's version resource, read by windres."""
    rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
    return dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', rc[rc.index("VERSIONINFO"):]))


def msi_version():
    """The version in the form Windows Installer compares, major.minor.build, from the exe's
    "1.00.0001" (major, minor, revision), checked against CMake's project version."""
    exe = ".".join(str(int(part)) for part in version_resource()["ProductVersion"].split("."))
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        project = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache.read(), re.M).group(1)
    major, minor, _patch, tweak = project.split(".")
    if exe != f"{major}.{minor}.{tweak}":
        raise AssertionError(f"the exe's version {exe} is not CMake's {project}")
    return exe


def developer():
    """The developer the AppStream metainfo names: the installer's Manufacturer."""
    return ElementTree.parse(os.path.join(SOURCE, "resources", "nuvrel.metainfo.xml.in")).findtext("developer/name")


def metainfo():
    """The AppStream metainfo as this build wrote it: the app's id and its links."""
    path, = [os.path.join(BUILD, "resources", name) for name in os.listdir(os.path.join(BUILD, "resources"))
             if name.endswith(".metainfo.xml")]
    return ElementTree.parse(path)


def app_id():
    return metainfo().findtext("id")


def metainfo_url(kind):
    return [url.text for url in metainfo().findall("url") if url.get("type") == kind][0]


def msi_table(msi, table):
    """The rows of an installer table as msiinfo exports them: column names, types, key, rows."""
    # msiinfo writes a table's binary fields as files under the directory it runs in.
    with tempfile.TemporaryDirectory() as out:
        lines = subprocess.run(["msiinfo", "export", os.path.abspath(msi), table], cwd=out, capture_output=True,
                               text=True, check=True).stdout.splitlines()
    return [dict(zip(lines[0].split("\t"), line.split("\t"))) for line in lines[3:]]


def file_version():
    """The exe's four-part file version, "1.0.0.1", from its version resource."""
    rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
    return re.search(r"^ FILEVERSION (.*)$", rc, re.M).group(1).replace(", ", ".")


def build_msi(version, out):
    """The installer of this source and this Nuvrel.exe with another version (or a rebuild of the
    same), made as the build makes it (wixl finds the exe in the directory it runs in)."""
    subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "make-msi.py"), out, version, file_version(),
                    developer(), app_id(), metainfo_url("homepage"), metainfo_url("bugtracker")],
                   cwd=BUILD, check=True, capture_output=True)


def wine_run(*args, timeout=300):
    return subprocess.run(["wine", *args], env=wine_env, capture_output=True, timeout=timeout)


# A per-user install under Wine. Wine's msiexec is Windows Installer 4.5 (VersionMsi), which
# knows no MSIINSTALLPERUSER and installs ALLUSERS=2 per machine for an administrator, as every
# Wine user is; ALLUSERS="" is the per-user install every version knows (Wine's command line
# takes the empty value without quotes).
PER_USER = ("ALLUSERS=",)


def msiexec(action, msi, *properties):
    """Wine's msiexec, silent, on a package given by its path on this machine: its exit code."""
    path = subprocess.run(["winepath", "-w", msi], env=wine_env, capture_output=True, text=True,
                          check=True).stdout.strip()
    return wine_run("msiexec", action, path, "/qn", *properties).returncode


def windows_folder(variable):
    """A folder as Wine's Windows names it (%LOCALAPPDATA%, ...), and where it is on this machine."""
    name = wine_run("cmd", "/c", f"echo %{variable}%").stdout.decode().strip()
    return name, os.path.realpath(unix_path(name))


def unix_path(name):
    return subprocess.run(["winepath", "-u", name], env=wine_env, capture_output=True, text=True,
                          check=True).stdout.strip()


def registry(key):
    """Every value under a registry key and its subkeys, as Wine's reg.exe lists them: {key: {name: value}}."""
    result = wine_run("reg", "query", key, "/s")
    keys = {}
    values = None
    for line in result.stdout.decode(errors="replace").splitlines():
        if line.startswith("HKEY_"):
            values = keys.setdefault(line.strip(), {})
        elif values is not None and (value := re.match(r"^    (.+?)    REG_\w+(?:    (.*))?$", line)):
            values[value.group(1)] = value.group(2) or ""
    return keys


def uninstall_entries():
    """The Apps & features entries named Nuvrel, per user and per machine."""
    entries = {}
    for hive in ("HKCU", "HKLM"):
        entries.update({key: values for key, values in
                        registry(hive + r"\Software\Microsoft\Windows\CurrentVersion\Uninstall").items()
                        if values.get("DisplayName") == "Nuvrel"})
    return entries


def nuvrel_in(hive):
    """Every key, value name or value under a hive that names Nuvrel, but for Wine's own list of the
    fonts it found (which the test's font world, in the build tree, gives paths that name it)."""
    return [f"{key}: {name} = {value}" if name else key for key, values in registry(hive).items()
            if not key.lower().startswith(hive_name(hive).lower() + r"\software\wine\fonts")
            for name, value in [("", "")] + list(values.items())
            if "nuvrel" in (key if not name else f"{name} {value}").lower()]


def remembered_folder(hive):
    """The install folder the package keeps for its next run under a hive, or None."""
    return registry(hive + r"\Software\Nuvrel").get(hive_name(hive) + r"\Software\Nuvrel", {}).get("InstallDir")


def hive_name(hive):
    return {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}[hive]


def product_icons():
    """The icon Windows Installer keeps for each product named Nuvrel, which Apps & features shows."""
    icons = []
    for hive in ("HKCU", "HKLM"):
        icons += [values.get("ProductIcon") for values in registry(hive + r"\Software\Microsoft\Installer\Products")
                  .values() if values.get("ProductName") == "Nuvrel"]
    return icons


def files_named(name, root):
    """The files of that name under root, but for Windows Installer's copies of a product's icons
    (Windows\\Installer or, per user, Microsoft\\Installer under AppData), which the icon's name,
    Nuvrel.exe, names."""
    def icon_cache(folder):
        parts = os.path.relpath(folder, root).lower().split(os.sep)
        return any(first in ("windows", "microsoft") and second == "installer"
                   for first, second in zip(parts, parts[1:]))
    return [os.path.join(folder, file) for folder, _, files in os.walk(root) for file in files
            if file.lower() == name.lower() and not icon_cache(folder)]


def shell_link(path):
    """Target, working directory and icon of a .lnk file, read as [MS-SHLLINK] lays it out."""
    with open(path, "rb") as file:
        data = file.read()
    flags, = struct.unpack_from("<I", data, 0x14)
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo: the local base path, a NUL-ended ANSI string
        size, _, info_flags, _, base = struct.unpack_from("<IIIII", data, offset)
        if info_flags & 0x1:
            target = data[offset + base:data.index(b"\0", offset + base)].decode("cp1252")
        offset += size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "working"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, offset)
            width = 2 if flags & 0x80 else 1  # IsUnicode
            text = data[offset + 2:offset + 2 + count * width].decode("utf-16-le" if width == 2 else "cp1252")
            strings[name] = text.rstrip("\0")
            offset += 2 + count * width
    return target, strings.get("working"), strings.get("icon")


def resources(kind):
    """Nuvrel.exe's resources of one type, {id: bytes}, read by pefile."""
    pe = pefile.PE(NUVREL, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != kind:
            continue
        for name in type_entry.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found[name.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


class Executable(unittest.TestCase):
    """Nuvrel.exe as Windows sees the file, read by binutils."""

    def test_gui_subsystem(self):
        self.assertRegex(run(MINGW + "objdump", "-p", NUVREL), r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_imports_only_system_dlls(self):
        imports = re.findall(r"DLL Name: (\S+)", run(MINGW + "objdump", "-p", NUVREL))
        self.assertIn("KERNEL32.dll", imports)
        # What Windows itself provides: an API set (a name its loader maps to a system DLL), or a
        # DLL in Wine's system32. No MinGW or Qt DLL is there.
        system32 = {name.lower() for name in
                    os.listdir(os.path.join(wine_env["WINEPREFIX"], "drive_c", "windows", "system32"))}
        others = [dll for dll in imports if not dll.lower().startswith("api-ms-win-") and dll.lower() not in system32]
        self.assertEqual(others, [])

    def test_version_resource(self):
        rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
        version = rc[rc.index("VERSIONINFO"):]
        # windres names a resource's language where it changes: Japanese is 0x11, sublanguage 1.
        self.assertEqual(re.findall(r"^LANGUAGE (.*)$", rc[:rc.index("VERSIONINFO")], re.M)[-1], "17, 1")
        self.assertEqual(dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', version)), {
            "Comments": "in the ? week.",
            "FileDescription": "Nuvrel.exe",
            "FileVersion": "1.00.0001",
            "InternalName": "Nuvrel",
            "OriginalFilename": "Nuvrel.exe",
            "ProductName": "Nuvrel",
            "ProductVersion": "1.00.0001",
        })
        self.assertEqual(re.findall(r"^ (FILE|PRODUCT)VERSION (.*)$", version, re.M),
                         [("FILE", "1, 0, 0, 1"), ("PRODUCT", "1, 0, 0, 1")])
        self.assertEqual(re.findall(r'BLOCK "(\w{8})"', version), ["041104B0"])
        self.assertEqual(re.findall(r'VALUE "Translation", (.*)', version), ["0x411, 1200"])

    def test_icon(self):
        # The nine images of resources/icons/nuvrel.ico, in one icon group.
        rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
        self.assertEqual(len(re.findall(r"^\d+ 3 /\* RT_ICON \*/$", rc, re.M)), 9)
        self.assertEqual(re.findall(r"Has (\d+) elements", rc), ["9"])

    def test_large_icon(self):
        # Explorer and Start draw from a 256 px image, which Windows takes PNG-compressed.
        group, = resources(14).values()  # RT_GROUP_ICON: GRPICONDIR, then 14-byte entries
        count, = struct.unpack_from("<H", group, 4)
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
        large = [entry for entry in entries if entry[0] == 0 and entry[1] == 0]
        self.assertEqual(len(large), 1, entries)
        image = resources(3)[large[0][7]]  # RT_ICON, by the id the group names
        self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack_from(">II", image, 16), (256, 256))

    def test_manifest(self):
        manifest, = resources(24).values()  # RT_MANIFEST
        self.assertEqual(list(resources(24)), [1], "the manifest a process reads is resource 1")
        root = ElementTree.fromstring(manifest)
        namespaces = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
                      "c": "urn:schemas-microsoft-com:compatibility.v1",
                      "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
        # What Windows reads, where it reads it, and what it must say.
        rows = [
            ("no elevation", "v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel",
             "level", ["asInvoker"]),
            ("Windows 10 and 11", "c:compatibility/c:application/c:supportedOS", "Id",
             ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]),
            ("per-monitor DPI v2", "v3:application/v3:windowsSettings/ws2016:dpiAwareness", None, ["PerMonitorV2"]),
            ("Common Controls 6", "v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "version", ["6.0.0.0"]),
        ]
        for what, path, attribute, expected in rows:
            with self.subTest(what):
                found = root.findall(path, namespaces)
                self.assertEqual([element.get(attribute) if attribute else element.text.strip() for element in found],
                                 expected)


class Suites(unittest.TestCase):
    """The Qt Test suites, built for Windows and run under Wine."""

    def run_suite(self, name):
        with tempfile.TemporaryDirectory() as out:
            # Under Wine a Windows program's output through a pipe is lost: Qt Test writes a file.
            process = subprocess.run(["wine", os.path.join(BUILD, name + ".exe"), "-o", "result.txt,txt"],
                                     cwd=out, env=wine_env, capture_output=True, timeout=600)
            try:
                with open(os.path.join(out, "result.txt"), encoding="utf-8", errors="replace") as result:
                    output = result.read()
            except FileNotFoundError:  # it did not start
                output = process.stderr.decode(errors="replace")
        print(f"{name}: " + "".join(re.findall(r"^Totals: .*", output, re.M)), file=sys.stderr)
        self.assertEqual(process.returncode, 0, output)
        skipped = re.findall(r"^SKIP +: (.*)", output, re.M)
        if skipped:
            self.skipTest("; ".join(skipped))

    def test_calendartexts(self):
        self.run_suite("tst_calendartexts")

    def test_runtime(self):
        self.run_suite("tst_runtime")

    def test_frmmain(self):
        self.run_suite("tst_frmmain")

    def test_systemlocale(self):
        self.run_suite("tst_systemlocale")

    def test_faces_win(self):
        self.run_suite("tst_faces_win")


class WindowTest(unittest.TestCase):
    """Finding Nuvrel's window among openbox's clients, and giving it the focus."""

    def window(self, process, timeout=60):
        """The window whose title has the form "[N] Nuvrel", found among the window manager's clients
        while `process` runs (None: a process started by another)."""
        deadline = time.monotonic() + timeout
        root = x.display.screen().root
        while time.monotonic() < deadline and (process is None or process.poll() is None):
            clients = root.get_full_property(x.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
            for client in clients.value if clients else []:
                window = x.display.create_resource_object("window", client)
                if TITLE.match(x.title(window) or ""):
                    return window
            time.sleep(0.1)
        self.fail(f"no Nuvrel window; the process ended with {process.poll()}" if process else "no Nuvrel window")

    def activate(self, window, timeout=20):
        """Asks openbox to activate the window until it has: keys then go to it."""
        deadline = time.monotonic() + timeout
        root = x.display.screen().root
        while time.monotonic() < deadline:
            active = root.get_full_property(x.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
            if active and active.value[0] == window.id:
                return
            subprocess.run(["xdotool", "windowactivate", str(window.id)], env=x.env(), check=True,
                           stderr=subprocess.DEVNULL)
            time.sleep(0.2)
        self.fail("the window did not become active")


class Program(WindowTest):
    """Nuvrel.exe started as a user starts it, on a clock libfaketime can move."""

    def wait_for_title(self, window, expected, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and x.title(window) != expected:
            time.sleep(0.05)
        return x.title(window)

    @contextlib.contextmanager
    def started(self, env):
        """Nuvrel.exe under Wine with `env`, and its window; closed at the end as a user closes it,
        which must end the program with status 0."""
        process = subprocess.Popen(["wine", NUVREL], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = self.window(process)
            yield window
            x.close(window)
            self.assertEqual(process.wait(timeout=30), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_refresh_and_close(self):
        today = datetime.date.today()
        next_week = today + datetime.timedelta(days=7)
        with tempfile.NamedTemporaryFile("w", suffix=".faketime") as clock:
            clock.write("+0\n")
            clock.flush()
            # NO_FAKE_STAT: a faked stat() makes fontconfig rewrite the machine's font caches.
            with self.started(dict(wine_env, LD_PRELOAD=FAKETIME_LIB, FAKETIME_TIMESTAMP_FILE=clock.name,
                                   FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1",
                                   NO_FAKE_STAT="1")) as window:
                self.assertEqual(x.title(window), f"[{expected_week(today)}] Nuvrel")

                clock.seek(0)
                clock.write("+7d\n")
                clock.truncate()
                clock.flush()
                self.activate(window)
                expected = f"[{expected_week(next_week)}] Nuvrel"
                # One run in five, here, the first press came to nothing under Wine though openbox had
                # activated the window (a key Wine gets before the window is its foreground one is
                # lost): press again until one arrives. Pressing twice refreshes the same.
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline and x.title(window) != expected:
                    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+r"], env=x.env(), check=True)
                    self.wait_for_title(window, expected, timeout=2)
                self.assertEqual(x.title(window), expected)

    def test_fixed_size(self):
        # Windows draws no sizing border and no maximize box, and the window manager cannot resize it.
        with tempfile.TemporaryDirectory() as out:
            # Reads the window's style as Windows keeps it; built here, for this test alone.
            helper = os.path.join(out, "windowstyle.exe")
            subprocess.run([MINGW + "g++-posix", "-municode", "-static", "-O2", "-o", helper,
                            os.path.join(SOURCE, "tests", "windowstyle.cpp")], check=True)
            with self.started(wine_env) as window:

                def windows_view():
                    result = wine_run(helper, x.title(window))
                    self.assertEqual(result.returncode, 0, "the helper found no such window")
                    style, _, width, height = result.stdout.decode().split()
                    return int(style, 16), (int(width), int(height))

                style, outer = windows_view()
                # Style bits from the Windows SDK's winuser.h (WS_*).
                self.assertEqual(style & 0x00C00000, 0x00C00000, "no caption: not the top-level window")
                self.assertFalse(style & 0x00040000, "WS_THICKFRAME")
                self.assertFalse(style & 0x00010000, "WS_MAXIMIZEBOX")
                hints = window.get_wm_normal_hints()
                self.assertEqual((hints.min_width, hints.min_height), (hints.max_width, hints.max_height))

                geometry = window.get_geometry()
                size = (geometry.width, geometry.height)
                root = x.display.screen().root
                place = window.translate_coords(root, 0, 0)
                start = (-place.x, -place.y)
                subprocess.run(["xdotool", "windowsize", str(window.id), str(size[0] + 120), str(size[1] + 90)],
                               env=x.env(), check=True)
                # openbox takes requests in order: once a later move has landed, the resize was answered.
                subprocess.run(["xdotool", "windowmove", str(window.id), str(start[0] + 40), str(start[1] + 30)],
                               env=x.env(), check=True)
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    place = window.translate_coords(root, 0, 0)
                    if (-place.x, -place.y) != start:
                        break
                    time.sleep(0.05)
                self.assertNotEqual((-place.x, -place.y), start, "the window manager did not move the window")
                geometry = window.get_geometry()
                self.assertEqual((geometry.width, geometry.height), size)
                self.assertEqual(windows_view()[1], outer)


# Folders in a user's profile, as the validators name them, and those of them that Windows
# Installer moves to the all-users profile for a per-machine install.
PROFILE_FOLDERS = {"AppDataFolder", "LocalAppDataFolder", "PersonalFolder", "FavoritesFolder", "MyPicturesFolder",
                   "NetHoodFolder", "PrintHoodFolder", "RecentFolder", "SendToFolder", "DesktopFolder",
                   "ProgramMenuFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder", "AdminToolsFolder"}
FOLLOW_ALLUSERS = {"DesktopFolder", "ProgramMenuFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder",
                   "AdminToolsFolder"}
HKCU, HKLM, HKMU = 1, 2, -1


class MsiTables:
    """An installer's tables, and where each directory lies."""

    def __init__(self, msi):
        self.msi = msi
        self.rows = {}

    def __getitem__(self, table):
        if table not in self.rows:
            self.rows[table] = msi_table(self.msi, table)
        return self.rows[table]

    def folders(self, directory):
        """The directory and each one above it, up to TARGETDIR."""
        parents = {row["Directory"]: row["Directory_Parent"] for row in self["Directory"]}
        chain = []
        while directory:
            chain.append(directory)
            directory = parents.get(directory)
        return chain

    def in_profile(self, directory, folders=PROFILE_FOLDERS):
        return bool(set(self.folders(directory)) & folders)

    def component(self, name):
        return next(row for row in self["Component"] if row["Component"] == name)

    def key_root(self, component):
        """The registry root of a component keyed on a registry value, else None."""
        if not int(component["Attributes"]) & 4:
            return None
        return next(int(row["Root"]) for row in self["Registry"] if row["Registry"] == component["KeyPath"])

    def shortcut_target(self, shortcut):
        """The file name a shortcut starts: [#file] for a plain one, its component's key file for
        an advertised one (its target a feature)."""
        target = shortcut["Target"]
        file = target[2:-1] if target.startswith("[#") else self.component(shortcut["Component_"])["KeyPath"]
        return next(row["FileName"].split("|")[-1] for row in self["File"] if row["File"] == file)

    def data(self, name):
        """Where each thing a component installs goes: "user", "machine" or "either"."""
        component = self.component(name)
        kinds = [{HKCU: "user", HKLM: "machine", HKMU: "either"}.get(int(row["Root"]), "machine")
                 for row in self["Registry"] if row["Component_"] == name]
        placed = [component["Directory_"] for row in self["File"] if row["Component_"] == name]
        # Only a plain shortcut is the component's data, as the validator counts it (ICE57); an
        # advertised one belongs to its feature.
        placed += [row["Directory_"] for row in self["Shortcut"] if row["Component_"] == name
                   and row["Target"].startswith("[")]
        kinds += ["user" if self.in_profile(directory) else "machine" for directory in placed]
        return kinds


VALIDATION_RULES = [
    ("ICE38", "Component", "a component in a user's profile is keyed on an HKCU value",
     lambda t: [c["Component"] for c in t["Component"]
                if t.in_profile(c["Directory_"]) and t.key_root(c) != HKCU]),
    ("ICE43", "Shortcut", "a plain shortcut in a user's profile is in a component keyed on an HKCU value",
     lambda t: [s["Shortcut"] for s in t["Shortcut"] if s["Target"].startswith("[") and t.in_profile(s["Directory_"])
                and t.key_root(t.component(s["Component_"])) != HKCU]),
    ("ICE50", "Shortcut", "a shortcut's icon has its target's extension",
     lambda t: [s["Shortcut"] for s in t["Shortcut"]
                if os.path.splitext(s["Icon_"])[1].lower() != os.path.splitext(t.shortcut_target(s))[1].lower()]),
    ("ICE57", "Component", "no component holds both per-user and per-machine data, nor per-user data keyed "
     "on a value that may be either",
     lambda t: [c["Component"] for c in t["Component"]
                if {"user", "machine"} <= set(t.data(c["Component"]))
                or ("user" in t.data(c["Component"]) and t.key_root(c) == HKMU)]),
    ("ICE64", "RemoveFile", "each folder made in a user's profile is removed",
     lambda t: [d["Directory"] for d in t["Directory"] if d["Directory"] not in PROFILE_FOLDERS
                and t.in_profile(d["Directory"])
                and d["Directory"] not in {r["DirProperty"] for r in t["RemoveFile"]}]),
    ("ICE91", "File", "no file goes to a per-user folder that stays per user for a per-machine install",
     lambda t: [f["File"] for f in t["File"] if t.in_profile(t.component(f["Component_"])["Directory_"],
                                                           PROFILE_FOLDERS - FOLLOW_ALLUSERS)]),
    ("ICE91", "Shortcut", "no shortcut goes to such a folder either",
     lambda t: [s["Shortcut"] for s in t["Shortcut"] if t.in_profile(s["Directory_"], PROFILE_FOLDERS - FOLLOW_ALLUSERS)]),
    ("64-bit", "Component", "every component is marked 64-bit (256)",
     lambda t: [c["Component"] for c in t["Component"] if not int(c["Attributes"]) & 256]),
    ("versioned", "File", "the exe's row has the exe's file version",
     lambda t: [f["File"] for f in t["File"] if f["FileName"].split("|")[-1] == "Nuvrel.exe"
                and f["Version"] != file_version()]),
]


class Package(unittest.TestCase):
    """Nuvrel-<version>-x64.msi, its tables read back by msiinfo. The expected values are the exe's
    version resource, CMake's project version and the metainfo's developer."""

    @classmethod
    def setUpClass(cls):
        cls.msi = os.path.join(BUILD, f"Nuvrel-{msi_version()}-x64.msi")
        cls.properties = {row["Property"]: row["Value"] for row in msi_table(cls.msi, "Property")}

    def test_properties(self):
        resource = version_resource()
        rc = run(MINGW + "windres", "-i", NUVREL, "-O", "rc")
        language = int(re.search(r'VALUE "Translation", (0x[0-9a-fA-F]+)', rc).group(1), 16)
        self.assertEqual(self.properties["ProductName"], resource["ProductName"])
        self.assertEqual(self.properties["ProductVersion"], msi_version())
        self.assertEqual(self.properties["Manufacturer"], developer())
        self.assertEqual(self.properties["ProductLanguage"], str(language))
        self.assertRegex(self.properties["UpgradeCode"], r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$")
        # Dual-purpose, per user by default; a pushed install never restarts.
        self.assertEqual((self.properties["ALLUSERS"], self.properties["MSIINSTALLPERUSER"]), ("2", "1"))
        self.assertEqual(self.properties["REBOOT"], "ReallySuppress")
        # Apps & features links to the metainfo's pages.
        self.assertEqual((self.properties["ARPURLINFOABOUT"], self.properties["ARPHELPLINK"]),
                         (metainfo_url("homepage"), metainfo_url("bugtracker")))
        self.assertIn(("InstallLocation", "ARPINSTALLLOCATION", "[INSTALLDIR]"),
                      [(row["Action"], row["Source"], row["Target"]) for row in msi_table(self.msi, "CustomAction")])

    def test_sequence(self):
        # Where each of the package's own actions runs, by the standard actions around it: the
        # folder remembered is read after AppSearch and before the folders are resolved, and Apps &
        # features learns the install folder once it is resolved and before the product is registered.
        rows = [
            ("InstallExecuteSequence", "MachineInstallDir", "AppSearch", "CostInitialize"),
            ("InstallExecuteSequence", "UserInstallDir", "AppSearch", "CostInitialize"),
            ("InstallExecuteSequence", "PerUserProgramFiles", None, "CostInitialize"),
            ("InstallExecuteSequence", "InstallLocation", "CostFinalize", "InstallValidate"),
            ("InstallUISequence", "MachineInstallDir", "AppSearch", "CostInitialize"),
            ("InstallUISequence", "UserInstallDir", "AppSearch", "CostInitialize"),
            ("InstallUISequence", "PerUserProgramFiles", None, "CostInitialize"),
        ]
        for sequence, action, after, before in rows:
            with self.subTest(sequence=sequence, action=action):
                numbers = {row["Action"]: int(row["Sequence"]) for row in msi_table(self.msi, sequence)}
                self.assertLess(numbers[action], numbers[before])
                if after:
                    self.assertGreater(numbers[action], numbers[after])
        numbers = {row["Action"]: int(row["Sequence"]) for row in msi_table(self.msi, "InstallExecuteSequence")}
        self.assertLess(numbers["InstallLocation"], numbers["RegisterProduct"])

    def test_remembered_folder(self):
        # Written under HKMU: HKLM for a per-machine install, HKCU for a per-user one (Root -1);
        # read back from each, in the 64-bit view the component writes to (RegLocator type bit 16).
        registry = [(row["Root"], row["Key"], row["Name"], row["Value"]) for row in msi_table(self.msi, "Registry")]
        self.assertEqual(registry, [("-1", r"Software\Nuvrel", "InstallDir", "[INSTALLDIR]")])
        locators = {(row["Root"], row["Key"], row["Name"], int(row["Type"]) & 16) for row in msi_table(self.msi, "RegLocator")}
        self.assertEqual(locators, {("1", r"Software\Nuvrel", "InstallDir", 16),
                                    ("2", r"Software\Nuvrel", "InstallDir", 16)})
        conditions = {row["Action"]: row["Condition"] for row in msi_table(self.msi, "InstallExecuteSequence")}
        self.assertEqual((conditions["MachineInstallDir"], conditions["UserInstallDir"]),
                         ("ALLUSERS AND MACHINEINSTALLDIR", "NOT ALLUSERS AND USERINSTALLDIR"))

    def test_summary(self):
        summary = dict(re.findall(r"^([\w ()]+): (.*)$", run("msiinfo", "suminfo", self.msi), re.M))
        language = self.properties["ProductLanguage"]
        self.assertEqual(summary["Template"], f"x64;{language}")
        # The word count's bit 3 (8): no elevation needed, so a user without rights installs it.
        self.assertTrue(int(summary["Source"].split()[0]) & 8, summary["Source"])

    def test_icon(self):
        icon = self.properties["ARPPRODUCTICON"]
        self.assertIn(icon, [row["Name"] for row in msi_table(self.msi, "Icon")])
        data = subprocess.run(["msiinfo", "extract", self.msi, "Icon." + icon], capture_output=True,
                              check=True).stdout
        with open(ICON, "rb") as file:
            self.assertEqual(data, file.read())

    def test_shortcut(self):
        shortcuts = msi_table(self.msi, "Shortcut")
        self.assertEqual([(row["Name"], row["Directory_"], row["Icon_"]) for row in shortcuts],
                         [("Nuvrel", "ProgramMenuFolder", self.properties["ARPPRODUCTICON"])])
        # An advertised shortcut (its target a feature) is a plain link to its component's key
        # file once DISABLEADVTSHORTCUTS is set: that key file must be the exe.
        shortcut = shortcuts[0]
        if not shortcut["Target"].startswith("[#"):
            self.assertEqual(self.properties.get("DISABLEADVTSHORTCUTS"), "1")
            component, = [row for row in msi_table(self.msi, "Component")
                          if row["Component"] == shortcut["Component_"]]
            file, = [row for row in msi_table(self.msi, "File") if row["File"] == component["KeyPath"]]
            self.assertEqual(file["FileName"].split("|")[-1], "Nuvrel.exe")

    def test_app_user_model_id(self):
        # The shortcut carries the id the process sets, so that the taskbar puts the window under it.
        self.assertEqual([(row["Shortcut_"], row["PropertyKey"], row["PropVariantValue"])
                          for row in msi_table(self.msi, "MsiShortcutProperty")],
                         [(row["Shortcut"], "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5", app_id())
                          for row in msi_table(self.msi, "Shortcut")])

    def test_validation_rules(self):
        # The validators' rules that apply to this package, read from its tables (no ICE tool runs
        # here): each rule, its table, what must hold, and the rows that break it.
        tables = MsiTables(self.msi)
        for rule, table, what, broken in VALIDATION_RULES:
            with self.subTest(rule=rule, table=table, what=what):
                self.assertEqual(broken(tables), [])

    def test_upgrade(self):
        version = self.properties["ProductVersion"]
        rows = msi_table(self.msi, "Upgrade")
        self.assertEqual({row["UpgradeCode"] for row in rows}, {self.properties["UpgradeCode"]})
        # Attributes: 2 only detects, 256 and 512 include the lower and the upper bound.
        older = [row for row in rows if not int(row["Attributes"]) & 2]
        newer = [row for row in rows if int(row["Attributes"]) & 2]
        # A rebuild of this version replaces it too: up to and with this version.
        self.assertEqual([(row["VersionMax"], int(row["Attributes"]) & 512) for row in older], [(version, 512)])
        self.assertEqual([(row["VersionMin"], int(row["Attributes"]) & 256) for row in newer], [(version, 0)])
        secure = self.properties["SecureCustomProperties"].split(";")
        self.assertIn(older[0]["ActionProperty"], secure)
        self.assertIn("RemoveExistingProducts",
                      [row["Action"] for row in msi_table(self.msi, "InstallExecuteSequence")])
        # A newer version installed stops an older one.
        self.assertIn(f"NOT {newer[0]['ActionProperty']}",
                      [row["Condition"] for row in msi_table(self.msi, "LaunchCondition")])


class Installed(WindowTest):
    """The .msi installed per user by Wine's msiexec, silent, as a user without rights runs it."""

    @classmethod
    def setUpClass(cls):
        cls.msi = os.path.join(BUILD, f"Nuvrel-{msi_version()}-x64.msi")
        cls.local, local = windows_folder("LOCALAPPDATA")
        cls.folder = os.path.join(local, "Programs", "Nuvrel")
        roaming = windows_folder("APPDATA")[1]
        cls.link = os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Nuvrel.lnk")
        if msiexec("/i", cls.msi, *PER_USER):
            raise AssertionError("the .msi did not install")

    @classmethod
    def tearDownClass(cls):
        msiexec("/x", cls.msi, *PER_USER)

    def test_files(self):
        self.assertEqual(os.listdir(self.folder), ["Nuvrel.exe"])
        self.assertTrue(filecmp.cmp(os.path.join(self.folder, "Nuvrel.exe"), NUVREL, shallow=False))
        self.assertFalse(os.path.exists(os.path.join(windows_folder("ProgramW6432")[1], "Nuvrel")))

    def test_shortcut(self):
        target, working, icon = shell_link(self.link)
        exe = self.local + r"\Programs\Nuvrel\Nuvrel.exe"
        self.assertEqual(target.lower(), exe.lower())
        self.assertEqual(working.rstrip("\\").lower(), exe.rsplit("\\", 1)[0].lower())
        # The icon, Windows Installer's copy of the package's: the program's own.
        self.assertTrue(filecmp.cmp(unix_path(icon), ICON, shallow=False))

    def test_apps_and_features(self):
        entries = list(uninstall_entries().values())
        self.assertEqual([(entry["DisplayVersion"], entry["Publisher"]) for entry in entries],
                         [(msi_version(), developer())])
        icon, = product_icons()
        self.assertTrue(filecmp.cmp(unix_path(icon), ICON, shallow=False))
        # Where it went, as Apps & features and a deployment tool read it.
        folder = self.local + "\\Programs\\Nuvrel\\"
        self.assertEqual(entries[0].get("InstallLocation", "").lower(), folder.lower())

    def test_remembered_per_user(self):
        folder = self.local + "\\Programs\\Nuvrel\\"
        self.assertEqual((remembered_folder("HKCU") or "").lower(), folder.lower())
        self.assertIsNone(remembered_folder("HKLM"))

    def test_starts_from_start_menu(self):
        # The shell opens the shortcut as a click on it does. The program it starts is not start's
        # child and must not hold start's output open: start returns at once.
        subprocess.run(["wine", "start", "/unix", self.link], env=wine_env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        window = self.window(None)
        pid = window.get_full_property(x.atom("_NET_WM_PID"), Xatom.CARDINAL).value[0]
        try:
            self.assertEqual(x.title(window), f"[{expected_week(datetime.date.today())}] Nuvrel")
            # The process behind the window runs the installed file, not the build's.
            with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as maps:
                mapped = {fields[5].strip() for fields in (line.split(None, 5) for line in maps) if len(fields) == 6}
            self.assertIn(os.path.realpath(os.path.join(self.folder, "Nuvrel.exe")), mapped)
            x.close(window)
            deadline = time.monotonic() + 30
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(os.path.exists(f"/proc/{pid}"), "the program did not end on WM_DELETE_WINDOW")
        finally:
            if os.path.exists(f"/proc/{pid}"):
                os.kill(pid, signal.SIGKILL)


class Lifecycle(unittest.TestCase):
    """Installing a newer .msi over the first, removing it, and a per-machine install."""

    def setUp(self):
        self.msi = os.path.join(BUILD, f"Nuvrel-{msi_version()}-x64.msi")
        self.drive = os.path.realpath(os.path.join(wine_env["WINEPREFIX"], "drive_c"))
        self.local = windows_folder("LOCALAPPDATA")[1]

    def assertNothingLeft(self, had_programs):
        self.assertEqual([path for folder, dirs, files in os.walk(self.drive) for path in dirs + files
                          if "nuvrel" in path.lower()], [])
        self.assertEqual(uninstall_entries(), {})
        self.assertEqual(product_icons(), [])
        self.assertEqual(registry(r"HKCU\Software\Nuvrel"), {})
        self.assertEqual(registry(r"HKLM\Software\Nuvrel"), {})
        # The user's Programs folder, the per-user Program Files, stays as Windows keeps it, empty.
        programs = os.path.join(self.local, "Programs")
        if not had_programs and os.path.isdir(programs):
            self.assertEqual(os.listdir(programs), [])

    def test_upgrade_in_place_then_uninstall(self):
        had_programs = os.path.isdir(os.path.join(self.local, "Programs"))
        # A higher version for the test: the build field, which Windows Installer compares, plus one.
        major, minor, build = msi_version().split(".")
        newer = f"{major}.{minor}.{int(build) + 1}"
        with tempfile.TemporaryDirectory() as out:
            second = os.path.join(out, f"Nuvrel-{newer}-x64.msi")
            build_msi(newer, second)
            codes = [{row["Property"]: row["Value"] for row in msi_table(msi, "Property")}["UpgradeCode"]
                     for msi in (self.msi, second)]
            self.assertEqual(codes[0], codes[1])

            self.assertEqual(msiexec("/i", self.msi, *PER_USER), 0)
            self.assertEqual(msiexec("/i", second, *PER_USER), 0)
            self.assertEqual([entry["DisplayVersion"] for entry in uninstall_entries().values()], [newer])
            self.assertEqual(len(files_named("Nuvrel.exe", self.drive)), 1)
            # An older one no longer installs over it.
            self.assertNotEqual(msiexec("/i", self.msi, *PER_USER), 0)
            self.assertEqual([entry["DisplayVersion"] for entry in uninstall_entries().values()], [newer])

            self.assertEqual(msiexec("/x", second, *PER_USER), 0)
        self.assertNothingLeft(had_programs)

    def test_rebuild_replaces(self):
        # The same version built again (a new ProductCode) takes the place of the installed one.
        had_programs = os.path.isdir(os.path.join(self.local, "Programs"))
        with tempfile.TemporaryDirectory() as out:
            rebuild = os.path.join(out, f"Nuvrel-{msi_version()}-x64.msi")
            build_msi(msi_version(), rebuild)
            code = {row["Property"]: row["Value"] for row in msi_table(rebuild, "Property")}["ProductCode"]
            self.assertEqual(msiexec("/i", self.msi, *PER_USER), 0)
            self.assertEqual(msiexec("/i", rebuild, *PER_USER), 0)
            self.assertEqual([key.rsplit("\\", 1)[-1] for key in uninstall_entries()], [code])
            self.assertEqual(len(files_named("Nuvrel.exe", self.drive)), 1)
            self.assertEqual(msiexec("/x", rebuild, *PER_USER), 0)
        self.assertNothingLeft(had_programs)

    def test_per_machine(self):
        program_files_name, program_files = windows_folder("ProgramW6432")
        apps = os.path.join(self.drive, "Apps")
        # How an administrator asks for every user, where the exe goes (here and as Windows names
        # it), and what the removal is given: the installer finds an INSTALLDIR of its own again.
        rows = [
            ("ALLUSERS=1", ("ALLUSERS=1",), os.path.join(program_files, "Nuvrel"), program_files_name + "\\Nuvrel\\",
             ("ALLUSERS=1",)),
            # Windows Installer 4.5, Wine's, takes the default ALLUSERS=2 as per machine for an administrator.
            ("the default on Windows Installer 4.5", (), os.path.join(program_files, "Nuvrel"),
             program_files_name + "\\Nuvrel\\", ()),
            ("MSIINSTALLPERUSER empty", ("MSIINSTALLPERUSER=",), os.path.join(program_files, "Nuvrel"),
             program_files_name + "\\Nuvrel\\", ("MSIINSTALLPERUSER=",)),
            ("an administrator's INSTALLDIR", ("ALLUSERS=1", "INSTALLDIR=C:\\Apps\\Nuvrel\\"),
             os.path.join(apps, "Nuvrel"), "C:\\Apps\\Nuvrel\\", ("ALLUSERS=1",)),
        ]
        for name, install, folder, windows_name, remove in rows:
            with self.subTest(name):
                had_programs = os.path.isdir(os.path.join(self.local, "Programs"))
                self.assertEqual(msiexec("/i", self.msi, *install), 0)
                try:
                    self.assertEqual(files_named("Nuvrel.exe", self.drive), [os.path.join(folder, "Nuvrel.exe")])
                    entries = list(uninstall_entries().items())
                    self.assertEqual(len(entries), 1)
                    # Apps & features' entry is the machine's, and knows the folder.
                    key, values = entries[0]
                    self.assertTrue(key.startswith("HKEY_LOCAL_MACHINE\\"), key)
                    self.assertEqual(values.get("InstallLocation", "").lower(), windows_name.lower())
                    # The folder is remembered for every account; the installing user's hive holds
                    # nothing of Nuvrel's (under Intune or Configuration Manager, SYSTEM's).
                    self.assertEqual((remembered_folder("HKLM") or "").lower(), windows_name.lower())
                    self.assertEqual(nuvrel_in("HKCU"), [])
                finally:
                    # Wine's msiexec keeps no ALLUSERS for a later uninstall: it is given again.
                    self.assertEqual(msiexec("/x", self.msi, *remove), 0)
                self.assertNothingLeft(had_programs)
                if os.path.isdir(apps):
                    os.rmdir(apps)

    def test_per_machine_upgrade_finds_folder(self):
        # An upgrade that names no folder, run by whoever runs it, finds the administrator's in HKLM.
        had_programs = os.path.isdir(os.path.join(self.local, "Programs"))
        apps = os.path.join(self.drive, "Apps")
        major, minor, build = msi_version().split(".")
        newer = f"{major}.{minor}.{int(build) + 1}"
        with tempfile.TemporaryDirectory() as out:
            second = os.path.join(out, f"Nuvrel-{newer}-x64.msi")
            build_msi(newer, second)
            self.assertEqual(msiexec("/i", self.msi, "ALLUSERS=1", "INSTALLDIR=C:\\Apps\\Nuvrel\\"), 0)
            self.assertEqual(nuvrel_in("HKCU"), [])
            self.assertEqual(msiexec("/i", second, "ALLUSERS=1"), 0)
            try:
                self.assertEqual(files_named("Nuvrel.exe", self.drive), [os.path.join(apps, "Nuvrel", "Nuvrel.exe")])
                self.assertEqual([(entry["DisplayVersion"], entry.get("InstallLocation"))
                                  for entry in uninstall_entries().values()], [(newer, "C:\\Apps\\Nuvrel\\")])
            finally:
                self.assertEqual(msiexec("/x", second, "ALLUSERS=1"), 0)
        self.assertNothingLeft(had_programs)
        if os.path.isdir(apps):
            os.rmdir(apps)


def signed(path):
    """Whether a file carries an Authenticode signature (as a release run of windows.sh leaves it)."""
    with tempfile.TemporaryDirectory() as tmp:
        return subprocess.run(["osslsigncode", "extract-signature", "-in", path, "-out", os.path.join(tmp, "sig")],
                              capture_output=True).returncode == 0


def unsigned_exe(folder):
    """The build's Nuvrel.exe as the linker wrote it: where it is signed, a copy without the signature
    (osslsigncode gives back the very bytes signed)."""
    if not signed(NUVREL):
        return NUVREL
    copy = os.path.join(folder, "unsigned.exe")
    subprocess.run(["osslsigncode", "remove-signature", "-in", NUVREL, "-out", copy], check=True, capture_output=True)
    return copy


class Reproducible(unittest.TestCase):
    """Nuvrel.exe built again from a copy of the source in another folder, with resource files of
    other times: the same bytes, and no folder of this machine in either."""

    def test_same_exe_elsewhere(self):
        epoch = os.environ.get("SOURCE_DATE_EPOCH")
        self.assertTrue(epoch, "scripts/windows.sh exports SOURCE_DATE_EPOCH")
        with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as file:
            cache = dict(re.findall(r"^(CMAKE_TOOLCHAIN_FILE|QT_CHAINLOAD_TOOLCHAIN_FILE|CMAKE_BUILD_TYPE):\w+=(.*)$",
                                    file.read(), re.M))
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "elsewhere", "nuvrel-copy")
            shutil.copytree(SOURCE, source, ignore=lambda directory, names: {
                n for n in names if n == "__pycache__" or (directory == SOURCE and (n == ".git" or n.startswith("build")))})
            for path in glob.glob(os.path.join(source, "resources", "**"), recursive=True):
                os.utime(path)
            build = os.path.join(source, "build-other")
            subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=" + cache["CMAKE_BUILD_TYPE"],
                            "-DBUILD_TESTING=OFF", "-DCMAKE_TOOLCHAIN_FILE=" + cache["CMAKE_TOOLCHAIN_FILE"],
                            "-DQT_CHAINLOAD_TOOLCHAIN_FILE=" + cache["QT_CHAINLOAD_TOOLCHAIN_FILE"]],
                           check=True, capture_output=True)
            print("building Nuvrel.exe again in another folder: about a minute", file=sys.stderr, flush=True)
            subprocess.run(["cmake", "--build", build, "--parallel", "6", "--target", "nuvrel"], check=True,
                           capture_output=True)
            other = os.path.join(build, "Nuvrel.exe")
            self.assertTrue(filecmp.cmp(other, unsigned_exe(tmp), shallow=False), "two builds of one source differ")
            # No folder of either build, nor of the Qt it was built against, nor this machine's
            # home or temporary folder, in any string of the file (8-bit or UTF-16).
            qt = cache["CMAKE_TOOLCHAIN_FILE"].split("/lib/cmake/")[0]
            folders = {SOURCE, BUILD, source, qt, os.path.expanduser("~"), tempfile.gettempdir() + "/",
                       os.path.dirname(SOURCE) + "/"}
            for encoding in ("s", "l"):
                strings = run("strings", "-a", "-e", encoding, other)
                with self.subTest(encoding=encoding):
                    self.assertEqual([line for line in strings.splitlines() if any(f in line for f in folders)], [])


def throwaway_certificate(folder):
    """A self-signed code-signing certificate and its PKCS #12 file, made by openssl for this run:
    (the .p12, its password, the certificate as PEM)."""
    key, cert, p12 = (os.path.join(folder, name) for name in ("key.pem", "cert.pem", "sign.p12"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Nuvrel throwaway signing", "-addext", "extendedKeyUsage=codeSigning",
                    "-addext", "keyUsage=digitalSignature"], check=True, capture_output=True)
    password = "throwaway"
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                    "-passout", "pass:" + password], check=True, capture_output=True)
    return p12, password, cert


class Signing(unittest.TestCase):
    """scripts/sign-windows.sh as a release runs it: Nuvrel.exe signed, packed into an installer
    that is signed in its turn; osslsigncode verifies both, and the exe inside the installer."""

    def verify(self, path, cert):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Signature verification: ok", result.stdout)
        return result.stdout

    def test_signed_exe_and_msi_verify(self):
        with tempfile.TemporaryDirectory() as tmp:
            p12, password, cert = throwaway_certificate(tmp)
            env = dict(os.environ, NUVREL_SIGN_PKCS12=p12, NUVREL_SIGN_PASSWORD=password)
            env.pop("NUVREL_SIGN_TIMESTAMP", None)  # no server to reach here
            sign = os.path.join(SOURCE, "scripts", "sign-windows.sh")
            work = os.path.join(tmp, "work")
            os.mkdir(work)
            exe = os.path.join(work, "Nuvrel.exe")
            shutil.copy(unsigned_exe(tmp), exe)
            self.assertFalse(signed(exe))
            subprocess.run(["bash", sign, exe, "Nuvrel", metainfo_url("homepage")], env=env, check=True)
            report = self.verify(exe, cert)
            self.assertIn("Nuvrel throwaway signing", report)
            self.assertRegex(report, r"(?i)sha256")
            msi = os.path.join(tmp, f"Nuvrel-{msi_version()}-x64.msi")
            subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "make-msi.py"), msi, msi_version(),
                            file_version(), developer(), app_id(), metainfo_url("homepage"), metainfo_url("bugtracker")],
                           cwd=work, check=True, capture_output=True)
            subprocess.run(["bash", sign, msi, "Nuvrel installer", metainfo_url("homepage")], env=env, check=True)
            self.verify(msi, cert)
            # The exe as the installer will put it on disk carries the signature too.
            unpacked = os.path.join(tmp, "unpacked")
            subprocess.run(["msiextract", "-C", unpacked, msi], check=True, capture_output=True)
            packed, = [path for path in glob.glob(os.path.join(unpacked, "**", "Nuvrel.exe"), recursive=True)]
            self.assertTrue(filecmp.cmp(packed, exe, shallow=False))
            self.verify(packed, cert)


class Winget(unittest.TestCase):
    """The winget manifest scripts/windows.sh writes, read as YAML and held against the installer's
    Property table (msiinfo) and its bytes."""

    @classmethod
    def setUpClass(cls):
        cls.msi = os.path.join(BUILD, f"Nuvrel-{msi_version()}-x64.msi")
        cls.properties = {row["Property"]: row["Value"] for row in msi_table(cls.msi, "Property")}
        files = glob.glob(os.path.join(BUILD, "winget", "manifests", "*", "*", "*", "*", "*.yaml"))
        cls.manifests = {}
        for path in files:
            with open(path, encoding="utf-8") as file:
                manifest = yaml.safe_load(file)
            cls.manifests[manifest["ManifestType"]] = (path, manifest)

    def test_three_files(self):
        self.assertEqual(sorted(self.manifests), ["defaultLocale", "installer", "version"])
        identifiers = {m["PackageIdentifier"] for _, m in self.manifests.values()}
        versions = {m["ManifestVersion"] for _, m in self.manifests.values()}
        self.assertEqual(len(identifiers), 1)
        self.assertEqual(len(versions), 1)
        identifier, = identifiers
        # winget-pkgs' layout: manifests/<first letter>/<Publisher>/<Package>/<version>/<identifier>.*.yaml
        for kind, (path, manifest) in self.manifests.items():
            with self.subTest(kind):
                parts = path.split(os.sep)
                self.assertEqual(parts[-5:-1], [identifier[0].lower(), *identifier.split("."), manifest["PackageVersion"]])
                self.assertEqual(parts[-1], {"version": f"{identifier}.yaml", "installer": f"{identifier}.installer.yaml",
                                             "defaultLocale": f"{identifier}.locale.{self.manifests['version'][1]['DefaultLocale']}.yaml"}[kind])

    def test_matches_installer(self):
        _, installer = self.manifests["installer"]
        with open(self.msi, "rb") as file:
            sha256 = hashlib.sha256(file.read()).hexdigest()
        # winget matches an installed product by the version Apps & features shows: the ProductVersion.
        for _, manifest in self.manifests.values():
            self.assertEqual(manifest["PackageVersion"], self.properties["ProductVersion"])
        self.assertEqual(installer["InstallerType"], "msi")
        self.assertRegex(installer["MinimumOSVersion"], r"^10\.0\.\d+\.0$")
        entry, = installer["AppsAndFeaturesEntries"]
        self.assertEqual((entry["ProductCode"], entry["UpgradeCode"], entry["DisplayVersion"], entry["Publisher"]),
                         (self.properties["ProductCode"], self.properties["UpgradeCode"],
                          self.properties["ProductVersion"], self.properties["Manufacturer"]))
        # One .msi, offered per user and, with ALLUSERS=1, per machine.
        scopes = {}
        for row in installer["Installers"]:
            self.assertEqual((row["Architecture"], row["InstallerSha256"].lower(), row["ProductCode"]),
                             ("x64", sha256, self.properties["ProductCode"]))
            self.assertTrue(row["InstallerUrl"].startswith("https://"), row["InstallerUrl"])
            scopes[row["Scope"]] = row.get("InstallerSwitches", {}).get("Custom")
        self.assertEqual(scopes, {"user": None, "machine": "ALLUSERS=1"})

    def test_locale(self):
        _, locale = self.manifests["defaultLocale"]
        self.assertEqual((locale["Publisher"], locale["PackageName"]),
                         (self.properties["Manufacturer"], self.properties["ProductName"]))
        self.assertEqual(locale["License"], metainfo().findtext("project_license"))
        self.assertEqual(locale["PackageUrl"], metainfo_url("homepage"))
        self.assertTrue(locale["ShortDescription"])


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    failed = len(result.failures) + len(result.errors)
    skipped = len(result.skipped)
    print(f"{result.testsRun - failed - skipped} passed, {failed} failed, {skipped} skipped")
    # CI installs every dependency: a skip there is a missing install step.
    sys.exit(1 if failed or not result.testsRun or (skipped and os.environ.get("CI") == "true") else 0)


if __name__ == "__main__":
    main()
