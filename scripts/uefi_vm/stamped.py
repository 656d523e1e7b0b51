"""What the machine writes to a character device, read back with the host's
time of arrival of every chunk, for timing what the firmware shows. The
stream listens on a Unix socket that QEMU connects to at its start
(`-chardev socket,id=ID,path=PATH`, see `chardev`); a thread reads it
as it comes, so QEMU never waits on the socket.

Under software emulation the guest's clocks follow the host's, so the host's
time between two pieces of output is the machine's time between them.
"""

import re
import socket
import threading
import time
from pathlib import Path


class StampedStream:
    def __init__(self, path: Path, ident: str):
        self.path = Path(path)
        self.ident = ident
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(str(self.path))
        self.server.listen(1)
        self.data = bytearray()
        self.chunks = []  # (host time, offset just past the chunk)
        self.lock = threading.Lock()
        self.connection = None
        self.thread = None

    def chardev(self) -> list:
        """QEMU's arguments for the character device that writes here."""
        return ["-chardev", f"socket,id={self.ident},path={self.path}"]

    def accept(self, timeout: float) -> None:
        self.server.settimeout(timeout)
        self.connection, _ = self.server.accept()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self) -> None:
        while True:
            try:
                chunk = self.connection.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            with self.lock:
                self.data += chunk
                self.chunks.append((now, len(self.data)))

    def _time_of(self, offset: int) -> float:
        """When the byte at `offset` arrived."""
        for stamp, end in self.chunks:
            if offset < end:
                return stamp
        raise IndexError(offset)

    def wait_for(self, text: bytes, start: int, deadline: float, alive) -> tuple:
        """(arrival of the last byte of `text`, offset past it), for the first
        `text` at or after `start`; TimeoutError after `deadline` or once
        `alive()` is false."""
        return self.wait_match(re.compile(re.escape(text)), start, deadline, alive)

    def wait_match(self, pattern: re.Pattern, start: int, deadline: float, alive) -> tuple:
        """The same for the first match of a bytes pattern."""
        while True:
            with self.lock:
                match = pattern.search(self.data, start)
                if match:
                    return self._time_of(match.end() - 1), match.end()
            if time.monotonic() > deadline or not alive():
                raise TimeoutError(f"no {pattern.pattern!r} on {self.ident}")
            time.sleep(0.01)

    def last_before_quiet(self, start: int, quiet: float, deadline: float) -> tuple:
        """(arrival of the last byte, offset past it) once nothing more came
        for `quiet` seconds, counting from offset `start`: the moment a screen
        was complete and the machine began to wait for a key."""
        while True:
            with self.lock:
                last = self.chunks[-1][0] if self.chunks and self.chunks[-1][1] > start else None
                size = len(self.data)
            now = time.monotonic()
            if last is not None and now - last >= quiet:
                return last, size
            if now > deadline:
                raise TimeoutError(f"{self.ident} did not go quiet")
            time.sleep(0.02)

    def text(self) -> str:
        with self.lock:
            return self.data.decode(errors="replace")

    def close(self) -> None:
        for sock in (self.connection, self.server):
            if sock is not None:
                try:
                    sock.close()
                except OSError:
                    pass
        if self.thread is not None:
            self.thread.join(5)
