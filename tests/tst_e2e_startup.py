#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Hostile starts: a slow display, a session bus that does not answer, an X connection that breaks or
stalls, closed standard streams, few resources. Each ends within the start's bound with a window, or with
status 1 (or the signal of a crash) and nuvrel's own line last; never a hang, never a silent end, never the
display blamed for what was not the display."""
import concurrent.futures
import contextlib
import itertools
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X, display as xdisplay, error as xerror

import e2e
from e2e import setUpModule  # noqa: F401  (unittest runs it: the module's own session bus)
from e2e import SessionBus
from xproxy import ClosingDisplay, CountingProxy, CutProxy, LatencyProxy, StallProxy
from tst_e2e_environment import free_display_number
from xsession import XServer


@contextlib.contextmanager
def frozen_bus():
    """A session bus whose daemon is stopped (SIGSTOP): it takes connections and never answers."""
    with SessionBus() as bus:
        bus.process.send_signal(signal.SIGSTOP)
        try:
            yield bus.address
        finally:
            bus.process.send_signal(signal.SIGCONT)


@contextlib.contextmanager
def deaf_bus():
    """A unix socket that takes connections as a bus would and never says a word."""
    with tempfile.TemporaryDirectory() as tmp, socket.socket(socket.AF_UNIX) as sock:
        path = os.path.join(tmp, "bus")
        sock.bind(path)
        sock.listen(16)
        yield f"unix:path={path}"


@contextlib.contextmanager
def full_bus():
    """A unix socket whose queue of connections is full: a blocking connect waits until it has room."""
    with tempfile.TemporaryDirectory() as tmp, socket.socket(socket.AF_UNIX) as sock:
        path = os.path.join(tmp, "bus")
        sock.bind(path)
        sock.listen(0)
        queued = []
        try:
            while True:
                client = socket.socket(socket.AF_UNIX)
                queued.append(client)
                client.setblocking(False)
                client.connect(path)
        except BlockingIOError:
            yield f"unix:path={path}"
        finally:
            for client in queued:
                client.close()


@contextlib.contextmanager
def full_tcp_bus():
    """A TCP listener whose queue of connections is full: the kernel drops every further SYN."""
    with socket.socket(socket.AF_INET) as sock:
        sock.bind(("127.0.0.1", 0))
        sock.listen(0)
        host, port = sock.getsockname()
        queued = [socket.create_connection((host, port), timeout=5)]
        try:
            yield f"tcp:host={host},port={port}"
        finally:
            for client in queued:
                client.close()


@contextlib.contextmanager
def greeting_then_deaf_bus():
    """A unix socket that completes a bus's greeting (SASL) and then drops every message."""
    with tempfile.TemporaryDirectory() as tmp, socket.socket(socket.AF_UNIX) as sock:
        path = os.path.join(tmp, "bus")
        sock.bind(path)
        sock.listen(16)

        def serve(client):
            with client:
                buffered = b""
                while b"BEGIN\r\n" not in buffered:
                    data = client.recv(4096)
                    if not data:
                        return
                    buffered += data
                    while b"\r\n" in buffered and b"BEGIN\r\n" not in buffered:
                        line, buffered = buffered.split(b"\r\n", 1)
                        if b"AUTH" in line:
                            client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
                        elif b"NEGOTIATE_UNIX_FD" in line:
                            client.sendall(b"AGREE_UNIX_FD\r\n")
                while client.recv(4096):
                    pass

        def accept():
            while True:
                try:
                    client, _ = sock.accept()
                except OSError:
                    return
                threading.Thread(target=serve, args=(client,), daemon=True).start()

        threading.Thread(target=accept, daemon=True).start()
        yield f"unix:path={path}"

