#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes Nuvrel's Windows installer: wixl builds it from resources/nuvrel.wxs, then msibuild
writes what wixl cannot express.

Usage: make-msi.py OUT.msi VERSION FILE_VERSION MANUFACTURER APP_ID HOMEPAGE BUGTRACKER, run in the
directory that holds Nuvrel.exe. VERSION is the one Windows Installer compares (1.0.1),
FILE_VERSION the exe's four-part one (1.0.0.1).
"""
import subprocess
import sys
from pathlib import Path

WXS = Path(__file__).resolve().parent.parent / "resources" / "nuvrel.wxs"
# System.AppUserModel.ID, as propkey.h names it.
APP_USER_MODEL_ID = "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5"
# Japanese: the exe's version resource and the package's language.
LANGUAGE = "1041"
# Custom actions and the standard action each must follow at once, in each sequence that has it:
# wixl numbers an After= action from where it finds room, after ExecuteAction or InstallFinalize,
# where it takes no effect.
PLACES = [("MachineInstallDir", "AppSearch"), ("UserInstallDir", "MachineInstallDir"),
          ("InstallLocation", "CostFinalize")]
SEQUENCES = ("InstallExecuteSequence", "InstallUISequence")


def quoted(value):
    if "'" in value:
        raise ValueError(f"no quote allowed in {value!r}")
    return f"'{value}'"


def table(msi, name):
    """An installer table's rows as msiinfo exports them, past the names, types and key lines."""
    lines = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    return [line.split("\t") for line in lines[3:]]


def placing(msi):
    """The queries that put each action of PLACES right after the one it follows."""
    queries = []
    for sequence in SEQUENCES:
        numbers = {row[0]: int(row[2]) for row in table(msi, sequence)}
        taken = set(numbers.values())
        for action, after in PLACES:
            if action not in numbers:
                continue
            taken.discard(numbers[action])
            number = numbers[after] + 1
            if number in taken:
                raise ValueError(f"no room after {after} in {sequence}")
            numbers[action] = number
            taken.add(number)
            queries.append(f"UPDATE {sequence} SET Sequence = {number} WHERE Action = {quoted(action)}")
    return queries


def main():
    out, version, file_version, manufacturer, app_id, homepage, bugtracker = sys.argv[1:]
    subprocess.run(["wixl", "--arch", "x64", "-D", f"Version={version}", "-D", f"Manufacturer={manufacturer}",
                    "-D", f"HomepageUrl={homepage}", "-D", f"BugtrackerUrl={bugtracker}", "-o", out, str(WXS)],
                   check=True)
    upgrade_code = {row[0]: row[1] for row in table(out, "Property")}["UpgradeCode"]
    queries = placing(out) + [
        # wixl writes HKMU (HKLM for a per-machine install, HKCU for a per-user one) as 4, which
        # Windows Installer knows as -1.
        "UPDATE Registry SET Root = -1 WHERE Root = 4",
        # An advertised shortcut: its target is the feature, the exe its component's key file.
        "UPDATE Shortcut SET Target = 'Nuvrel' WHERE Shortcut = 'StartMenu'",
        # wixl leaves a versioned file's version empty: the installer would then compare the files
        # by date, and a rebuild would not replace an exe it takes as changed by the user.
        f"UPDATE File SET Version = {quoted(file_version)}, Language = {quoted(LANGUAGE)} WHERE File = 'Nuvrel.exe'",
        # MajorUpgrade stops below this version; a rebuild of the same version must replace the
        # installed one too, or Apps & features lists both. 1: keep the feature states, 512: up
        # to and with this version.
        "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'",
        "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) "
        f"VALUES ({quoted(upgrade_code)}, {quoted(version)}, 513, 'WIX_UPGRADE_DETECTED')",
        # The shortcut carries the id the process sets, so that the taskbar groups the window
        # under it and pins the shortcut, not the exe.
        "CREATE TABLE MsiShortcutProperty (MsiShortcutProperty CHAR(72) NOT NULL, Shortcut_ CHAR(72) NOT NULL, "
        "PropertyKey LONGCHAR NOT NULL, PropVariantValue LONGCHAR NOT NULL PRIMARY KEY MsiShortcutProperty)",
        "INSERT INTO MsiShortcutProperty (MsiShortcutProperty, Shortcut_, PropertyKey, PropVariantValue) "
        f"VALUES ('AppUserModelID', 'StartMenu', {quoted(APP_USER_MODEL_ID)}, {quoted(app_id)})",
    ]
    command = ["msibuild", out]
    for query in queries:
        command += ["-q", query]
    # wixl writes 1033 as the package's language whatever the product's.
    command += ["-s", "Nuvrel", manufacturer, f"x64;{LANGUAGE}"]
    subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
