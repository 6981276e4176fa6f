#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Refresh after the system's zone changes under a running window, as on a traveller's laptop."""
import datetime
import os
import subprocess
import unittest

import e2e
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from e2e import Nuvrel, shown_on
from xsession import XServer

ZONEINFO = "/usr/share/zoneinfo"
# 13:00 on Saturday 16 September 2000 in Los Angeles, 05:00 on Sunday the 17th in Tokyo: another week.
INSTANT = 969134400
FIRST, SECOND = "America/Los_Angeles", "Asia/Tokyo"


def shown_in(zone):
    """Title, date line and week line for INSTANT in `zone`, from GNU date."""
    day = datetime.date.fromisoformat(subprocess.run(["date", "-d", f"@{INSTANT}", "+%F"], capture_output=True,
                                                     text=True, check=True, env=dict(os.environ, TZ=zone)).stdout.strip())
    return shown_on(day)


@unittest.skipUnless(os.geteuid() == 0, "needs root for a private mount namespace")
@unittest.skipUnless(os.path.exists("/etc/localtime"), "needs /etc/localtime to mount a zone over")
class ZoneChange(unittest.TestCase):
    def test_refresh_reads_the_new_zone(self):
        rows = [  # TZ (None: unset), zone shown before and after the change
            (None, FIRST, SECOND),
            (":/etc/localtime", FIRST, SECOND),
            (SECOND, SECOND, SECOND),  # an explicit zone wins over /etc/localtime
        ]
        self.assertNotEqual(shown_in(FIRST), shown_in(SECOND))
        # libfaketime reads "@date" in the local zone; seconds since the epoch are the same everywhere.
        clock = {"LD_PRELOAD": e2e.FAKETIME_LIB, "FAKETIME": f"@{INSTANT}", "FAKETIME_FMT": "%s",
                 "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1",  # file times stay real, as in e2e
                 "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        # nuvrel runs in a mount namespace of its own, first with FIRST mounted over /etc/localtime.
        wrapper = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /etc/localtime && exec "$@"', f"{ZONEINFO}/{FIRST}"]
        with XServer() as x:
            for tz, before, after in rows:
                with self.subTest(f"TZ={tz}" if tz else "TZ unset"):
                    env = dict(clock, TZ=tz) if tz else clock
                    unset = [] if tz else ["env", "-u", "TZ"]
                    with Nuvrel(x, wrapper=unset + wrapper, **env) as nuvrel:
                        shown = nuvrel.shown()
                        self.assertEqual(shown, shown_in(before))
                        subprocess.run(["nsenter", "-t", str(nuvrel.process.pid), "-m", "mount", "--bind",
                                        f"{ZONEINFO}/{SECOND}", "/etc/localtime"], check=True)
                        nuvrel.focus()
                        nuvrel.key("alt+r")
                        self.assertEqual(nuvrel.wait_for_change(shown), shown_in(after))

if __name__ == "__main__":
    e2e.main()
