"""The door as Linux BBSes start it: the caller on the door's own stdin and
stdout (a pty or a pair of pipes), on an inherited socket (--line fd:N, or a
DOOR32.SYS handle with telnet), or on a TCP connection the door makes to a
port the test listens on.  Each kind is a lumodoor.DoorHarness, as
lumodoor.Door is: the tests drive either the same way."""

import os
import select
import signal
import socket
import subprocess
import time
from pathlib import Path

import pexpect

from lumodoor import DOOR, DoorHarness, Reader, Tree, door_env, door_sys_lines

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


def door32_lines(comm_type="2", handle="-1", speed="115200", node="3", user="Jane Caller"):
    return [comm_type, handle, speed, "Some BBS", "17", user, "jane", "30", "60", "1", node]


class LineTree(Tree):
    """A BBS tree whose drop file the door is given with --dropfile: no COM
    port in HOST.CNF, and no USERINFO.DAT unless asked for."""

    def __init__(self, root: Path, drop=None, door32=None, userinfo=False, eol="\r\n",
                 host_extra=(), real_tools=True, tape=None, dos_drive=None):
        super().__init__(root, local=True, real_tools=real_tools, tape=tape,
                         dos_drive=dos_drive)
        self.drop_path = root / "node3" / ("DOOR32.SYS" if door32 else "DOOR.SYS")
        self.drop_path.parent.mkdir()
        lines = door32 if door32 else (drop or door_sys_lines(port="COM1:", baud="57600",
                                                              speed="57600",
                                                              main_dir=str(root / "bbs")))
        self.drop_path.write_bytes((eol.join(lines) + eol).encode("latin-1"))
        if not userinfo:
            (root / "userinfo/USERINFO.DAT").unlink()
        # The tree's own HOST.CNF (its monitor folder, drive, tape) and more.
        host = (root / "start/HOST.CNF").read_text().splitlines()
        host += ["SYSOP = Night Owl"] + list(host_extra)
        (root / "start/HOST.CNF").write_text("\n".join(host) + "\n")


class TelnetClient:
    """The caller's telnet program, small: agrees to the door's ECHO and SGA
    and to BINARY both ways, refuses the rest, takes commands out of what
    comes in, doubles IAC going out and sends Enter as CR NUL (CR LF while
    its input is not binary and asked to)."""

    def __init__(self, enter=b"\r\x00"):
        self.enter = enter
        self.binary_in = False
        self.binary_out = False
        self._state = "data"
        self._cmd = 0
        self.replies = []
        self.seen = []        # (command, option) in the order they came

    def decode(self, data: bytes):
        """The caller's bytes and what the client answers."""
        out = bytearray()
        reply = bytearray()
        for b in data:
            if self._state == "data":
                if b == IAC:
                    self._state = "iac"
                else:
                    out.append(b)
            elif self._state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self._state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self._cmd = b
                    self._state = "opt"
                elif b == SB:
                    self._state = "sb"
                else:
                    self._state = "data"
            elif self._state == "opt":
                self.seen.append((self._cmd, b))
                reply += self._answer(self._cmd, b)
                self._state = "data"
            elif self._state == "sb":
                if b == IAC:
                    self._state = "sb-iac"
            elif self._state == "sb-iac":
                self._state = "data" if b == SE else "sb"
        return bytes(out), bytes(reply)

    def _answer(self, cmd, opt):
        if cmd == WILL:
            if opt == BINARY:
                if self.binary_in:
                    return b""
                self.binary_in = True
            return bytes([IAC, DO if opt in (ECHO, SGA, BINARY) else DONT, opt])
        if cmd == DO:
            if opt == BINARY:
                if self.binary_out:
                    return b""
                self.binary_out = True
            return bytes([IAC, WILL if opt in (SGA, BINARY) else WONT, opt])
        if cmd == WONT and opt == BINARY:
            self.binary_in = False
        if cmd == DONT and opt == BINARY:
            self.binary_out = False
        return b""

    def encode(self, data: bytes) -> bytes:
        data = data.replace(b"\xff", b"\xff\xff")
        if not self.binary_out:
            data = data.replace(b"\r", self.enter)
        return data


