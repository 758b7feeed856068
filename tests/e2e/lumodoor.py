"""Drives the built door over ptys: one pty is the sysop's terminal (through
pexpect, read into a pyte screen), the other the caller's serial line (the
test holds the master end and the door opens the slave as COM1).
DoorHarness is what this Door and bbs_lines.LineDoor both give a test."""

import errno
import io
import os
import re
import select
import signal
import subprocess
import tarfile
import threading
import time
from pathlib import Path

import pexpect
import pexpect.popen_spawn
import pyte

BUILD = Path(os.environ.get("LUMODISK_BUILD", Path(__file__).resolve().parents[2] / "build"))
DOOR = BUILD / "lumodisk"
ESC = "\x1b"
PROMPT = "Main Command : "   # the main menu's prompt
# How many times faster than real the door's own timers run (its clock, the
# page's tones and steps, the time limit, the inactivity rule, the status
# clock) for a test that would otherwise wait on them in real time.  What the
# caller is shown follows that clock; outside programs keep real time.
CLOCK_PACE = 10


def faster_clock(pace=CLOCK_PACE):
    """env_extra for a door whose own timers run pace times as fast as real."""
    return {"LUMODISK_TEST_CLOCK_PACE": str(pace)}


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


def board_place(board: str) -> str:
    """The board's folder under the monitor folder, as the door names it: the
    board's last word and an FNV-1a check of the whole name."""
    trimmed = board.rstrip("/") or board[:1]
    word = "".join(c if c.isascii() and (c.isalnum() or c in "._-") else "_"
                   for c in trimmed.rsplit("/", 1)[-1])[:24]
    if not word or word.startswith("."):
        word = "b" + word
    check = 2166136261
    for byte in board.encode():
        check = ((check ^ byte) * 16777619) & 0xFFFFFFFF
    return f"{word}-{check:08x}"


