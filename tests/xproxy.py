# SPDX-License-Identifier: MIT
"""Hostile links to a private X server: small proxies on 127.0.0.1 that delay, cut or stall.

Each proxy serves a TCP display number (port 6000 + number) in threads of the test and forwards to the
server's own TCP port, so that the server takes the client for a remote one, as over a real long line
(no shared memory, no file descriptors passed); or, `local`, to its unix socket, as ssh's forwarding
does. It stops, and closes what it opened, with its `with` block."""
import heapq
import socket
import threading
import time

_CHUNK = 65536


def _listen_on_display():
    """A socket on 127.0.0.1 listening on a free X display port, and that display's name."""
    for number in range(100, 1000):
        sock = socket.socket()
        try:
            sock.bind(("127.0.0.1", 6000 + number))
        except OSError:
            sock.close()
            continue
        sock.listen(8)
        return sock, f"127.0.0.1:{number}"
    raise RuntimeError("no free port for a display")


class Proxy:
    """Accepts clients and hands each connection, by its order, to `serve(index, client)`."""

    def __init__(self, x, local=False):
        number = int(x.name.lstrip(":"))
        self._upstream = (socket.AF_UNIX, f"/tmp/.X11-unix/X{number}") if local else \
            (socket.AF_INET, ("127.0.0.1", 6000 + number))
        self._sock, self.name = _listen_on_display()
        self._sockets = [self._sock]
        self._stopped = threading.Event()
        self._lock = threading.Lock()

    def __enter__(self):
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._stopped.set()
        with self._lock:
            for sock in self._sockets:
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                sock.close()

    def _keep(self, sock):
        with self._lock:
            self._sockets.append(sock)
        return sock

    def _accept(self):
        index = 0
        while not self._stopped.is_set():
            try:
                client, _ = self._sock.accept()
            except OSError:
                return
            self._keep(client)
            threading.Thread(target=self.serve, args=(index, client), daemon=True).start()
            index += 1

    def upstream(self):
        family, address = self._upstream
        server = self._keep(socket.socket(family))
        server.connect(address)
        return server

    def _pump(self, source, sink, delay=0.0, limit=None):
        """Copies source to sink, each chunk `delay` seconds late; after `limit` bytes, closes both."""
        queue, ready = [], threading.Condition()
        sent = 0

        def deliver():
            while True:
                with ready:
                    while not queue:
                        ready.wait()
                    due, order, data = heapq.heappop(queue)
                if data is None:
                    break
                time.sleep(max(0.0, due - time.monotonic()))
                try:
                    sink.sendall(data)
                except OSError:
                    break
            for sock in (source, sink):
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        threading.Thread(target=deliver, daemon=True).start()
        order = 0
        while True:
            try:
                data = source.recv(_CHUNK)
            except OSError:
                data = b""
            if limit is not None:
                data = data[:limit - sent]
            sent += len(data)
            order += 1
            with ready:
                heapq.heappush(queue, (time.monotonic() + delay, order, data))
                if not data or (limit is not None and sent >= limit):
                    order += 1
                    heapq.heappush(queue, (time.monotonic() + delay, order, None))
                    ready.notify()
                    return
                ready.notify()

    def serve(self, index, client):
        raise NotImplementedError


class LatencyProxy(Proxy):
    """Every byte, each way, `delay` seconds late: a long line to a working server."""

    def __init__(self, x, delay):
        super().__init__(x)
        self.delay = delay

    def serve(self, index, client):
        server = self.upstream()
        threading.Thread(target=self._pump, args=(client, server, self.delay), daemon=True).start()
        self._pump(server, client, self.delay)


class CountingProxy(Proxy):
    """Forwards every connection whole and counts the bytes the server sent: a start's traffic."""

    def __init__(self, x):
        super().__init__(x)
        self.received = 0
        self._count_lock = threading.Lock()

    def serve(self, index, client):
        server = self.upstream()
        threading.Thread(target=self._pump, args=(client, server), daemon=True).start()
        while True:
            try:
                data = server.recv(_CHUNK)
            except OSError:
                data = b""
            if not data:
                break
            with self._count_lock:
                self.received += len(data)
            try:
                client.sendall(data)
            except OSError:
                break
        for sock in (client, server):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class StallProxy(Proxy):
    """The first connection gets `limit` bytes from the server, then nothing, and is held open;
    with `pause`, the rest follows after that many seconds: a display that is slow once."""

    def __init__(self, x, limit, pause=None):
        super().__init__(x)
        self.limit = limit
        self.pause = pause

    def serve(self, index, client):
        server = self.upstream()
        threading.Thread(target=self._pump, args=(client, server), daemon=True).start()
        sent, held = 0, index > 0
        while not self._stopped.is_set():
            try:
                data = server.recv(_CHUNK)
            except OSError:
                return
            if not data:
                return
            if not held and sent + len(data) >= self.limit:
                held = True
                head, data = data[:self.limit - sent], data[self.limit - sent:]
                sent += len(head)
                client.sendall(head)
                if self.pause is None:
                    self._stopped.wait()
                    return
                time.sleep(self.pause)
            sent += len(data)
            try:
                client.sendall(data)
            except OSError:
                return


class ClosingDisplay:
    """A TCP display that takes every connection and closes it at once."""

    def __enter__(self):
        self._sock, self.name = _listen_on_display()
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._sock.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._sock.accept()
            except OSError:
                return
            client.close()


class CutProxy(Proxy):
    """The first connection ends after `limit` bytes from the server; later ones go through, or
    with `stall_after_cut` are accepted and never answered."""

    def __init__(self, x, limit, stall_after_cut=False, local=False):
        super().__init__(x, local)
        self.limit = limit
        self.stall_after_cut = stall_after_cut

    def serve(self, index, client):
        if index > 0 and self.stall_after_cut:
            return  # held open by the proxy, never read
        server = self.upstream()
        threading.Thread(target=self._pump, args=(client, server), daemon=True).start()
        self._pump(server, client, limit=self.limit if index == 0 else None)