@contextlib.contextmanager
def bus_deaf_after(connections):
    """A session bus that serves its first `connections` connections as a bus and then, for every later one,
    completes the greeting and says no more: deaf only to a client that comes after the start's checks."""
    with SessionBus() as bus, tempfile.TemporaryDirectory() as tmp, socket.socket(socket.AF_UNIX) as sock:
        path = os.path.join(tmp, "bus")
        sock.bind(path)
        sock.listen(16)
        upstream = bus.address.split("path=", 1)[1].split(",", 1)[0]

        def pump(source, sink):
            with contextlib.suppress(OSError):
                while data := source.recv(65536):
                    sink.sendall(data)
            for end in (source, sink):
                with contextlib.suppress(OSError):
                    end.shutdown(socket.SHUT_RDWR)

        def deaf(client):
            with client:
                buffered = b""
                while b"BEGIN\r\n" not in buffered:
                    if not (data := client.recv(4096)):
                        return
                    buffered += data
                    if b"AUTH" in buffered and b"OK " not in buffered:
                        client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
                        buffered += b"OK "
                    if b"NEGOTIATE_UNIX_FD" in buffered and b"AGREE" not in buffered:
                        client.sendall(b"AGREE_UNIX_FD\r\n")
                        buffered += b"AGREE"
                while client.recv(4096):
                    pass

        def accept():
            for index in itertools.count():
                try:
                    client, _ = sock.accept()
                except OSError:
                    return
                if index < connections:
                    server = socket.socket(socket.AF_UNIX)
                    server.connect(upstream)
                    threading.Thread(target=pump, args=(client, server), daemon=True).start()
                    threading.Thread(target=pump, args=(server, client), daemon=True).start()
                else:
                    threading.Thread(target=deaf, args=(client,), daemon=True).start()

        threading.Thread(target=accept, daemon=True).start()
        yield f"unix:path={path}"


@contextlib.contextmanager
def silent_socket():
    """A unix socket that takes connections and never says a word: a compositor or bus that stopped."""
    with deaf_bus() as address:
        yield address.split("path=", 1)[1]


@contextlib.contextmanager
def full_socket():
    """A unix socket whose queue of connections is full: a compositor that stopped accepting."""
    with full_bus() as address:
        yield address.split("path=", 1)[1]


BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# The start's own bound: about 5 s without progress, 6.5 s in all however many things are silent at once;
# a little more for the process itself on a loaded machine.
BOUND = 7.5


@contextlib.contextmanager
def accessibility_bus(x, stop):
    """A session bus with the accessibility bus's launcher on it, which also names its bus on the root window
    of `x`; `stop` is "launcher" or "bus", the process that is stopped (SIGSTOP) while the block runs. Only the
    one whose bus is stopped names it on the root window: two launchers on one X server at once meddle with
    each other's buses."""
    with SessionBus() as bus:
        env = x.env(DBUS_SESSION_BUS_ADDRESS=bus.address)
        if stop == "launcher":
            del env["DISPLAY"]
        launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            children, named = [], None
            root = xdisplay.Display(x.name)  # its own connection: the rows run on threads
            try:
                while time.monotonic() < deadline and not (children and (named or stop == "launcher")):
                    time.sleep(0.05)
                    with open(f"/proc/{launcher.pid}/task/{launcher.pid}/children") as f:
                        children = [int(pid) for pid in f.read().split()]
                    named = root.screen().root.get_full_property(root.intern_atom("AT_SPI_BUS"), 0)
            finally:
                root.close()
            if not children:
                raise RuntimeError("the accessibility bus did not start")
            stopped = launcher.pid if stop == "launcher" else children[0]
            os.kill(stopped, signal.SIGSTOP)
            try:
                yield bus.address
            finally:
                os.kill(stopped, signal.SIGCONT)
        finally:
            launcher.terminate()
            launcher.wait()