class Tree:
    """A BBS tree in a temp directory with stub tape and Zmodem programs."""

    def __init__(self, root: Path, local=False, ansi=False, page_length="23", minutes="60",
                 expert="N", page_bell="N", userinfo_speed=None, baud="2400", dos_drive=None,
                 tape=None, real_tools=False, node="1", monitor=None, areas_drive=None,
                 board=None):
        """dos_drive: a letter ("D") that HOST.CNF maps to root; the configuration
        then names every directory on that drive and the areas from the drive's
        root ("\\areas\\games"), as a DOS sysop writes it, so the restore list
        asks the tape for BBS/areas/games/<name>.  tape: HOST.CNF's TAPE.
        real_tools: the built eztape and dsz in <root>/bin instead of the stubs.
        node: DOOR.SYS line 4.  monitor: HOST.CNF's MONITOR; by default a
        folder of the tree's own, so doors of tests that run at once never
        meet as the same node.  board: HOST.CNF's BOARD; by default the
        start directory names the board.
        areas_drive: a letter ("D") that HOST.CNF maps to <root>/areas, with C: at
        root: the areas are on their own drive ("\\games" after "D:") and every
        other directory on C: ("C:\\work")."""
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
                        door_sys_lines(port=port, baud=baud, ansi=ansi, page_length=page_length,
                                       minutes=minutes, expert=expert, page_bell=page_bell,
                                       main_dir=str(root / "bbs"), node=node))
        if areas_drive:
            areas = ["\\games", "\\utils"] + ["DO NOT REMOVE THIS LINE"] * 8
            self.config = ["C:\\bbs", "Test BBS", "0", areas_drive.upper() + ":", "C:\\tape",
                           "C:\\restore", "BBS", "C:\\work", "C:\\userinfo"] + areas
        elif dos_drive:
            drive = dos_drive.upper() + ":"
            areas = ["\\areas\\games", "\\areas\\utils"] + ["DO NOT REMOVE THIS LINE"] * 8
            self.config = [drive + "\\bbs", "Test BBS", "0", drive, drive + "\\tape",
                           drive + "\\restore", "BBS", drive + "\\work",
                           drive + "\\userinfo"] + areas
        else:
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
        self.node = node
        self.monitor = str(root / "monitor") if monitor is None else monitor
        host = ["SPEAKER = off", f"MONITOR = {self.monitor}"]
        self.board = board or os.path.realpath(root / "start")
        if board:
            host.append(f"BOARD = {board}")
        if not local:
            host.append(f"COM1 = {self.slave_path}")
        if dos_drive:
            host.append(f"{dos_drive.upper()}: = {root}")
        if areas_drive:
            host.append(f"C: = {root}")
            host.append(f"{areas_drive.upper()}: = {root / 'areas'}")
        if tape is not None:
            host.append(f"TAPE = {tape}")
        (root / "start/HOST.CNF").write_text("\n".join(host) + "\n")
        self.write_crlf(root / "work/MAIN", ["*** MAIN MENU ***", "[A]rea  [F]iles  [C]reate list"])
        self.write_crlf(root / "work/AREAMEN", ["*** AREAS ***", "[A] Games  [B] Utils"])
        self.write_crlf(root / "areas/games/files.bbs", ["TETRIS.ZIP   Falling blocks",
                                                         "DOOM.ZIP     Shareware"])
        self.write_crlf(root / "areas/utils/files.bbs", ["PKZ204G.EXE  Archiver"])
        self.args_log = root / "calls.log"
        for name in ("eztape", "dsz"):
            if real_tools:
                (root / "bin" / name).symlink_to(BUILD / name)
            else:
                self.stub(name, self.restoring_tape() if name == "eztape" else "")

    def node_socket(self, node=None) -> Path:
        """The node's socket in this board's own folder of the monitor folder."""
        return Path(self.monitor) / board_place(self.board) / f"node{node or self.node}.sock"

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

    def restoring_tape(self, names=None):
        """The stand-in tape program's work: every name of RESTORE.RPF (or
        only those of names) comes back into RESTORE, noted in CALLER.DAT as
        eztape notes what it wrote."""
        work, restore = self.root / "work", self.root / "restore"
        wanted = "" if names is None else \
            "  case \" $WANTED \" in *\" $name \"*) ;; *) continue ;; esac\n"
        return ((f"WANTED='{' '.join(names)}'\n" if names is not None else "") +
                r"""sed -n 's/^\/b .*\\\([^\\"]*\)"\r*$/\1/p' """ + f"'{work}/RESTORE.RPF'" +
                " | while read -r name; do\n" + wanted +
                f"  printf 'restored %s\\r\\n' \"$name\" > '{restore}'/\"$name\"\n"
                f"  if [ -f '{work}/CALLER.DAT' ]; then printf '%s %s\\r\\n' \"$name\" "
                f"\"$(stat -c '%s %.9Y %i' '{restore}'/\"$name\")\" >> '{work}/CALLER.DAT'; fi\n"
                "done\n")

    def restored(self, name, data=b"restored\r\n", user="JOHN SMITH"):
        """A file an earlier restore for user wrote: in RESTORE, and noted in
        CALLER.DAT as eztape notes it."""
        path = self.root / "restore" / name
        path.write_bytes(data)
        st = path.lstat()
        record = self.root / "work/CALLER.DAT"
        if not record.exists():
            record.write_bytes(f"{user}\r\n1\r\n".encode())
        stamp = f"{st.st_mtime_ns // 10**9}.{st.st_mtime_ns % 10**9:09d}"
        with open(record, "ab") as f:
            f.write(f"{name} {st.st_size} {stamp} {st.st_ino}\r\n".encode())

    def calls(self):
        return self.args_log.read_text() if self.args_log.exists() else ""

    def work(self, name) -> bytes:
        return (self.root / "work" / name).read_bytes()

    def log(self) -> str:
        return self.work("ACTIVITY.LOG").decode("latin-1")


def write_tape(path: Path, files):
    """A tar archive standing for a tape: files maps member names to contents."""
    with tarfile.open(path, "w", format=tarfile.GNU_FORMAT) as tar:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o644
            info.mtime = int(time.time())
            tar.addfile(info, io.BytesIO(data))


class Reader(threading.Thread):
    """Collects everything one fd gives, for expect-style waits."""

    def __init__(self, read):
        super().__init__(daemon=True)
        self._read = read
        self.data = bytearray()
        self.lock = threading.Condition()
        self.closed = False
        self.tap = None   # tap(chunk): also hands every chunk to someone else
        self._stopping = False
        self.start()

    def stop(self, timeout=2.0):
        """Ends the thread before its fd is closed: an fd number that is closed
        and opened again (the next test's pty) must not be read by this one."""
        self._stopping = True
        if self is not threading.current_thread():
            self.join(timeout)

    def run(self):
        while not self._stopping:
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
            tap = self.tap
            if tap is not None:
                tap(chunk)
        with self.lock:
            self.closed = True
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


