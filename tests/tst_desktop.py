#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Desktop integration: desktop entry, AppStream metainfo, icons, install tree, Windows resource.

Run by CTest with NUVREL_BUILD (the build tree) and NUVREL_APP_ID.
"""
import datetime
import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

BUILD = Path(os.environ["NUVREL_BUILD"])
APP_ID = os.environ["NUVREL_APP_ID"]
SOURCE = Path(__file__).resolve().parent.parent
SIZES = (16, 24, 32, 48, 64, 128, 256)


XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", data[16:24])


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = Path(cls.tmp.name)
        subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(cls.prefix)],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_tree(self):
        share = self.prefix / "share"
        expected = {Path("bin/nuvrel"), Path(f"share/applications/{APP_ID}.desktop"),
                    Path(f"share/metainfo/{APP_ID}.metainfo.xml"),
                    Path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")}
        expected |= {Path(f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png") for s in SIZES}
        # The copyright and the changelog come from debian/, with the man page compressed (tst_deb).
        expected.add(Path("share/man/man1/nuvrel.1"))
        installed = {p.relative_to(self.prefix) for p in self.prefix.rglob("*") if p.is_file()}
        self.assertEqual(installed, expected)
        self.assertTrue(os.access(self.prefix / "bin/nuvrel", os.X_OK))
        # No RPATH or RUNPATH: the system's Qt needs none, and empty entries would mean the current directory.
        dynamic = subprocess.run(["readelf", "-d", str(self.prefix / "bin/nuvrel")], capture_output=True, text=True,
                                 check=True).stdout
        self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
        for s in SIZES:
            self.assertEqual(png_size(share / f"icons/hicolor/{s}x{s}/apps/{APP_ID}.png"), (s, s))

    def test_desktop_entry(self):
        path = self.prefix / f"share/applications/{APP_ID}.desktop"
        result = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "no hints or warnings")
        entry = dict(line.split("=", 1) for line in path.read_text().splitlines()
                     if "=" in line and not line.startswith("#"))
        # The menu's tooltip says what the program does; "in the ? week." is the Windows version's comment.
        for key, value in {"Name": "Nuvrel", "Name[ja]": "ヌヴレル",
                           "Comment": "Show today's date and the week of the year",
                           "Comment[ja]": "今日の日付と今年の第何週かを表示します",
                           "Exec": "nuvrel", "Icon": APP_ID, "Type": "Application",
                           "X-GNOME-SingleWindow": "true"}.items():
            with self.subTest(key):
                self.assertEqual(entry.get(key), value)
        self.assertIn("Utility", entry["Categories"].split(";"))

    def test_metainfo(self):
        path = self.prefix / f"share/metainfo/{APP_ID}.metainfo.xml"
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", str(path)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ET.parse(path).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.find("launchable").text, f"{APP_ID}.desktop")
        self.assertEqual(root.find("provides/binary").text, "nuvrel")
        self.assertEqual(root.find("metadata_license").text, "CC0-1.0")
        release = root.find("releases/release")
        self.assertEqual(release.get("version"), "1.0.0.1")
        self.assertTrue(release.findtext("description/p", "").strip(), "release notes")
        self.assertEqual(root.findtext("developer/name"), "The Nuvrel developers")
        self.assertTrue(root.find("developer").get("id"))
        urls = {url.get("type"): url.text for url in root.findall("url")}
        self.assertEqual(set(urls), {"homepage", "bugtracker", "vcs-browser"})
        self.assertTrue(all(url.startswith("https://") for url in urls.values()), urls)
        self.assertEqual({c.text for c in root.findall("supports/control")}, {"keyboard", "pointing"})
        for tag in ("name", "summary"):
            with self.subTest(tag):
                self.assertTrue([e for e in root.findall(tag) if e.get(XML_LANG) == "ja"], f"no Japanese {tag}")

    def test_changelog(self):
        # The changelog's latest entry, as dpkg reads it, is the metainfo's release: its upstream
        # version, without the Debian revision.
        fields = {f: subprocess.run(["dpkg-parsechangelog", "-l", str(SOURCE / "debian/changelog"), "-S", f],
                                    check=True, capture_output=True, text=True).stdout.strip()
                  for f in ("Version", "Timestamp")}
        release = ET.parse(self.prefix / f"share/metainfo/{APP_ID}.metainfo.xml").getroot().find("releases/release")
        self.assertEqual(fields["Version"].rsplit("-", 1)[0], release.get("version"))
        self.assertRegex(fields["Version"], r"-\d+$", "a Debian revision")
        day = datetime.datetime.fromtimestamp(int(fields["Timestamp"]), datetime.timezone.utc).date()
        self.assertEqual(day.isoformat(), release.get("date"))


class WindowsResource(unittest.TestCase):
    def test_icon_images(self):
        # The first three images, in order: 32x32 in 2 colours, 32x32 and 16x16 in 16 colours.
        data = (SOURCE / "resources/icons/nuvrel.ico").read_bytes()
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind), (0, 1))
        entries = [struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i]) for i in range(count)]
        self.assertEqual([(w, h, colours, bits) for w, h, colours, _, _, bits, _, _ in entries[:3]],
                         [(32, 32, 2, 1), (32, 32, 16, 4), (16, 16, 16, 4)])
        for w, _, _, _, _, bits, size, offset in entries:
            if w == 0:
                # 256 px (a width byte of 0), stored as a PNG as Windows takes it.
                self.assertEqual(data[offset:offset + 8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", data[offset + 16:offset + 24]), (256, 256))
            else:
                header = struct.unpack("<IiiHH", data[offset:offset + 16])
                self.assertEqual(header, (40, w, 2 * w, 1, bits))
            self.assertLessEqual(offset + size, len(data))

    def test_compiled_resource(self):
        with tempfile.TemporaryDirectory() as tmp:
            res = Path(tmp) / "nuvrel.res"
            subprocess.run(["x86_64-w64-mingw32-windres", "--preprocessor=cpp", "-i", str(BUILD / "resources/nuvrel.rc"),
                            "-O", "res", "-o", str(res)], check=True)
            text = subprocess.run(["x86_64-w64-mingw32-windres", "-i", str(res), "-O", "rc"],
                                  check=True, capture_output=True, text=True).stdout
        values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', text))
        self.assertEqual(values, {
            "Comments": "in the ? week.", "FileDescription": "Nuvrel.exe", "FileVersion": "1.00.0001",
            "InternalName": "Nuvrel", "OriginalFilename": "Nuvrel.exe", "ProductName": "Nuvrel",
            "ProductVersion": "1.00.0001"})
        self.assertRegex(text, r"FILEVERSION 1, 0, 0, 1\b")
        self.assertRegex(text, r"PRODUCTVERSION 1, 0, 0, 1\b")
        self.assertIn('BLOCK "041104B0"', text)
        self.assertRegex(text, r'VALUE "Translation", 0x411, 1200|VALUE "Translation", 0x0411, 1200')
        self.assertIn("LANGUAGE 17, 1", text)  # LANG_JAPANESE, SUBLANG_DEFAULT
        self.assertIn("Has 9 elements", text)  # the icon group: all nine images


if __name__ == "__main__":
    unittest.main(verbosity=2)