def start_bytes(x):
    """The bytes the X server sends in a start that reaches its window: the measure of the byte rows."""
    with CountingProxy(x) as proxy:
        process = subprocess.Popen([e2e.NUVREL], env=x.env(DISPLAY=proxy.name), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            [window] = x.wait_for_window(process.pid)
            time.sleep(0.5)
            received = proxy.received
            x.close(window)
            process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return received


class HostileStarts(unittest.TestCase):
    def start(self, env, within, wrapper=(), args=()):
        """Runs nuvrel until it shows a window (then closes it) or ends; fails past `within` seconds."""
        started = time.monotonic()
        process = subprocess.Popen([*wrapper, e2e.NUVREL, *args], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            window = None
            while process.poll() is None and time.monotonic() - started < within:
                with self.x_lock:
                    windows = self.x.top_levels(process.pid)
                if windows:
                    [window] = windows
                    with self.x_lock:
                        self.x.close(window)
                    process.wait(timeout=within)
                    break
                time.sleep(0.05)
            if process.poll() is None:
                raise AssertionError(f"neither a window nor an end within {within} s")
            _, err = process.communicate(timeout=within)
            return window is not None, process.returncode, err.decode(), time.monotonic() - started
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()

    def check(self, name, env, within, expected, wrapper=(), said=None, outcome=None):
        """`expected` is "window"; or the regular expression of the last line a failed start says, with
        status 1; or "either", a window, a failure with a line of nuvrel's last (with ("either",
        expression), that line matching it), or a crash, which stays the crash it was. `said`, where given, is a
        regular expression that what a window's start says on stderr holds. `outcome`, where given, is the
        start's, run already."""
        expected, failure = expected if isinstance(expected, tuple) else (expected, r"^nuvrel: \S")
        with self.subTest(name):
            shown, status, err, took = outcome or self.start(env, within, wrapper)
            last = err.splitlines()[-1] if err.strip() else ""
            if expected == "window" or (expected == "either" and status == 0):
                self.assertTrue(shown, err)
                self.assertEqual(status, 0, err)
                if said is not None:
                    self.assertRegex(err, said)
            elif expected == "either" and (status < 0 or "runtime error:" in err or "Sanitizer" in err):
                # A crash, or a sanitizer's report, in the build that has one.
                self.assertFalse(last.startswith("nuvrel: cannot"), err)
            elif expected == "either":
                self.assertEqual(status, 1, err)
                self.assertRegex(last, failure, err)
            else:
                self.assertFalse(shown)
                self.assertEqual(status, 1, err)
                if expected:
                    self.assertRegex(last, expected, err)
            print(f"{name}: {took:.1f} s", flush=True)

    def setUp(self):
        self.x = self.enterContext(XServer(tcp=True))
        self.x_lock = threading.Lock()
        self.env = self.x.env(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def run_rows(self, rows):
        """Runs the rows (name: (setup, extra environment, args, within, expected, said)) side by side, each
        in its own start, and checks each. `setup` is a context manager that yields more environment."""
        def run(row):
            setup, extra, args, within, _, _ = row
            with setup() as more:
                try:
                    return self.start(dict(self.env, **extra, **more), within, args=args)
                except AssertionError as e:
                    return e
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            outcomes = dict(zip(rows, pool.map(run, rows.values())))
        for name, (_, extra, _, within, expected, said) in rows.items():
            outcome = outcomes[name]
            if isinstance(outcome, AssertionError):
                with self.subTest(name):
                    self.fail(str(outcome))
                continue
            self.check(name, None, within, expected, said=said, outcome=outcome)

    def test_hostile_starts(self):
        # Byte positions as fractions of what the server sends in a whole start, measured here, so that
        # the rows stay where they are as Qt's traffic changes.
        total = start_bytes(self.x)
        print(f"a start receives {total} bytes", flush=True)
        x = self.x

        def nothing():
            return contextlib.nullcontext({})

        def proxied(proxy):
            @contextlib.contextmanager
            def setup():
                with proxy() as p:
                    yield {"DISPLAY": p.name}
            return setup

        def given(**makers):
            """Each variable from the context manager made for it; with several, all at once."""
            @contextlib.contextmanager
            def setup():
                with contextlib.ExitStack() as stack:
                    yield {name: stack.enter_context(make()) for name, make in makers.items()}
            return setup

        def bus(make, variable="DBUS_SESSION_BUS_ADDRESS"):
            return given(**{variable: make})

        def display_line(how):
            return rf'^nuvrel: cannot open X display "127\.0\.0\.1:\d+": {how}$'

        # Silent at the show, the display may be waited for through Qt's D-Bus thread: either may be named.
        silent_line = (r'^nuvrel: cannot (open X display "127\.0\.0\.1:\d+": no answer in 5 s|show the window: no '
                       r'answer in 5 s from X display "127\.0\.0\.1:\d+"( or the session bus "[^"]+")?)$')

        def without(what):
            return re.compile(rf'(^|\n)nuvrel: {what}; starting without it\n')

        @contextlib.contextmanager
        def silent_display():
            with StallProxy(x, int(total * 0.3)) as proxy:
                yield proxy.name

        nowhere = free_display_number()
        broken_fonts = self.enterContext(tempfile.TemporaryDirectory())
        with open(os.path.join(broken_fonts, "fonts.conf"), "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig>\n<include ignore_missing="yes">/etc/fonts/fonts.conf</include>\n'
                    '<match><test name="family"><string>Sans</string></test>\n</fontconfig>\n')
        rows = {
            "frozen accessibility bus": (bus(lambda: accessibility_bus(x, "bus")), {}, (), BOUND, "window",
                                         without(r'the accessibility bus does not answer')),
            # Qt asks the launcher on the session bus, and waits on the launcher's bus after.
            "frozen accessibility bus launcher": (bus(lambda: accessibility_bus(x, "launcher")), {}, (), BOUND, "window",
                                                  without(r'the (accessibility|session) bus( "[^"]+")? does not answer')),
            "deaf accessibility bus named": (bus(deaf_bus, "AT_SPI_BUS_ADDRESS"), {}, (), BOUND, "window",
                                             without(r'the accessibility bus "unix:path=[^"]+" does not answer')),
            "session bus deaf after its greeting": (bus(greeting_then_deaf_bus), {}, (), BOUND, "window",
                                                    without(r'the session bus "unix:path=[^"]+" does not answer')),
            # Qt finds that out at once, and goes on without it.
            "session bus not there": (nothing, {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}, (), BOUND,
                                      "window", None),
            # Qt's own connection, after the start's, finds the bus deaf: a window without it, or a line that
            # names the bus, never the display.
            **{f"session bus deaf after {k} connections": (bus(lambda k=k: bus_deaf_after(k)), {}, (), BOUND,
                                                           ("either", r'^nuvrel: cannot show the window: no answer in 5 s '
                                                                      r'from the session bus'), None)
               for k in (1, 2, 3)},
            **{f"display silent after {f:.0%} of a start": (proxied(lambda f=f: StallProxy(x, int(total * f))), {},
                                                             (), BOUND, silent_line, None)
               for f in (0.3, 0.66, 0.8, 0.97)},
            **{f"display closed after {f:.0%} of a start": (proxied(lambda f=f: CutProxy(x, int(total * f))), {}, (),
                                                             BOUND, r'^nuvrel: .*X display "127\.0\.0\.1:\d+"', None)
               for f in (0.5, 0.7, 0.9)},
            "display paused 2.5 s, then on": (proxied(lambda: StallProxy(x, int(total * 0.5), pause=2.5)), {}, (), 30,
                                              "window", None),
            "display that closes every connection": (proxied(ClosingDisplay), {}, (), BOUND,
                                                     r'^nuvrel: cannot open X display "127\.0\.0\.1:\d+"$', None),
            "no X server at -display": (nothing, {}, ("-display", f":{nowhere}"), BOUND,
                                        rf'^nuvrel: cannot open X display ":{nowhere}"$', None),
            "X server as Wayland compositor": (nothing, {"QT_QPA_PLATFORM": "wayland",
                                                         "WAYLAND_DISPLAY": f"/tmp/.X11-unix/X{x.name[1:]}"}, (), BOUND,
                                               r'^nuvrel: cannot open Wayland display "/tmp/\.X11-unix/X\d+": the '
                                               r"connection broke during the start$", None),
            # A compositor that stopped, beside a working X display: on GNOME, whose shell draws no title bar
            # for a Wayland client, the window on X without asking it; elsewhere the line that names it.
            **{f"{how} compositor beside X{', GNOME' if gnome else ''}": (
                given(WAYLAND_DISPLAY=make), {"XDG_CURRENT_DESKTOP": "GNOME"} if gnome else {}, (), BOUND,
                "window" if gnome else ("either", r'^nuvrel: cannot open Wayland display "[^"]+": no answer in 5 s$'),
                None)
               for how, make in (("silent", silent_socket), ("full", full_socket)) for gnome in (True, False)},
            # Everything silent at once: one bound, and the display Qt waits on named last.
            "deaf bus and silent display": (given(DBUS_SESSION_BUS_ADDRESS=deaf_bus, DISPLAY=silent_display), {}, (),
                                            BOUND, silent_line, None),
            "deaf bus, silent compositor and silent display, GNOME": (
                given(DBUS_SESSION_BUS_ADDRESS=deaf_bus, WAYLAND_DISPLAY=silent_socket, DISPLAY=silent_display),
                {"XDG_CURRENT_DESKTOP": "GNOME"}, (), BOUND, silent_line, None),
            "deaf bus, silent compositor and silent display": (
                given(DBUS_SESSION_BUS_ADDRESS=deaf_bus, WAYLAND_DISPLAY=silent_socket, DISPLAY=silent_display), {},
                (), BOUND, r'^nuvrel: cannot open Wayland display "[^"]+": no answer in 5 s$', None),
            **{f"QT_SCALE_FACTOR={value}": (nothing, {"QT_SCALE_FACTOR": value}, (), BOUND, "window",
                                            without(rf'QT_SCALE_FACTOR "{value}" is no scale factor'))
               for value in ("0", "nan", "inf", "1e308", "-1")},
            "linuxfb without a framebuffer": (nothing, {"QT_QPA_PLATFORM": "linuxfb:fb=/nonexistent/fb0"}, (), BOUND,
                                              r"^nuvrel: \S.*$", None),
            # What Qt says at a debug level changes nothing of the verdict.
            "debug logging, no X server": (nothing, {"QT_LOGGING_RULES": "qt.qpa.plugin.debug=true;qt.qpa.*=true",
                                                     "DISPLAY": f":{nowhere}"}, (), BOUND,
                                           rf'^nuvrel: cannot open X display ":{nowhere}"$', None),
            # A broken fontconfig file: fontconfig's complaints come before the line.
            "broken fontconfig file, no X server": (nothing, {"FONTCONFIG_FILE": os.path.join(broken_fonts, "fonts.conf"),
                                                              "DISPLAY": f":{nowhere}"}, (), BOUND,
                                                    rf'^nuvrel: cannot open X display ":{nowhere}"$',
                                                    None),
        }
        self.run_rows(rows)

    def test_few_resources(self):
        # Few file descriptors, or too little address space for a thread's stack: the window, or an end that
        # says so last; never a hang or a silent end.
        nowhere = free_display_number()
        rows = {
            **{f"{n} file descriptors": (f"ulimit -n {n}", self.x.name) for n in (6, 9, 12)},
            "no room for threads": ("ulimit -v 120000", self.x.name),
            "no room for threads, no X server": ("ulimit -v 120000", f":{nowhere}"),
        }
        for name, (limit, display) in rows.items():
            self.check(name, dict(self.env, DISPLAY=display), BOUND, "either",
                       wrapper=("sh", "-c", f'{limit} && exec "$0"'))

    def closes_with_success(self, process, timeout=20, check=lambda: None):
        """Waits for the window of `process`, runs `check`, closes the window: the process ends with 0."""
        try:
            [window] = self.x.wait_for_window(process.pid, timeout=timeout)
            check()
            self.x.close(window)
            self.assertEqual(process.wait(timeout=10), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_dead_stderr(self):
        # stderr a pipe whose reader is gone, and a line of the start's to say (a bus cut off): it
        # costs no signal.
        read, write = os.pipe()
        os.close(read)
        with deaf_bus() as address:
            try:
                process = subprocess.Popen([e2e.NUVREL], env=dict(self.env, DBUS_SESSION_BUS_ADDRESS=address),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=write)
            finally:
                os.close(write)
            self.closes_with_success(process, timeout=BOUND)

    def test_window_manager_that_never_maps(self):
        # A window manager takes every map request and never maps the window: a line says so after the
        # start's bound, and the program goes on waiting, as any would.
        manager = xdisplay.Display(self.x.name)
        try:
            manager.screen().root.change_attributes(event_mask=X.SubstructureRedirectMask)
            manager.sync()
            process = subprocess.Popen([e2e.NUVREL], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                time.sleep(BOUND + 1)
                self.assertIsNone(process.poll())
                self.assertEqual(self.x.top_levels(process.pid), [])
            finally:
                process.terminate()
                _, err = process.communicate(timeout=10)
            self.assertRegex(err.decode(), r"(^|\n)nuvrel: the window is shown, but the desktop has not mapped it\n")
        finally:
            manager.close()

    def test_slow_display(self):
        # A bare Qt window on a 50 ms and a 200 ms link shows after 6.8 s and 26.8 s: answers that come
        # slowly are answers.
        for delay, within in (("0.05", 40), ("0.2", 150)):
            with LatencyProxy(self.x, float(delay)) as proxy:
                self.check(f"{delay} s each way", dict(self.env, DISPLAY=proxy.name), within, "window")

    def test_silent_bus(self):
        rows = {
            "frozen bus": (frozen_bus, {}),
            "frozen bus, GNOME": (frozen_bus, {"XDG_CURRENT_DESKTOP": "GNOME"}),
            "frozen bus, GTK theme": (frozen_bus, {"QT_QPA_PLATFORMTHEME": "gtk3"}),
            "deaf bus socket": (deaf_bus, {}),
            "bus socket with a full queue": (full_bus, {}),
            "TCP bus with a full queue": (full_tcp_bus, {}),
        }
        for name, (bus, extra) in rows.items():
            with bus() as address:
                self.check(name, dict(self.env, DBUS_SESSION_BUS_ADDRESS=address, **extra), BOUND, "window",
                           said=re.compile(re.escape(f'nuvrel: the session bus "{address}" does not answer; '
                                                     'starting without it\n')))

    def test_broken_connection(self):
        # Byte counts from the server: inside the setup reply (the first 9 kB with this Xvfb), and after
        # it, while Qt asks for atoms, extensions and screens; through a local link, where Xlib ends the
        # process itself. A bare Qt window crashes on cuts between 10 and 14 kB; those are left out.
        for limit, local in ((0, False), (8, False), (3000, False), (20000, False), (30000, False), (15000, True)):
            with CutProxy(self.x, limit, local=local) as proxy:
                self.check(f"cut after {limit} bytes{', local' if local else ''}", dict(self.env, DISPLAY=proxy.name),
                           BOUND, rf'^nuvrel: cannot open X display "{proxy.name}"(: the connection broke during the '
                           r'start)?$')

    def test_stalled_second_connection(self):
        # The first connection breaks, and a second one would never be answered: the start makes none.
        with CutProxy(self.x, 8, stall_after_cut=True) as proxy:
            self.check("stalled second connection", dict(self.env, DISPLAY=proxy.name), BOUND,
                       rf'^nuvrel: cannot open X display "{proxy.name}"$')

    def test_no_such_screen(self):
        self.check("screen 5", dict(self.env, DISPLAY=f"{self.x.name}.5"), BOUND,
                   rf'^nuvrel: cannot open X display "{self.x.name}\.5"$')

    def test_closed_streams(self):
        # Started as `nuvrel <&- 2>&-`: no line to be seen, but an end all the same. With stderr closed
        # alone, the display connection could take its number, and a warning (here Qt's about
        # XDG_RUNTIME_DIR) would go to the X server.
        rows = {
            "closed stdin and stderr, no X server": (f":{free_display_number()}", 'exec "$0" <&- 2>&-', None),
            "closed stderr, a warning to give": (self.x.name, 'XDG_RUNTIME_DIR= exec "$0" 2>&-', "window"),
        }
        for name, (display, command, expected) in rows.items():
            self.check(name, dict(self.env, DISPLAY=display), BOUND, expected, wrapper=("sh", "-c", command))

    def test_closed_streams_on_null_device(self):
        # What the display connection would take otherwise.
        wrapper = ("sh", "-c", 'exec "$0" <&- >&- 2>&-')
        process = subprocess.Popen([*wrapper, e2e.NUVREL], env=self.env)

        def on_null_device():
            for fd in (0, 1, 2):
                with self.subTest(fd=fd):
                    self.assertEqual(os.readlink(f"/proc/{process.pid}/fd/{fd}"), "/dev/null")
        self.closes_with_success(process, check=on_null_device)


class SettledFirst(unittest.TestCase):
    """The environment and the locale are final before any thread starts: under gdb, every change of
    either (setlocale, setenv, unsetenv, putenv, clearenv) is made while the process has one thread,
    and the launcher's startup id still reaches the window."""

    def test_changes_with_one_thread(self):
        rows = {"plain": {}, "GNOME, with a startup id": {"XDG_CURRENT_DESKTOP": "GNOME"},
                "accessibility on": {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}}
        with XServer() as x:
            # Qt says the start is over to the launcher in client messages to the root window.
            x.display.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
            for name, extra in rows.items():
                with self.subTest(name):
                    env = x.env(DESKTOP_STARTUP_ID="nuvrel-test_TIME0", **extra)
                    gdb = subprocess.Popen(["gdb", "-q", "-batch", "-nx", "-ex", "set breakpoint pending on",
                                            "-ex", f"source {os.path.join(os.path.dirname(__file__), 'settled_gdb.py')}",
                                            "-ex", "run", "--args", e2e.NUVREL], env=env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                    try:
                        window = self.wait_for_title(x, 60)
                        said = b""
                        while x.display.pending_events():
                            event = x.display.next_event()
                            if event.type == X.ClientMessage and event.client_type in (
                                    x.atom("_NET_STARTUP_INFO_BEGIN"), x.atom("_NET_STARTUP_INFO")):
                                said += bytes(event.data[1])
                        x.close(window)
                        out, _ = gdb.communicate(timeout=60)
                    finally:
                        if gdb.poll() is None:
                            gdb.kill()
                            gdb.communicate()
                    changes = [line for line in out.splitlines() if line.startswith("CHANGE ")]
                    self.assertTrue(any(line.startswith("CHANGE setlocale threads=1") for line in changes), out)
                    self.assertEqual([line for line in changes if "threads=1 " not in line], [], out)
                    self.assertIn(b"remove: ID=nuvrel-test_TIME0", said)

    @staticmethod
    def wait_for_title(x, timeout):
        """The mapped window whose title ends in "Nuvrel": gdb's child is not the pid Popen knows."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in x.display.screen().root.query_tree().children:
                try:
                    if (x.title(window) or "").endswith("Nuvrel") and window.get_attributes().map_state == X.IsViewable:
                        return window
                except xerror.BadWindow:
                    continue
            time.sleep(0.2)
        raise TimeoutError(f"no window within {timeout} s")


if __name__ == "__main__":
    e2e.main()