def door_env(root: Path):
    """The environment the tests start the door in: the tree's stand-ins
    first on PATH, its root as HOME."""
    return {"PATH": f"{root / 'bin'}:/usr/local/bin:/usr/bin:/bin",
            "TERM": "xterm", "LANG": "C.UTF-8", "HOME": str(root)}


class DoorHarness:
    """A running door as a test drives it, whatever line the caller is on:
    the board's files (tree), the caller's side (send keys and binary, the
    Reader `caller` with its mark(), expect_caller, caller_bytes) and the
    door's end (hang_up, alive, wait_exit, close)."""

    def __init__(self, tree):
        self.tree = tree
        self.caller = None

    # --- the caller's side ---
    def send(self, text):
        """What the caller types."""
        data = text.encode("latin-1") if isinstance(text, str) else text
        self._write_line(self._keys(data))

    def send_raw(self, data: bytes):
        """What the caller's program sends (rz's answers): bytes as they are."""
        self._write_line(self._binary(data))

    def _keys(self, data: bytes) -> bytes:
        return data

    def _binary(self, data: bytes) -> bytes:
        return data

    def _write_line(self, data: bytes):
        raise NotImplementedError

    def expect_caller(self, pattern, start=0, timeout=10.0):
        return self.caller.wait_for(pattern, start, timeout)

    def caller_bytes(self, start=0):
        with self.caller.lock:
            return bytes(self.caller.data[start:])

    # --- the end ---
    def hang_up(self):
        raise NotImplementedError

    def alive(self):
        raise NotImplementedError

    def wait_exit(self, timeout=15.0):
        """The door's exit status once it has ended; fails when it has not."""
        raise NotImplementedError

    def close(self):
        raise NotImplementedError

    @staticmethod
    def _until_closed(reader, deadline):
        """Waits until the reader of the door's terminal has seen it close:
        asking pexpect whether the child lives while that thread is still
        reading can make two waitpid() calls race, and the loser fails with
        ECHILD."""
        with reader.lock:
            while not reader.closed and time.monotonic() < deadline:
                reader.lock.wait(0.05)


class Door(DoorHarness):
    """The running door with its two sides."""

    def __init__(self, tree: Tree, env_extra=None, headless=False, caller_reader=True,
                 program=None, cwd=None, args=()):
        """headless: no terminal for the sysop (standard streams not a tty).
        caller_reader: collect the caller's line in a thread (off for benchmarks
        that read the line themselves).  program, cwd: another door binary (an
        installed one) and the folder it starts in, by default the tree's start.
        args: the door's command line."""
        super().__init__(tree)
        program = str(program or DOOR)
        cwd = str(cwd or tree.root / "start")
        env = door_env(tree.root)
        env.update(env_extra or {})
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        if headless:
            self.child = pexpect.popen_spawn.PopenSpawn([program, *args], cwd=cwd, env=env)
            self.sysop = Reader(lambda: self.child.read_nonblocking(65536, timeout=0.5))
        else:
            self.child = pexpect.spawn(program, list(args), cwd=cwd, env=env,
                                       dimensions=(25, 80), echo=False)
            self.sysop = Reader(lambda: self.child.read_nonblocking(65536, timeout=0.5))
        if tree.line_master is not None and caller_reader:
            fd = tree.line_master

            def read_line():
                r, _, _ = select.select([fd], [], [], 0.1)
                if not r:
                    raise pexpect.TIMEOUT("")
                return os.read(fd, 65536)
            self.caller = Reader(read_line)

    # --- the caller's side ---
    def _write_line(self, data: bytes):
        fd = self.tree.line_master
        if fd is None:
            raise OSError(errno.EBADF, "the caller's line is closed")
        os.write(fd, data)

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
        # The terminal's reader sees the end first: its pty closes.
        self._until_closed(self.sysop, deadline)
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


ZMODEM_START = b"**\x18B00"   # ZRQINIT: a sender asks for a receiver
ZMODEM_FIN = b"**\x18B08"     # ZFIN; the sender's "OO" after it closes the session


