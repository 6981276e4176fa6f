# SPDX-License-Identifier: MIT
"""Progress lines for a test's long steps: what it does and about how long, before it starts, then
a line every 10 s while it runs, so that a run is never silent for long (CTest shows them)."""
import contextlib
import sys
import threading
import time

INTERVAL = 10


def say(text):
    print(text, file=sys.stderr, flush=True)


@contextlib.contextmanager
def step(what, about):
    """Says `what` is done and that it takes about `about` (say "2 minutes"), then every 10 s that
    it still runs, and at the end how long it took."""
    started = time.monotonic()
    say(f"{what}: about {about}")
    done = threading.Event()

    def tick():
        while not done.wait(INTERVAL):
            say(f"  ... {what}: {time.monotonic() - started:.0f} s")
    ticker = threading.Thread(target=tick, daemon=True)
    ticker.start()
    try:
        yield
    finally:
        done.set()
        ticker.join()
        say(f"{what}: {time.monotonic() - started:.0f} s")
