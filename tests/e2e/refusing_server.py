#!/usr/bin/python3
"""A file server that refuses chosen requests, for the update tests on a file server.

    refusing_server.py <mount point> <backing folder> <rules file> <request log>

Passes every request through to <backing folder>, unless a rule of <rules file> says to
refuse it. The rules are read again at each request; one rule a line, tab-separated:

    <request> <path> <errno name> <times | always>

<request> as FUSE names it (getattr, readdir, open, create, read, write, unlink, rename,
link, ...). <path> matches a request's path when it is that path from the mount's root
("/Ostrel Korvel/klUtemp") or its last components ("klUtemp", "klUtemp/h.txt"). A counted
rule refuses that many of the requests it matches and then lets them through; a rules file
written again begins its counts again. Each refusal adds "<request> <path> <errno name>"
to the request log as it is answered, so that a test can wait for the request itself.

The client caches nothing (entry, attribute and negative timeouts 0): every look-up of a
path reaches this server, so a rule on a query meets each one. An open file that is
unlinked is gone at once (hard_remove), as on a Windows server, rather than renamed to a
hidden name that would show up in listings.
"""
import errno
import os
import sys
import threading

import fusepy

# Flags a client's open may pass on to the backing file; the others are the kernel's.
OPEN_FLAGS = os.O_ACCMODE | os.O_APPEND | os.O_TRUNC | os.O_CREAT | os.O_EXCL


def matches(path, rule_path):
    if path is None:
        return False
    return path == rule_path or path.endswith("/" + rule_path.lstrip("/"))


class RefusingServer(fusepy.Operations):
    use_ns = True

    def __init__(self, backing, rules, request_log):
        self.backing = backing
        self.rules = rules
        self.request_log = request_log
        self.lock = threading.Lock()
        self.rules_seen = None
        self.refused = {}  # rule index -> refusals so far

    def _current_rules(self):
        try:
            with open(self.rules, "rb") as f:
                text = f.read()
                seen = (os.fstat(f.fileno()).st_mtime_ns, text)
        except FileNotFoundError:
            seen = (0, b"")
        if seen != self.rules_seen:
            self.rules_seen = seen
            self.refused = {}
        rules = []
        for line in seen[1].decode("utf-8").splitlines():
            fields = line.split("\t")
            if len(fields) == 4:
                times = None if fields[3] == "always" else int(fields[3])
                rules.append((fields[0], fields[1], fields[2], times))
        return rules

    def __call__(self, op, path, *args):
        with self.lock:
            for index, (request, rule_path, error, times) in enumerate(self._current_rules()):
                if request != op or not matches(path, rule_path):
                    continue
                if times is not None:
                    if self.refused.get(index, 0) >= times:
                        continue
                    self.refused[index] = self.refused.get(index, 0) + 1
                with open(self.request_log, "a") as log:
                    log.write(f"{op} {path} {error}\n")
                raise fusepy.FuseOSError(getattr(errno, error))
        return super().__call__(op, path, *args)

    def _in_backing(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def getattr(self, path, fh=None):
        st = os.fstat(fh.fh) if fh else os.lstat(self._in_backing(path))
        names = ("st_mode", "st_ino", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks")
        attrs = {name: getattr(st, name) for name in names}
        for name in ("st_atime", "st_mtime", "st_ctime"):
            attrs[name] = getattr(st, name + "_ns")
        return attrs

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._in_backing(path))

    def readlink(self, path):
        return os.readlink(self._in_backing(path))

    def access(self, path, amode):
        if not os.access(self._in_backing(path), amode):
            raise fusepy.FuseOSError(errno.EACCES)

    def open(self, path, fi):
        fi.fh = os.open(self._in_backing(path), fi.flags & OPEN_FLAGS)
        return 0

    def create(self, path, mode, fi):
        fi.fh = os.open(self._in_backing(path), (fi.flags & OPEN_FLAGS) | os.O_CREAT, mode)
        return 0

    def read(self, path, size, offset, fi):
        return os.pread(fi.fh, size, offset)

    def write(self, path, data, offset, fi):
        return os.pwrite(fi.fh, data, offset)

    def truncate(self, path, length, fi=None):
        if fi:
            os.ftruncate(fi.fh, length)
        else:
            os.truncate(self._in_backing(path), length)

    def flush(self, path, fi):
        return 0

    def fsync(self, path, datasync, fi):
        (os.fdatasync if datasync else os.fsync)(fi.fh)

    def release(self, path, fi):
        os.close(fi.fh)

    def unlink(self, path):
        os.unlink(self._in_backing(path))

    def rename(self, old, new):
        os.rename(self._in_backing(old), self._in_backing(new))

    def link(self, target, source):
        os.link(self._in_backing(source), self._in_backing(target))

    def symlink(self, target, source):
        os.symlink(source, self._in_backing(target))

    def mkdir(self, path, mode):
        os.mkdir(self._in_backing(path), mode)

    def rmdir(self, path):
        os.rmdir(self._in_backing(path))

    def chmod(self, path, mode):
        os.chmod(self._in_backing(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._in_backing(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._in_backing(path), ns=times)

    def statfs(self, path):
        st = os.statvfs(self._in_backing(path))
        names = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                 "f_files", "f_flag", "f_frsize", "f_namemax")
        return {name: getattr(st, name) for name in names}

    # Wine keeps a file's DOS attributes in user.DOSATTRIB: passed through to the backing
    # file system, whose own answer (ENOTSUP, say) stands.
    def getxattr(self, path, name, position=0):
        return os.getxattr(self._in_backing(path), name, follow_symlinks=False)

    def setxattr(self, path, name, value, options, position=0):
        os.setxattr(self._in_backing(path), name, value, options, follow_symlinks=False)

    def listxattr(self, path):
        return os.listxattr(self._in_backing(path), follow_symlinks=False)

    def removexattr(self, path, name):
        os.removexattr(self._in_backing(path), name, follow_symlinks=False)


if __name__ == "__main__":
    mount, backing, rules, request_log = sys.argv[1:5]
    fusepy.FUSE(RefusingServer(os.path.abspath(backing), rules, request_log), mount,
                foreground=True, nothreads=False, raw_fi=True, use_ino=True, hard_remove=True,
                entry_timeout=0, attr_timeout=0, negative_timeout=0)