class RzSession:
    """One run of lrzsz's rz for one Zmodem session, fed from the caller's line."""

    def __init__(self, send, directory: Path, log_path: Path):
        """send(data): writes rz's answers to the caller's end of the line."""
        self.started = time.monotonic()
        self.last_byte = self.started
        self.ended = None
        self.status = None
        self.saw_end = False
        self._seen = bytearray()
        self._fin_at = -1
        self._log = open(log_path, "ab")
        self.proc = subprocess.Popen(["rz"], cwd=directory, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self._log)
        self._send = send
        self._answers = threading.Thread(target=self._send_answers, daemon=True)
        self._answers.start()
        self._watch = threading.Thread(target=self._wait, daemon=True)
        self._watch.start()

    def _send_answers(self):
        out = self.proc.stdout.fileno()
        while True:
            try:
                data = os.read(out, 65536)
            except OSError:
                return
            if not data:
                return
            try:
                self._send(data)
            except OSError:
                return

    def _wait(self):
        self.status = self.proc.wait()
        self.ended = time.monotonic()
        self._log.close()

    def feed(self, chunk: bytes) -> bytes:
        """Hands rz the session's bytes; returns what came after its end."""
        start = max(0, len(self._seen) - 8)
        self._seen += chunk
        rest = b""
        if self._fin_at < 0:
            at = self._seen.find(ZMODEM_FIN, start)
            if at >= 0:
                self._fin_at = at
        if self._fin_at >= 0:
            oo = self._seen.find(b"OO", max(self._fin_at, start))
            if oo >= 0:
                self.saw_end = True
                cut = len(chunk) - (len(self._seen) - (oo + 2))
                chunk, rest = chunk[:cut], chunk[cut:]
                del self._seen[oo + 2:]
        if chunk:
            try:
                self.proc.stdin.write(chunk)
                self.proc.stdin.flush()
                self.last_byte = time.monotonic()
            except (BrokenPipeError, ValueError):
                pass   # rz has ended: what it did not take is not its
        return rest

    def wait(self, timeout):
        self._watch.join(timeout)
        return self.ended is not None

    def close(self):
        if self.ended is None:
            self.proc.kill()
            self._watch.join(5)
        self._answers.join(5)   # no more writes to the line fd once it may close
        try:
            self.proc.stdin.close()
        except OSError:
            pass


class ZmodemCaller:
    """The caller's terminal program downloading by Zmodem: like a terminal
    program, it starts rz when a sender's ZRQINIT comes down the line, one rz
    per session, and sends rz's answers back up.  The line's text still
    reaches the door's caller reader, so prompts can be awaited as usual."""

    def __init__(self, door: DoorHarness, directory: Path):
        self.door = door
        self.directory = Path(directory)
        self.sessions = []
        self._current = None
        self._tail = b""
        self._lock = threading.Lock()
        door.caller.tap = self._on_line

    def receive_into(self, directory: Path):
        """Later sessions land in another directory (rz keeps existing files)."""
        with self._lock:
            self.directory = Path(directory)
            self.directory.mkdir(parents=True, exist_ok=True)

    def _on_line(self, chunk):
        with self._lock:
            while chunk:
                if self._current is None:
                    data = self._tail + chunk
                    at = data.find(ZMODEM_START)
                    if at < 0:
                        self._tail = data[-(len(ZMODEM_START) - 1):]
                        return
                    self._tail = b""
                    chunk = data[at:]
                    self.directory.mkdir(parents=True, exist_ok=True)
                    self._current = RzSession(self.door.send_raw, self.directory,
                                              self.door.tree.root / "rz.log")
                    self.sessions.append(self._current)
                chunk = self._current.feed(chunk)
                if self._current.saw_end:
                    self._current = None

    def wait_all(self, timeout=40.0):
        """Waits for every rz started so far to end; False when one is still running."""
        deadline = time.monotonic() + timeout
        with self._lock:
            sessions = list(self.sessions)
        return all(s.wait(max(0.0, deadline - time.monotonic())) for s in sessions)

    def close(self):
        self.door.caller.tap = None
        for s in self.sessions:
            s.close()