class LineDoor(DoorHarness):
    """The running door with the caller on one kind of line.  kind: "pty"
    (--line stdio on a pty that is the caller), "pipes" (--line stdio on two
    pipes), "socket" (--line fd:N on a socketpair), "tcp" (--line tcp: to a
    port the test listens on), "door32" (the DOOR32.SYS handle, telnet)."""

    def __init__(self, tree: LineTree, kind: str, extra_args=(), rewrite_lf=False, telnet=None,
                 env=None, command=None, cwd=None):
        """kind "local" too: the door's terminal the sysop's (a DOOR32.SYS
        of comm type 0, with --line local in extra_args).  telnet: the caller speaks it (default:
        for "door32").  env: the door's whole environment, in place of the
        tests' usual one.  command: the whole command line as a BBS gives
        it, in place of --dropfile and the kind's --line; "{fd}" and
        "{port}" in it become the socket's descriptor and the TCP port.
        cwd: where the BBS starts the door (default the door folder)."""
        super().__init__(tree)
        self.kind = kind
        if telnet is None:
            telnet = kind == "door32"
        self.telnet = TelnetClient() if telnet else None
        self.rewrite_lf = rewrite_lf
        if env is None:
            env = door_env(tree.root)
        args = [str(DOOR), "--dropfile", str(tree.drop_path), *extra_args]
        own = command is not None
        if own:
            args = list(command)
        cwd = str(cwd or tree.root / "start")
        self.proc = self.pexp = None
        self._sock = self._listener = None
        self._write_fd = self._read_fd = None
        self.stderr_path = tree.root / "stderr.txt"
        err = open(self.stderr_path, "wb")
        if kind in ("pty", "local"):
            line = ["--line", "stdio"] if kind == "pty" and not own else []
            self.pexp = pexpect.spawn(args[0], args[1:] + line, cwd=cwd, env=env,
                                      dimensions=(25, 80), echo=False)
            read = lambda: self.pexp.read_nonblocking(65536, timeout=0.2)
            self._write = self.pexp.send
        elif kind == "pipes":
            self.proc = subprocess.Popen(args + ["--line", "stdio"], cwd=cwd, env=env,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=err, start_new_session=True)
            self._read_fd = self.proc.stdout.fileno()
            read = self._read_fd_chunk
            self._write = lambda d: (self.proc.stdin.write(d), self.proc.stdin.flush())
        elif kind in ("socket", "door32"):
            mine, theirs = socket.socketpair()
            self._sock = mine
            fd = theirs.fileno()
            if own:
                args = [a.replace("{fd}", str(fd)) for a in args]
            if kind == "socket" and not own:
                args += ["--line", f"fd:{fd}"]
            elif kind == "door32":
                lines = tree.drop_path.read_bytes().decode("latin-1").splitlines()
                lines[1] = str(fd)
                eol = "\r\n" if b"\r\n" in tree.drop_path.read_bytes() else "\n"
                tree.drop_path.write_bytes((eol.join(lines) + eol).encode("latin-1"))
            self.proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=err, pass_fds=(fd,),
                                         start_new_session=True)
            theirs.close()
            read = self._read_socket
            self._write = self._sock.sendall
        elif kind == "tcp":
            self._listener = socket.socket()
            self._listener.bind(("127.0.0.1", 0))
            self._listener.listen(1)
            port = self._listener.getsockname()[1]
            args = ([a.replace("{port}", str(port)) for a in args] if own
                    else args + ["--line", f"tcp:127.0.0.1:{port}"])
            self.proc = subprocess.Popen(args, cwd=cwd,
                                         env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=err,
                                         start_new_session=True)
            self._listener.settimeout(10)
            self._sock, _ = self._listener.accept()
            read = self._read_socket
            self._write = self._sock.sendall
        else:
            raise ValueError(kind)
        err.close()
        self.caller = Reader(self._decoded(read))

    # --- reading and writing the caller's side ---
    def _read_fd_chunk(self):
        r, _, _ = select.select([self._read_fd], [], [], 0.2)
        if not r:
            raise pexpect.TIMEOUT("")
        return os.read(self._read_fd, 65536)

    def _read_socket(self):
        r, _, _ = select.select([self._sock], [], [], 0.2)
        if not r:
            raise pexpect.TIMEOUT("")
        return self._sock.recv(65536)

    def _decoded(self, read):
        def chunk():
            data = read()
            if data and self.rewrite_lf:
                # The BBS in between turns every LF the door writes into CR LF.
                data = data.replace(b"\n", b"\r\n")
            if data and self.telnet is not None:
                data, reply = self.telnet.decode(data)
                if reply:
                    self._write(reply)
                if not data:
                    raise pexpect.TIMEOUT("")   # only commands: nothing for the reader
            return data
        return chunk

    def _keys(self, data: bytes) -> bytes:
        return self.telnet.encode(data) if self.telnet is not None else data

    def _binary(self, data: bytes) -> bytes:
        """Binary from the caller's program is telnet-escaped only."""
        return data.replace(b"\xff", b"\xff\xff") if self.telnet is not None else data

    def _write_line(self, data: bytes):
        self._write(data)

    # --- the end ---
    def hang_up(self):
        """The caller goes: the pty's master closes, the pipe, the socket."""
        if self.kind in ("pty", "local"):
            # The master's last close hangs the door's controlling terminal
            # up: SIGHUP, and EOF on its reads.
            self.caller.stop()
            # Through pexpect's own file object, so that its clean-up later
            # closes nothing: a bare os.close would leave it a number that
            # the next test may have opened again.
            self.pexp.ptyproc.fileobj.close()
            self.pexp.child_fd = -1
        elif self.kind == "pipes":
            self.proc.stdin.close()
        else:
            self._sock.shutdown(socket.SHUT_RDWR)

    def alive(self):
        if self.pexp is not None:
            return self.pexp.isalive()
        return self.proc.poll() is None

    def wait_exit(self, timeout=15.0):
        if self.pexp is not None:
            deadline = time.monotonic() + timeout
            self._until_closed(self.caller, deadline)
            while self.pexp.isalive() and time.monotonic() < deadline:
                time.sleep(0.05)
            if self.pexp.isalive():
                raise AssertionError("the door did not end")
            return self.pexp.exitstatus
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the door did not end")

    def stderr(self):
        return self.stderr_path.read_bytes().decode("latin-1")

    def close(self):
        self.caller.stop()
        if self.pexp is not None:
            if self.pexp.isalive():
                self.pexp.kill(signal.SIGKILL)
            try:
                if self.pexp.child_fd >= 0:
                    self.pexp.close(force=True)
            except Exception:
                pass
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait(5)
            for f in (self.proc.stdin, self.proc.stdout):
                if f is not None:
                    try:
                        f.close()
                    except OSError:
                        pass
        for s in (self._sock, self._listener):
            if s is not None:
                s.close()
