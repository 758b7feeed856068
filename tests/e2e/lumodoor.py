"""Drives the built door over ptys: one pty is the sysop's terminal (through
pexpect, read into a pyte screen), the other the caller's serial line (the
test holds the master end and the door opens the slave as COM1)."""

import os
import re
import select
import shutil
import signal
import threading
import time
from pathlib import Path

import pexpect
import pexpect.popen_spawn
import pyte

BUILD = Path(os.environ.get("LUMODISK_BUILD", Path(__file__).resolve().parents[2] / "build"))
DOOR = BUILD / "lumodisk"
ESC = "\x1b"


def door_sys_lines(port="COM1:", baud="2400", speed="38400", node="1", page_bell="N",
                   ansi=False, page_length="23", expert="N", minutes="60",
                   main_dir="/", sysop="THE SYSOP", user="JOHN SMITH"):
    lines = [""] * 52
    values = {
        1: port, 2: baud, 3: "8", 4: node, 5: speed, 6: "Y", 7: "Y", 8: page_bell, 9: "Y",
        10: user, 11: "ANYTOWN, USA", 12: "555-1234", 13: "555-9876", 14: "SECRET",
        15: "10", 16: "5", 17: "12-20-2026", 18: "Y", 19: minutes,
        20: "GR" if ansi else "NG", 21: page_length, 22: expert, 25: "12-31-2027",
        28: "3", 29: "4", 33: main_dir, 35: sysop, 40: "Y",
    }
    for number, value in values.items():
        lines[number - 1] = value
    return lines


class Tree:
    """A BBS tree in a temp directory with stub tape and Zmodem programs."""

    def __init__(self, root: Path, local=False, ansi=False, page_length="23", minutes="60",
                 expert="N", page_bell="N", userinfo_speed=None):
        self.root = root
        for d in ("start", "bbs", "work", "userinfo", "restore", "tape", "bin",
                  "areas/games", "areas/utils"):
            (root / d).mkdir(parents=True, exist_ok=True)
        self.line_master = self.line_slave = None
        self.slave_path = ""
        if not local:
            self.line_master, self.line_slave = os.openpty()
            self.slave_path = os.ttyname(self.line_slave)
        port = "COM0:" if local else "COM1:"
        self.write_crlf(root / "bbs/DOOR.SYS",
                        door_sys_lines(port=port, ansi=ansi, page_length=page_length,
                                       minutes=minutes, expert=expert, page_bell=page_bell,
                                       main_dir=str(root / "bbs")))
        areas = [str(root / "areas/games"), str(root / "areas/utils")] + \
                ["DO NOT REMOVE THIS LINE"] * 8
        areas[2] = "DO NOT REMOVE THIS LINE"
        self.config = [str(root / "bbs"), "Test BBS", "0", "C:", str(root / "tape"),
                       str(root / "restore"), "BBS", str(root / "work"),
                       str(root / "userinfo")] + areas
        self.write_crlf(root / "start/LUMODISK.CNF", self.config)
        speed = userinfo_speed or ("LOCAL" if local else "2400")
        info = ["JOHN SMITH", speed] + ["x"] * 9 + ["ANYTOWN"] + ["y"] * 6
        self.write_crlf(root / "userinfo/USERINFO.DAT", info)
        host = ["SPEAKER = off"]
        if not local:
            host.append(f"COM1 = {self.slave_path}")
        (root / "start/HOST.CNF").write_text("\n".join(host) + "\n")
        self.write_crlf(root / "work/MAIN", ["*** MAIN MENU ***", "[A]rea  [F]iles  [C]reate list"])
        self.write_crlf(root / "work/AREAMEN", ["*** AREAS ***", "[A] Games  [B] Utils"])
        self.write_crlf(root / "areas/games/files.bbs", ["TETRIS.ZIP   Falling blocks",
                                                         "DOOM.ZIP     Shareware"])
        self.write_crlf(root / "areas/utils/files.bbs", ["PKZ204G.EXE  Archiver"])
        self.args_log = root / "calls.log"
        for name in ("eztape", "dsz"):
            self.stub(name)

    @staticmethod
    def write_crlf(path: Path, lines):
        path.write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))

    def stub(self, name, body=""):
        """A stand-in program that records its arguments, one per line."""
        script = self.root / "bin" / name
        script.write_text(
            "#!/bin/sh\n"
            f"echo \"== {name} in $(pwd)\" >> '{self.args_log}'\n"
            f"for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '{self.args_log}'\n"
            + body)
        script.chmod(0o755)

    def calls(self):
        return self.args_log.read_text() if self.args_log.exists() else ""

    def work(self, name) -> bytes:
        return (self.root / "work" / name).read_bytes()

    def log(self) -> str:
        return self.work("ACTIVITY.LOG").decode("latin-1")