class Watcher:
    """lumodisk --watch N in a pty of its own, read into a pyte screen."""

    def __init__(self, tree: Tree, node=None, read_only=False, args=None, rows=25, cols=80):
        argv = ["--watch"] if args is None else list(args)
        if args is None:
            argv.append(str(tree.node if node is None else node))
            if read_only:
                argv.append("--read-only")
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8",
               "HOME": str(tree.root)}
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn(str(DOOR), argv, cwd=str(tree.root / "start"), env=env,
                                   dimensions=(rows, cols), echo=False)
        self.out = Reader(lambda: self.child.read_nonblocking(65536, timeout=0.5))

    def key(self, data):
        self.child.send(data)

    def text(self):
        with self.out.lock:
            data = bytes(self.out.data)
        self.screen.reset()
        self.stream.feed(data)
        return "\n".join(self.screen.display)

    def row(self, number):
        return self.text().split("\n")[number]

    def wait_text(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.text():
                return
            time.sleep(0.05)
        raise AssertionError(f"{text!r} not on the watcher's screen:\n{self.text()}")

    def wait_exit(self, timeout=10.0):
        with self.out.lock:
            deadline = time.monotonic() + timeout
            while not self.out.closed and time.monotonic() < deadline:
                self.out.lock.wait(0.05)
        deadline = time.monotonic() + timeout
        while self.child.isalive() and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.child.isalive():
            raise AssertionError("the watcher did not end:\n" + self.text())
        self.child.close()
        return self.child.exitstatus

    def output(self):
        with self.out.lock:
            return bytes(self.out.data).decode("utf-8", "replace")

    def close(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
        try:
            self.child.close(force=True)
        except Exception:
            pass
        self.out.stop()


def answer(door, text, expect, timeout=15.0):
    """Sends the caller's text and waits for what the door shows after it."""
    mark = door.caller.mark()
    door.send(text)
    return door.expect_caller(expect, mark, timeout)


def pick_area(door, letter="a"):
    """A and the area's letter: the area chosen, the main menu back."""
    answer(door, "a\r", "What file area ? : ")
    answer(door, letter + "\r", PROMPT)


def view_listing(door, entry, pause="Press [Any Key] To Continue "):
    """F: the area's listing shows `entry`, then its pause; a key, the main
    menu back.  (A caller in colour gets the pause's words between codes.)"""
    mark = door.caller.mark()
    door.send("f\r")
    door.expect_caller(entry, mark)
    door.expect_caller(pause, mark)
    answer(door, " ", PROMPT)


def make_restore_list(door, *names):
    """C, each name, Enter and N: the restore list kept, the main menu back."""
    answer(door, "c\r", "File Name :")
    for name in names:
        answer(door, name + "\r", "File Name :")
    answer(door, "\r", "(y/n)")
    answer(door, "n\r", PROMPT)


def typical_call_log(login, viewed=None):
    """ACTIVITY.LOG of the typical call, a pattern a line: the caller logs in
    (login), picks area A, views its listing when viewed names the area's
    folder, lists TETRIS.ZIP and DOOM.ZIP, restores them, downloads them and
    signs off."""
    listing = ([r"         \* Viewed available files for \[" + re.escape(viewed) + r"\]"]
               if viewed else [])
    return [
        r"",
        login,
        r"         \* AREA CHANGE menu selected",
        r"         \* Caller changed to file area \[A\]",
        *listing,
        r"         \* RESTORE LIST CREATION selected by caller at : \d\d:\d\d:\d\d",
        r"         \* <TETRIS.ZIP> was selected for restore",
        r"         \* <DOOM.ZIP> was selected for restore",
        r"         \* RESTORE process was started at :\d\d:\d\d:\d\d",
        r"         \* RESTORE process ended at :\d\d:\d\d:\d\d",
        r"         \* Started DOWNLOAD process at : \d\d:\d\d:\d\d",
        r"         \* Ended DOWNLOAD process at :\d\d:\d\d:\d\d",
        r"\d\d:\d\d:\d\d Signed off NORMALLY.  ",
        r"\*{70}",
    ]


def assert_log(tree, patterns):
    """The tree's ACTIVITY.LOG is the patterns, each a whole line ended by CR LF."""
    log = tree.log()
    lines = log.split("\r\n")
    assert lines[-1] == "", log
    assert len(lines) - 1 == len(patterns), log
    for line, rx in zip(lines, patterns):
        assert re.fullmatch(rx, line), (line, rx)


def wait_until(test, timeout=20.0, what="condition"):
    """Polls test() until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        assert time.monotonic() < deadline, f"timed out waiting for {what}"
        time.sleep(0.05)


def run_lumodisk(tree: Tree, *args, timeout=10):
    """lumodisk with these arguments in the tree's start directory, no terminal."""
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": str(tree.root)}
    return subprocess.run([str(DOOR), *args], cwd=str(tree.root / "start"), env=env,
                          capture_output=True, timeout=timeout)
