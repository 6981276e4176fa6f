#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What each library takes of a program, from GNU ld's map (-Wl,-Map): the bytes of the input
sections the link kept, by archive (or object file) and by output section, largest first.

Usage: map-sizes.py Nuvrel.map [COUNT]
"""
import collections
import os
import re
import sys

# " .text  0x... 0x... file" on one line, or the section name alone and the rest on the next.
ENTRY = re.compile(r"^ (\.[^\s]+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
SECTION = re.compile(r"^ (\.[^\s]+)$")
OUTPUT = re.compile(r"^(\.[^\s]+)\s")


def owner(path):
    """libQt6Gui.a(qimage.cpp.obj) -> libQt6Gui.a; a lone object file keeps its own name."""
    archive = re.match(r"^(.*?\.a)\(", path)
    name = os.path.basename(archive.group(1) if archive else path)
    # Qt's resources and plugin registrations are object files under objects-*/<Target>_resources_N.
    resources = re.search(r"objects-[^/]+/([^/]+?)(?:_resources_\d+|_init)/", path)
    return resources.group(1) + " (objects)" if resources and not archive else name


def main():
    sizes = collections.Counter()
    by_section = collections.defaultdict(collections.Counter)
    in_map = False
    output = None
    pending = None
    with open(sys.argv[1], encoding="utf-8", errors="replace") as file:
        for line in file:
            line = line.rstrip("\n")
            if not in_map:
                in_map = line.startswith("Linker script and memory map")
                continue
            if match := OUTPUT.match(line):
                output = match.group(1)
                continue
            if match := SECTION.match(line):
                pending = match.group(1)
                continue
            if (match := ENTRY.match(line)) and (match.group(1) or pending):
                size = int(match.group(2), 16)
                if size and output not in (".debug_info", ".debug_line") and not output.startswith(".debug"):
                    name = owner(match.group(3))
                    sizes[name] += size
                    by_section[output][name] += size
            pending = None
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    total = sum(sizes.values())
    print(f"all\t{total / 2**20:.2f} MiB\t" + "\t".join(
        f"{section} {sum(counter.values()) / 2**20:.2f}" for section, counter in
        sorted(by_section.items(), key=lambda item: -sum(item[1].values())) if sum(counter.values()) > 2**16))
    for name, size in sizes.most_common(count):
        print(f"{name}\t{size / 2**20:.2f} MiB\t" + "\t".join(
            f"{section} {counter[name] / 2**10:.0f} KiB" for section, counter in by_section.items()
            if counter[name] > 2**14))


if __name__ == "__main__":
    main()
