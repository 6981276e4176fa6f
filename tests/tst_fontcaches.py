#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The suite leaves the system's font caches valid.

A cache that fontconfig takes as stale is rewritten by the next program that loads fontconfig,
and every start pays a rescan of the font directories until then. fontconfig itself says when it
writes one: with FC_DEBUG=16 (its cache debugging), `fc-match` prints FcDirCacheWriteDir.

`prepare` runs before the suite and lets fontconfig bring caches that were already stale up to
date, as any program on the machine would, so that the check afterwards judges the suite alone.
"""
import os
import shutil
import subprocess
import sys
import unittest


def cache_writes():
    """The cache directories fontconfig writes anew to match a face, from its own debug output."""
    run = subprocess.run(["fc-match", "sans"], env=dict(os.environ, FC_DEBUG="16"), capture_output=True, text=True,
                         check=True)
    return [line for line in (run.stdout + run.stderr).splitlines() if "FcDirCacheWriteDir" in line]


@unittest.skipUnless(shutil.which("fc-match"), "fc-match (Debian fontconfig) is not installed")
class FontCaches(unittest.TestCase):
    def test_still_valid_after_the_suite(self):
        self.assertEqual(cache_writes(), [], "the suite left font caches that fontconfig had to write anew")


if __name__ == "__main__":
    if sys.argv[1:] == ["prepare"]:
        if shutil.which("fc-match"):
            cache_writes()
    else:
        unittest.main()
