#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the Windows Package Manager manifest of a built .msi: the version, installer and default
locale files of the multi-file format, in OUT_DIR/manifests/n/Nuvrel/Nuvrel/<version>/ as the
winget-pkgs repository lays them out.

Usage: winget-manifest.py MSI METAINFO INSTALLER_URL OUT_DIR. METAINFO is the built AppStream file
(name, summary, licence, home page); INSTALLER_URL where the release puts the .msi. What Apps &
features will show, and what winget matches an installed product by, comes from the .msi itself.
"""
import hashlib
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import yaml

MANIFEST_VERSION = "1.12.0"
IDENTIFIER = "Nuvrel.Nuvrel"
LOCALE = "en-US"
# Qt 6 runs on Windows 10 1809 and later.
MINIMUM_OS = "10.0.17763.0"


def properties(msi):
    lines = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True,
                           check=True).stdout.splitlines()[3:]
    return dict(line.split("\t", 1) for line in lines)


def write(path, fields):
    # In the order given, as winget-pkgs keeps its fields; ManifestType and ManifestVersion say the schema.
    path.write_text(yaml.safe_dump(fields, sort_keys=False, allow_unicode=True), encoding="utf-8")


def main():
    msi, metainfo, url, out = sys.argv[1:]
    table = properties(msi)
    info = ElementTree.parse(metainfo)
    homepage = next(u.text for u in info.findall("url") if u.get("type") == "homepage")
    version = table["ProductVersion"]  # what Apps & features shows, and winget compares
    head = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    folder = Path(out) / "manifests" / IDENTIFIER[0].lower() / Path(*IDENTIFIER.split(".")) / version
    folder.mkdir(parents=True, exist_ok=True)
    sha256 = hashlib.sha256(Path(msi).read_bytes()).hexdigest().upper()

    write(folder / f"{IDENTIFIER}.yaml",
          {**head, "DefaultLocale": LOCALE, "ManifestType": "version", "ManifestVersion": MANIFEST_VERSION})
    installer = {"Architecture": "x64", "InstallerUrl": url, "InstallerSha256": sha256,
                 "ProductCode": table["ProductCode"]}
    write(folder / f"{IDENTIFIER}.installer.yaml", {
        **head,
        "MinimumOSVersion": MINIMUM_OS,
        "InstallerType": "msi",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "UpgradeBehavior": "install",
        "AppsAndFeaturesEntries": [{"DisplayName": table["ProductName"], "Publisher": table["Manufacturer"],
                                    "DisplayVersion": version, "ProductCode": table["ProductCode"],
                                    "UpgradeCode": table["UpgradeCode"]}],
        # The one dual-purpose .msi: per user by default, for every user with ALLUSERS=1.
        "Installers": [{**installer, "Scope": "user"},
                       {**installer, "Scope": "machine", "InstallerSwitches": {"Custom": "ALLUSERS=1"}}],
        "ManifestType": "installer",
        "ManifestVersion": MANIFEST_VERSION,
    })
    write(folder / f"{IDENTIFIER}.locale.{LOCALE}.yaml", {
        **head,
        "PackageLocale": LOCALE,
        "Publisher": table["Manufacturer"],
        "PublisherUrl": homepage,
        "PackageName": table["ProductName"],
        "PackageUrl": homepage,
        "License": info.findtext("project_license"),
        "ShortDescription": info.findtext("summary"),
        "ManifestType": "defaultLocale",
        "ManifestVersion": MANIFEST_VERSION,
    })
    print(folder)


if __name__ == "__main__":
    main()
