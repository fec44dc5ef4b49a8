#!/usr/bin/python3
"""A file server that is slow or dead, for the control-folder tests.

    slow_server.py <mount point> <slow seconds> <request log> [uncached]

With "uncached" the kernel keeps no answer (entry, attribute and negative timeouts 0), like
a client that caches nothing: every look-up of a path reaches this server.

Serves, read-only:
    /slow/Control/control.dat   looking up "slow" takes <slow seconds>
    /dead/Control/control.dat   looking up "dead" never answers
    /fast/Control/control.dat   answers at once

Each look-up of "slow" or "dead" adds a line with that name to the request log as it
begins, so that a test can wait for the request itself instead of for a time.

A request that never answers is answered with EINTR once the thread that made it is being
ended (SIGQUIT or SIGKILL pending), as Windows cancels the I/O of a thread it ends: a
thread blocked in a request here could otherwise not end, nor its process.
"""
import errno
import os
import stat
import sys
import time

import fusepy

SIGQUIT_BIT = 1 << (3 - 1)
SIGKILL_BIT = 1 << (9 - 1)
CONTENT = b"control\r\n"


def being_ended(tid):
    try:
        with open(f"/proc/{tid}/status") as status:
            for line in status:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    if int(line.split()[1], 16) & (SIGQUIT_BIT | SIGKILL_BIT):
                        return True
    except OSError:
        return True  # gone
    return False


class SlowServer(fusepy.Operations):
    def __init__(self, slow_seconds, request_log):
        self.slow_seconds = slow_seconds
        self.request_log = request_log
        self.started = time.time()

    def _requested(self, top):
        with open(self.request_log, "a") as log:
            log.write(top + "\n")

    def _wait(self, seconds):
        _, _, tid = fusepy.fuse_get_context()
        end = None if seconds is None else time.monotonic() + seconds
        while end is None or time.monotonic() < end:
            if being_ended(tid):
                raise fusepy.FuseOSError(errno.EINTR)
            time.sleep(0.02)

    def getattr(self, path, fh=None):
        top = path.strip("/").split("/")[0]
        if path == "/" + top:
            if top in ("slow", "dead"):
                self._requested(top)
            if top == "slow":
                self._wait(self.slow_seconds)
            elif top == "dead":
                self._wait(None)
        parts = [p for p in path.split("/") if p]
        folder = dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0)
        times = dict(st_atime=self.started, st_mtime=self.started, st_ctime=self.started)
        if len(parts) == 0 or (len(parts) <= 2 and parts[0] in ("slow", "dead", "fast")
                               and (len(parts) == 1 or parts[1] == "Control")):
            return {**folder, **times}
        if len(parts) == 3 and parts[1] == "Control" and parts[2] == "control.dat":
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(CONTENT), **times)
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        parts = [p for p in path.split("/") if p]
        names = {0: ["slow", "dead", "fast"], 1: ["Control"], 2: ["control.dat"]}
        return [".", ".."] + names.get(len(parts), [])

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fusepy.FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        return CONTENT[offset:offset + size]


if __name__ == "__main__":
    cache = {}
    if len(sys.argv) > 4 and sys.argv[4] == "uncached":
        cache = dict(entry_timeout=0, attr_timeout=0, negative_timeout=0)
    fusepy.FUSE(SlowServer(float(sys.argv[2]), sys.argv[3]), sys.argv[1], foreground=True,
                nothreads=False, ro=True, **cache)
