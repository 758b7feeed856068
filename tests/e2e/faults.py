"""What the fault tests add to lumodoor: how a run ended (status, the sysop
terminal's modes), checks of the door's work files, quiet-line waits, line
noise, and a small tmpfs standing for a full disk."""

import os
import random
import re
import select
import subprocess
import termios
import threading
import time
from pathlib import Path

import pexpect
import pytest

from lumodoor import Door, PROMPT, Reader, answer

PLAIN_NAME = re.compile(rb"[A-Z0-9_-]{1,8}\.[A-Z0-9_-]{1,3}")


def write_listing(tree, lines, area="games"):
    """Replaces an area's files.bbs with the given lines."""
    tree.write_crlf(tree.root / "areas" / area / "files.bbs", lines)


def write_restore_list(tree, names):
    """A FILES.DAT as the C command leaves it, and its files as an R of the
    same caller left them, so that D has them to send."""
    tree.write_crlf(tree.root / "work/FILES.DAT", names)
    for name in names:
        tree.restored(name)


class Ending:
    """How a run ended: exit status, the sysop terminal's modes after it and
    everything the door wrote to that terminal."""

    def __init__(self, status, modes, output):
        self.status = status
        self.modes = modes
        self.output = output

    def terminal_given_back(self):
        """The line modes the door's raw keyboard clears are on again, and the
        alternate screen was left after the last message."""
        if self.modes is None:
            return False
        iflag, _, _, lflag = self.modes[:4]
        line_modes = termios.ICANON | termios.ISIG | termios.IEXTEN
        return (lflag & line_modes) == line_modes and (iflag & termios.ICRNL) != 0 \
            and b"\x1b[?1049l" in self.output


def gated_caller(door: Door) -> threading.Event:
    """Gives a door started with caller_reader=False its caller's Reader, one
    that reads only while the returned event is set: cleared, the line fills
    up and the door's sends wait, as with a caller who stops reading."""
    gate = threading.Event()
    gate.set()
    fd = door.tree.line_master

    def read_line():
        if not gate.is_set():
            gate.wait(0.5)
            raise pexpect.TIMEOUT("")
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            raise pexpect.TIMEOUT("")
        return os.read(fd, 65536)

    door.caller = Reader(read_line)
    return gate


def wait_end(door: Door, timeout=15.0) -> Ending:
    """Waits for the door to end and takes the terminal's modes as it left
    them, read on the pty's master while that is still open."""
    deadline = time.monotonic() + timeout
    # The terminal's reader sees the end first (its pty closes).  Asking
    # pexpect whether the child lives while that thread does the same can
    # make two waitpid() calls race, and the loser fails with ECHILD.
    with door.sysop.lock:
        while not door.sysop.closed and time.monotonic() < deadline:
            door.sysop.lock.wait(0.05)
    while door.alive() and time.monotonic() < deadline:
        time.sleep(0.05)
    if door.alive():
        raise AssertionError("the door did not end:\n" + door.sysop_text())
    try:
        modes = termios.tcgetattr(door.child.child_fd)
    except (termios.error, OSError):
        modes = None
    settle(door.sysop, quiet=0.2, timeout=2.0)
    status = door.wait_exit()
    with door.sysop.lock:
        output = bytes(door.sysop.data)
    # In a sanitizer build a report ends up on the sysop's terminal.
    for report in (b"ERROR: AddressSanitizer", b"runtime error:"):
        assert report not in output, output[output.find(report):][:2000]
    return Ending(status, modes, output)


def settle(reader, quiet=0.5, timeout=10.0):
    """Waits until a Reader has had nothing new for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    with reader.lock:
        seen = len(reader.data)
        while True:
            reader.lock.wait(quiet)
            now = len(reader.data)
            if now == seen or reader.closed or time.monotonic() > deadline:
                return now
            seen = now


def whole_lines(data: bytes):
    """The lines of a file the door writes: every one ends in CR LF and holds no
    other CR or LF.  Raises with the bytes when not."""
    assert data == b"" or data.endswith(b"\r\n"), data[-80:]
    lines = data.split(b"\r\n")[:-1] if data else []
    for line in lines:
        assert b"\r" not in line and b"\n" not in line, line
    return lines


def whole_names(data: bytes):
    names = whole_lines(data)
    for name in names:
        assert PLAIN_NAME.fullmatch(name), name
    return names


def noise(seed, count=10000, keep_cr=False):
    """count random bytes 0 to 255 from a fixed seed.  Without keep_cr the CRs
    are left out: a CR commits whatever the noise typed, and which of the
    other bytes survive the receive ring's overflow depends on timing, so the
    noise would run commands of its own choosing (a sign-off, a page).  Every
    other byte value is in."""
    rng = random.Random(seed)
    data = bytes(rng.randrange(256) for _ in range(count))
    return data if keep_cr else data.replace(b"\r", b"")


def flood(fd, data, timeout=10.0):
    """Writes data to the line as fast as it takes it, never blocking for long."""
    deadline = time.monotonic() + timeout
    flags = os.get_blocking(fd)
    os.set_blocking(fd, False)
    try:
        view = memoryview(data)
        while view:
            if time.monotonic() > deadline:
                raise AssertionError(f"the line took only {len(data) - len(view)} bytes")
            try:
                view = view[os.write(fd, view):]
            except BlockingIOError:
                select.select([], [fd], [], 0.05)
    finally:
        os.set_blocking(fd, flags)


class Tmpfs:
    """A small tmpfs mounted over a directory (root only); unmount() takes it away."""

    def __init__(self, where: Path, size="64k"):
        self.where = where
        self.mounted = False
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(where)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            pytest.skip(f"cannot mount a tmpfs for the full-disk test here: {done.stderr.strip()}")
        self.mounted = True

    def fill(self, seed=7, leave=None):
        """Fills every free block with random data.  leave=(path, n): first pads
        that file (opened for appending, one whole line, as another node would)
        so that its last block has exactly n bytes free."""
        if leave is not None:
            path, n = leave
            size = path.stat().st_size
            block = os.statvfs(self.where).f_bsize
            pad = (block - n - (size % block) - 2) % block
            with open(path, "ab") as f:
                f.write(b"-" * pad + b"\r\n")
            assert path.stat().st_size % block == block - n
        rng = random.Random(seed)
        with open(self.where / "FILLER.BIN", "wb", buffering=0) as f:
            for size in (65536, 4096, 1):
                while True:
                    try:
                        f.write(rng.randbytes(size))
                    except OSError:
                        break
        assert os.statvfs(self.where).f_bavail == 0

    def unmount(self):
        if self.mounted:
            done = subprocess.run(["umount", str(self.where)], capture_output=True)
            if done.returncode != 0:
                subprocess.run(["umount", "-l", str(self.where)], capture_output=True)
            self.mounted = False
