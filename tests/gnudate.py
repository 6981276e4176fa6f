# SPDX-License-Identifier: MIT
"""Expected texts taken from GNU date, independent of the code under test."""
import datetime
import os
import subprocess


def _date(date, fmt, **env):
    return subprocess.run(["date", "-u", "-d", date.isoformat(), fmt], capture_output=True, text=True, check=True,
                          env=dict(os.environ, **env)).stdout.strip()


def expected_week(date):
    """%U puts the days before the first Sunday in week 0; our weeks start at 1."""
    return int(_date(date, "+%U")) + (0 if datetime.date(date.year, 1, 1).isoweekday() == 7 else 1)


def english_date_text(date):
    return _date(date, "+%-d, %B", LC_ALL="C")