class Reader(threading.Thread):
    """Collects everything one fd gives, for expect-style waits."""

    def __init__(self, read):
        super().__init__(daemon=True)
        self._read = read
        self.data = bytearray()
        self.lock = threading.Condition()
        self.closed = False
        self.stopping = threading.Event()
        self.start()

    def stop(self):
        """Stops reading before the fd is closed: a thread left reading a
        closed fd number would steal from the next pty given that number."""
        self.stopping.set()
        self.join(3)

    def run(self):
        while not self.stopping.is_set():
            try:
                chunk = self._read()
            except (OSError, EOFError, pexpect.EOF):
                chunk = b""
            except pexpect.TIMEOUT:
                continue
            with self.lock:
                if not chunk:
                    self.closed = True
                    self.lock.notify_all()
                    return
                self.data += chunk
                self.lock.notify_all()

    def wait_for(self, pattern, start=0, timeout=10.0):
        """Waits until pattern (bytes regex or bytes) appears after start; returns match end."""
        rx = re.compile(pattern if isinstance(pattern, bytes) else re.escape(pattern.encode("latin-1")))
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                m = rx.search(bytes(self.data), start)
                if m:
                    return m.end()
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    tail = bytes(self.data[-600:])
                    raise AssertionError(f"{pattern!r} not seen; closed={self.closed}; tail={tail!r}")
                self.lock.wait(left)

    def mark(self):
        with self.lock:
            return len(self.data)


class Door:
    """The running door with its two sides."""

    def __init__(self, tree: Tree, env_extra=None, headless=False, caller_reader=True):
        """headless: no terminal for the sysop (standard streams not a tty).
        caller_reader: collect the caller's line in a thread (off for benchmarks
        that read the line themselves)."""
        self.tree = tree
        env = {"PATH": f"{tree.root / 'bin'}:/usr/local/bin:/usr/bin:/bin",
               "TERM": "xterm", "LANG": "C.UTF-8", "HOME": str(tree.root)}
        env.update(env_extra or {})
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        if headless:
            self.child = pexpect.popen_spawn.PopenSpawn(str(DOOR), cwd=str(tree.root / "start"),
                                                         env=env)
            self.sysop = Reader(lambda: self.child.read_nonblocking(65536, timeout=0.5))
        else:
            self.child = pexpect.spawn(str(DOOR), cwd=str(tree.root / "start"), env=env,
                                       dimensions=(25, 80), echo=False)
            self.sysop = Reader(lambda: self.child.read_nonblocking(65536, timeout=0.5))
        self.caller = None
        if tree.line_master is not None and caller_reader:
            fd = tree.line_master

            def read_line():
                r, _, _ = select.select([fd], [], [], 0.5)
                if not r:
                    raise pexpect.TIMEOUT("")
                return os.read(fd, 65536)
            self.caller = Reader(read_line)

    # --- the caller's side ---
    def send(self, text):
        data = text.encode("latin-1") if isinstance(text, str) else text
        os.write(self.tree.line_master, data)

    def expect_caller(self, pattern, start=0, timeout=10.0):
        return self.caller.wait_for(pattern, start, timeout)

    def caller_bytes(self, start=0):
        with self.caller.lock:
            return bytes(self.caller.data[start:])

    def hang_up(self):
        if self.caller is not None:
            self.caller.stop()
        os.close(self.tree.line_master)
        os.close(self.tree.line_slave)
        self.tree.line_master = self.tree.line_slave = None

    # --- the sysop's side ---
    def key(self, text):
        self.child.send(text)

    def expect_sysop(self, pattern, start=0, timeout=10.0):
        return self.sysop.wait_for(pattern, start, timeout)

    def sysop_screen(self):
        with self.sysop.lock:
            data = bytes(self.sysop.data)
        self.screen.reset()
        self.stream.feed(data)
        return self.screen

    def sysop_text(self):
        return "\n".join(self.sysop_screen().display)

    def wait_sysop_text(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.sysop_text():
                return
            time.sleep(0.05)
        raise AssertionError(f"{text!r} not on the sysop's screen:\n{self.sysop_text()}")

    @property
    def pid(self):
        return self.child.pid

    def alive(self):
        if hasattr(self.child, "proc"):
            return self.child.proc.poll() is None
        return self.child.isalive()

    def wait_exit(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.alive():
            raise AssertionError("the door did not end:\n" + self.sysop_text())
        if hasattr(self.child, "proc"):
            return self.child.proc.returncode
        self.child.close()
        return self.child.exitstatus

    def close(self):
        if self.alive():
            self.child.kill(signal.SIGKILL)
        try:
            if hasattr(self.child, "proc"):
                self.child.proc.wait(5)
            else:
                self.child.close(force=True)
        except Exception:
            pass
        if self.caller is not None:
            self.caller.stop()
        for fd in (self.tree.line_master, self.tree.line_slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.tree.line_master = self.tree.line_slave = None
