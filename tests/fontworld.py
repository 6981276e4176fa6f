#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Font worlds: a fontconfig configuration that knows the font files of the Debian packages a test
names and no other font, so that a test gives the same verdict on a bare machine and on a desktop
with a hundred fonts. The rules stay the system's (those of /etc/fonts/fonts.conf and conf.d:
aliases, hinting), less the user's own (50-user.conf), which no bare machine has.

Each package's fonts are linked into a folder of their own under one pool, with one cache folder:
fontconfig scans a package once for every world that holds it, and never writes the system's caches.

    fontworld.py POOL [RULES.conf...]
        makes the suite's world in POOL (its configuration: POOL/suite.conf) and, for each rule
        file, the suite's fonts under those rules too (POOL/RULES.conf)
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# The faces the suite is written for (scripts/deps.sh installs them as font_world_packages): DejaVu,
# Noto Sans CJK JP and its monospace cut, Noto's face for each other script, and Lohit's Devanagari.
SUITE_PACKAGES = ("fonts-dejavu-core", "fonts-noto-cjk", "fonts-noto-core", "fonts-lohit-deva")

FONT_SUFFIXES = (".ttf", ".ttc", ".otf", ".otc", ".pfb", ".pfa", ".pcf", ".pcf.gz")

CONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
{dirs}
  <cachedir>{pool}/cache</cachedir>
{main_rules}
{rules}
  <!-- A folder that a system rule file adds (local.conf) brings no face in. -->
  <selectfont>
    <rejectfont><glob>*</glob></rejectfont>
    <acceptfont><glob>{pool}/packages/*</glob></acceptfont>
  </selectfont>
</fontconfig>
"""


class MissingPackage(Exception):
    pass


def package_fonts(package):
    """The font files Debian package `package` installed."""
    listed = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True)
    if listed.returncode != 0:
        raise MissingPackage(f"{package} is not installed (Debian package {package})")
    return sorted(path for path in listed.stdout.splitlines()
                  if path.endswith(FONT_SUFFIXES) and os.path.isfile(path))


def _linked(folder):
    """The files the links in `folder` point to, or None where there is no such folder."""
    try:
        return sorted(os.readlink(os.path.join(folder, name)) for name in os.listdir(folder))
    except FileNotFoundError:
        return None


def _package_folder(pool, package):
    """POOL/packages/PACKAGE, links to the package's fonts as it is installed now; made whole under
    another name and then renamed, so that a test running beside never reads it half made."""
    folder = os.path.join(pool, "packages", package)
    fonts = package_fonts(package)
    if not fonts:
        raise MissingPackage(f"{package} has no font files")
    if _linked(folder) == fonts:
        return folder
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    partial = tempfile.mkdtemp(prefix=f".{package}-", dir=os.path.dirname(folder))
    for number, path in enumerate(fonts):
        # Numbered: two files of one package may share a name in different folders.
        os.symlink(path, os.path.join(partial, f"{number:04d}-{os.path.basename(path)}"))
    if os.path.isdir(folder):  # an upgrade of the package since: the old links go
        shutil.rmtree(folder, ignore_errors=True)
    try:
        os.rename(partial, folder)
    except OSError:  # another test made it first
        shutil.rmtree(partial)
    return folder


def pool():
    """The pool CTest's fixture made (NUVREL_FONT_POOL), else one for this process."""
    path = os.environ.get("NUVREL_FONT_POOL")
    if not path:
        path = tempfile.mkdtemp(prefix="nuvrel-fonts-")
        atexit.register(shutil.rmtree, path, ignore_errors=True)
        os.environ["NUVREL_FONT_POOL"] = path
    return path


MAIN_CONFIG = "/etc/fonts/fonts.conf"
SYSTEM_RULES = "/etc/fonts/conf.d"
USER_RULES = "50-user.conf"


def main_rules():
    """The rules of the system's main configuration file (its aliases: "sans serif" is sans-serif),
    without its font and cache folders and its include of conf.d."""
    try:
        root = ElementTree.parse(MAIN_CONFIG).getroot()
    except (OSError, ElementTree.ParseError):
        return ""
    kept = [element for element in root if element.tag not in ("dir", "cachedir", "include")]
    return "\n".join("  " + ElementTree.tostring(element, encoding="unicode").strip() for element in kept)


def system_rules():
    """The system's rule files, in the order fontconfig reads them, without the one that reads the user's."""
    names = sorted(name for name in os.listdir(SYSTEM_RULES) if name.endswith(".conf") and name != USER_RULES)
    return [os.path.join(SYSTEM_RULES, name) for name in names]


def world(name, packages, rules=(), pool_path=None):
    """The configuration of a world of `packages`' fonts, with the fontconfig rule files `rules`
    read after the system's; written to POOL/NAME.conf and scanned, so that its caches are ready."""
    pool_path = pool_path or pool()
    dirs = "\n".join(f"  <dir>{_package_folder(pool_path, package)}</dir>" for package in packages)
    includes = "\n".join(f'  <include ignore_missing="yes">{os.path.abspath(rule)}</include>'
                         for rule in [*system_rules(), *rules])
    config = os.path.join(pool_path, f"{name}.conf")
    with tempfile.NamedTemporaryFile("w", dir=pool_path, prefix=f".{name}-", suffix=".conf", delete=False) as f:
        f.write(CONFIG.format(dirs=dirs, pool=pool_path, main_rules=main_rules(), rules=includes))
    os.replace(f.name, config)
    subprocess.run(["fc-list", ":", "family"], env=dict(os.environ, FONTCONFIG_FILE=config), check=True,
                   stdout=subprocess.DEVNULL)
    return config


def suite_world():
    """The suite's world: the one CTest set (FONTCONFIG_FILE), else one made here."""
    config = os.environ.get("FONTCONFIG_FILE")
    if not config or not os.path.dirname(config) == os.environ.get("NUVREL_FONT_POOL"):
        config = world("suite", SUITE_PACKAGES)
    return config


def families(config, pattern=":"):
    """The families fc-list lists for `pattern` in world `config`, each as its first name."""
    listed = subprocess.run(["fc-list", pattern, "family"], env=dict(os.environ, FONTCONFIG_FILE=config),
                            capture_output=True, text=True, check=True).stdout
    return sorted({line.split(",")[0] for line in listed.splitlines() if line})


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    made = os.path.abspath(sys.argv[1])
    os.makedirs(made, exist_ok=True)
    try:
        print(world("suite", SUITE_PACKAGES, pool_path=made))
        for rule in sys.argv[2:]:
            name = os.path.splitext(os.path.basename(rule))[0]
            print(world(name, SUITE_PACKAGES, rules=[rule], pool_path=made))
    except MissingPackage as missing:
        sys.exit(str(missing))
