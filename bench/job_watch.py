"""When the virtual printer takes a connection and when it has the whole job, as its job files
tell: it opens a job's .bin file when it accepts the connection, appends every read to it at once
and closes it when the connection ends. inotify tells of each of these as it happens; the times
are when this process read the events (the segments' own times are the loopback capture's)."""

import ctypes
import ctypes.util
import os
import struct
import time

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)

IN_MODIFY, IN_CLOSE_WRITE, IN_CREATE = 0x2, 0x8, 0x100
IN_NONBLOCK = 0o4000
_HEADER = struct.Struct("iIII")


class Job:
    def __init__(self, name, accepted):
        self.name = name
        self.accepted = accepted  # the connection taken
        self.last_byte = None  # the last read appended
        self.writes = 0
        self.closed = None  # the connection ended

    @property
    def empty(self):
        return self.writes == 0


class JobWatch:
    def __init__(self, folder):
        self.fd = _libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if _libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE | IN_MODIFY
                                   | IN_CLOSE_WRITE) < 0:
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {folder}")
        self.jobs = []  # in the order the connections were taken
        self._by_name = {}

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def handle_events(self):
        while True:
            try:
                data = os.read(self.fd, 64 * 1024)
            except BlockingIOError:
                return
            now = time.time()
            offset = 0
            while offset < len(data):
                _, mask, _, length = _HEADER.unpack_from(data, offset)
                offset += _HEADER.size
                name = data[offset:offset + length].split(b"\0", 1)[0].decode()
                offset += length
                if not name.endswith(".bin"):
                    continue
                if mask & IN_CREATE:
                    job = Job(name, now)
                    self.jobs.append(job)
                    self._by_name[name] = job
                    continue
                job = self._by_name.get(name)
                if job is None:
                    continue
                if mask & IN_MODIFY:
                    job.writes += 1
                    job.last_byte = now
                if mask & IN_CLOSE_WRITE:
                    job.closed = now

    def since(self, count):
        """The jobs taken after the first `count`."""
        return self.jobs[count:]
