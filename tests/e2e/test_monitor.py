"""The sysop's monitor: a door with no terminal of its own, watched and
driven from other terminals through its node's socket."""

import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

import pytest

from bbs_lines import LineDoor, LineTree
from lumodoor import DOOR, Door, Tree, Watcher, board_place, door_sys_lines, run_lumodisk

END = "\x1b[F"
F5 = "\x1b[15~"
F8 = "\x1b[19~"
CTRL_F10 = "\x1b[21;5~"
DETACH = "\x1d"   # Ctrl-]

NORMAL_ROW = " 3 ( 2400) JOHN SMITH"
LEGEND_ROW = "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat"


@pytest.fixture
def node3(request, tmp_path):
    """A door with no terminal as node 3 at its main prompt, and its watchers.
    The caller is on a serial line (a pty that HOST.CNF names) or, for the
    tests marked ON_BOTH_LINES, also on the door's own stdin and stdout, as a
    Linux BBS starts it (--line stdio on pipes)."""
    line = getattr(request, "param", "serial")
    made = {"doors": [], "watchers": []}

    def start_door(where="a", **options):
        node = options.pop("node", "3")
        if line == "stdio":
            root = tmp_path / where
            drop = door_sys_lines(port="COM1:", baud="2400", speed="2400", node=node,
                                  main_dir=str(root / "bbs"), **options)
            tree = LineTree(root, drop=drop)
            tree.node = node
            door = LineDoor(tree, "pipes")
        else:
            tree = Tree(tmp_path / where, node=node, **options)
            door = Door(tree, headless=True)
        made["doors"].append(door)
        door.expect_caller("Main Command : ")
        return door

    def watch(door, **options):
        w = Watcher(door.tree, **options)
        made["watchers"].append(w)
        return w

    yield start_door, watch
    for w in made["watchers"]:
        w.close()
    for d in made["doors"]:
        d.close()


ON_BOTH_LINES = pytest.mark.parametrize("node3", ["serial", "stdio"], indirect=True)


def wait_row(watcher, number, text, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if watcher.row(number).startswith(text):
            return
        time.sleep(0.05)
    raise AssertionError(f"row {number} is not {text!r}:\n{watcher.text()}")


@ON_BOTH_LINES
def test_watcher_shows_the_screen_and_status_rows_and_end_shows_the_legend(node3):
    start_door, watch = node3
    door = start_door()
    w = watch(door)
    w.wait_text("Main Command : ")
    assert "*** MAIN MENU ***" in w.text()
    wait_row(w, 23, NORMAL_ROW)
    assert w.row(24).startswith(" 12-20-2026  TO = 5    Level = 10")
    w.key(END)
    wait_row(w, 23, LEGEND_ROW)
    assert w.row(24).startswith("          [Home] = User Info   [F10/CF10] = Answer Page")
    # The legend is the sysop's: the caller got nothing of it.
    assert b"Dos Shell" not in door.caller_bytes()


def test_a_larger_terminal_shows_the_same_80x25_screen(node3):
    start_door, watch = node3
    door = start_door()
    w = watch(door, rows=40, cols=132)
    wait_row(w, 23, NORMAL_ROW)
    assert "*** MAIN MENU ***" in w.text()
    # Nothing is drawn beyond the door's 80 columns and 25 rows.
    assert all(line[80:].strip() == "" for line in w.text().split("\n"))
    assert all(line.strip() == "" for line in w.text().split("\n")[25:])


@ON_BOTH_LINES
def test_two_watchers_share_the_status_rows(node3):
    start_door, watch = node3
    door = start_door()
    first, second = watch(door), watch(door)
    wait_row(first, 23, NORMAL_ROW)
    wait_row(second, 23, NORMAL_ROW)
    second.key(END)
    wait_row(first, 23, LEGEND_ROW)
    wait_row(second, 23, LEGEND_ROW)
    # And what the caller types is on both.
    door.send("?")
    first.wait_text("Main Command : ?")
    second.wait_text("Main Command : ?")


def test_door_with_its_own_terminal_takes_watchers_too(tmp_path):
    tree = Tree(tmp_path, node="3")
    door = Door(tree)
    w = None
    try:
        door.expect_caller("Main Command : ")
        w = Watcher(tree)
        wait_row(w, 23, NORMAL_ROW)
        w.key(END)
        door.wait_sysop_text(LEGEND_ROW)
        wait_row(w, 23, LEGEND_ROW)
        # The sysop's own key reaches the watcher's view as well.
        door.key("\x1b[H")   # Home
        wait_row(w, 23, NORMAL_ROW)
    finally:
        if w is not None:
            w.close()
        door.close()


@ON_BOTH_LINES
def test_page_is_announced_and_answered_from_the_watcher_into_a_chat(node3):
    start_door, watch = node3
    door = start_door()
    w = watch(door)
    wait_row(w, 23, NORMAL_ROW)
    door.send("y\r")
    w.wait_text("is paging the sysop: F10 or Ctrl-F10 answers")
    w.wait_text("Paging Sysop .")
    assert "\x07" in w.output()
    w.key(CTRL_F10)
    door.expect_caller("Hi, This is THE SYSOP")
    w.wait_text("Hi, This is THE SYSOP")
    w.key("Hello caller")
    door.expect_caller("Hello caller")
    door.send("hi sysop")
    w.wait_text("hi sysop")
    assert "Hello caller" in w.text()
    # The page is over: the note has gone from the watcher's bottom row.
    assert "is paging" not in w.text()
    w.key("\x1b")
    door.expect_caller("Main Command : ")


@ON_BOTH_LINES
def test_f8_from_the_watcher_ends_the_call_and_the_socket(node3):
    start_door, watch = node3
    door = start_door()
    w = watch(door)
    wait_row(w, 23, NORMAL_ROW)
    w.key(F8)
    door.expect_caller("Returning You To The BBS")
    assert door.wait_exit() == 0
    assert w.wait_exit() == 0
    assert "the door has ended" in w.output()
    assert not door.tree.node_socket().exists()


@ON_BOTH_LINES
def test_detaching_leaves_the_door_at_its_prompt(node3):
    start_door, watch = node3
    door = start_door()
    w = watch(door)
    wait_row(w, 23, NORMAL_ROW)
    w.key(DETACH)
    assert w.wait_exit() == 0
    assert "detached from node 3; the call goes on" in w.output()
    mark = door.caller.mark()
    door.send("*\r")
    door.expect_caller("Main Command : ", start=mark)
    assert door.alive()
    # A watcher stopped by the system gives its terminal back, the call on.
    other = watch(door)
    wait_row(other, 23, NORMAL_ROW)
    other.child.kill(signal.SIGTERM)
    assert other.wait_exit() == 1
    assert "\x1b[?1049l" in other.output()   # out of the full-screen view
    assert "stopped watching node 3; the call goes on" in other.output()
    assert door.alive()


@ON_BOTH_LINES
def test_f5_is_refused_with_a_note_and_read_only_sends_no_keys(node3):
    start_door, watch = node3
    door = start_door()
    w = watch(door)
    looker = watch(door, read_only=True)
    wait_row(w, 23, NORMAL_ROW)
    wait_row(looker, 23, NORMAL_ROW)
    w.key(F5)
    w.wait_text("F5 (the shell) does not work from a monitor")
    looker.key(END)
    looker.key("x\r")
    time.sleep(1.0)
    assert w.row(23).startswith(NORMAL_ROW)
    assert b"Has Exited To Dos" not in door.caller_bytes()
    assert b"x" not in door.caller_bytes().split(b"Main Command : ")[-1]


@ON_BOTH_LINES
def test_listing_names_each_node_with_its_caller_and_what_they_do(node3):
    start_door, watch = node3
    door = start_door()
    out = run_lumodisk(door.tree, "--watch")
    assert out.returncode == 0, out.stderr
    line = out.stdout.decode().splitlines()[0]
    assert line.split()[:3] == ["3", "JOHN", "SMITH"]
    assert "2400" in line and "60 min left" in line
    # What the caller does, then the board: the start folder as the door has it.
    assert line.split()[-3:-1] == ["main", "menu"]
    assert line.endswith(" " + door.tree.board)
    # From elsewhere, --directory names where HOST.CNF is.
    out = subprocess.run([str(DOOR), "--watch", "--directory", str(door.tree.root / "start")],
                         cwd="/", capture_output=True, timeout=10)
    assert out.returncode == 0, out.stderr
    assert out.stdout.decode().splitlines()[0] == line
    door.send("?\r")   # the help pauses at its first page
    door.expect_caller("Press [Any Key]")
    out = run_lumodisk(door.tree, "--watch")
    assert out.stdout.decode().split()[-2] == "help"


def test_a_watcher_killed_mid_frame_does_not_disturb_the_caller(node3):
    start_door, watch = node3

    def long_listing(tree):
        lines = [f"FILE{i:05d}.ZIP  " + "x" * 60 for i in range(20000)]
        Tree.write_crlf(tree.root / "areas/games/files.bbs", lines)
    tree = Tree(Path(tempfile.mkdtemp(prefix="lumo-mon-")), node="3", page_length="0")
    long_listing(tree)
    door = Door(tree, headless=True)
    try:
        door.expect_caller("Main Command : ")
        w = Watcher(tree)
        wait_row(w, 23, NORMAL_ROW)
        door.send("a\r")
        door.expect_caller("What file area ? : ")
        mark = door.caller.mark()
        door.send("a\r")
        door.expect_caller("Main Command : ", start=mark)
        door.send("f\r")
        door.expect_caller("FILE01000.ZIP")
        w.child.kill(signal.SIGKILL)
        door.expect_caller("FILE19999.ZIP", timeout=60)
        door.expect_caller("Press [Any Key] To Continue", timeout=20)
        # And a watcher that only sends garbage is dropped, the door unharmed.
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(str(tree.node_socket()))
            s.settimeout(5)
            try:
                s.sendall(b"\x00garbage" * 100)
                assert s.recv(100) == b""
            except ConnectionResetError:
                pass   # closed while the garbage was still coming
        mark = door.caller.mark()
        door.send("\r")
        door.expect_caller("Main Command : ", start=mark)
        assert door.alive()
        w.close()
    finally:
        door.close()
        shutil.rmtree(tree.root, ignore_errors=True)


class RawWatcher:
    """A watcher speaking the monitor's frames itself over the node's socket,
    so that a test decides when it reads and where it stops."""

    SCREEN = 17
    VERSION = 2

    def __init__(self, tree):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(str(tree.node_socket()))
        self.sock.sendall(self.frame(1, b"\x01"))   # hello: watch
        self.data = b""

    @staticmethod
    def frame(kind, payload):
        body = bytes([RawWatcher.VERSION, kind]) + len(payload).to_bytes(2, "little") + payload
        return b"LM" + body + zlib.crc32(body).to_bytes(4, "little")

    def read_some(self, count, timeout=10.0):
        self.sock.settimeout(timeout)
        while len(self.data) < count:
            chunk = self.sock.recv(count - len(self.data))
            assert chunk, "the door closed the watcher"
            self.data += chunk

    def screens(self, quiet=1.0):
        """Every whole Screen frame until the door has said nothing for quiet
        seconds, each as its 25 rows of text; every check must hold."""
        self.sock.settimeout(quiet)
        try:
            while True:
                chunk = self.sock.recv(1 << 16)
                if not chunk:
                    break
                self.data += chunk
        except socket.timeout:
            pass
        found = []
        while len(self.data) >= 10:
            assert self.data[:3] == b"LM" + bytes([self.VERSION])
            length = int.from_bytes(self.data[4:6], "little")
            if len(self.data) < 10 + length:
                break
            body, check = self.data[2:6 + length], self.data[6 + length:10 + length]
            assert zlib.crc32(body).to_bytes(4, "little") == check
            if body[1] == self.SCREEN:
                cells = body[4 + 3:]
                found.append(["".join(chr(cells[(r * 80 + c) * 2]) for c in range(80))
                              for r in range(25)])
            self.data = self.data[10 + length:]
        return found


@ON_BOTH_LINES
def test_a_watcher_that_stops_reading_holds_nothing_back_and_gets_a_fresh_screen(node3):
    start_door, _ = node3
    door = start_door(page_length="0")
    lines = [f"FILE{i:05d}.ZIP  " + "x" * 60 for i in range(20000)]
    Tree.write_crlf(door.tree.root / "areas/games/files.bbs", lines)
    stalled = RawWatcher(door.tree)
    cut = RawWatcher(door.tree)
    cut.read_some(3000)   # its node details and part of the first screen
    door.send("a\r")
    door.expect_caller("What file area ? : ")
    mark = door.caller.mark()
    door.send("a\r")
    door.expect_caller("Main Command : ", start=mark)
    door.send("f\r")
    door.expect_caller("FILE00100.ZIP")
    cut.sock.close()   # gone in the middle of a frame
    # The caller gets every line while the stalled watcher reads nothing.
    door.expect_caller("FILE19999.ZIP", timeout=60)
    door.expect_caller("Press [Any Key] To Continue", timeout=20)
    mark = door.caller.mark()
    door.send("\r")
    door.expect_caller("Main Command : ", start=mark)
    # A screen for every keystroke echoed: each is published as the door
    # waits for the next, far more screens than the socket holds.
    for _ in range(1500):
        for key in ("A", "\b"):
            mark = door.caller.mark()
            door.send(key)
            door.expect_caller(key, start=mark)
    mark = door.caller.mark()
    door.send("Z")
    door.expect_caller("Z", start=mark)
    # Then it reads: the few whole screens the socket held (the door keeps
    # that to a few), and the newest is the door's screen as it stands.
    screens = stalled.screens()
    assert 0 < len(screens) < 25
    assert any(row.rstrip().endswith("Main Command : Z") for row in screens[-1])
    assert door.alive()
    stalled.sock.close()


def test_one_terminal_too_many_is_told_why(node3):
    start_door, watch = node3
    door = start_door()
    others = [RawWatcher(door.tree) for _ in range(32)]
    try:
        for other in others:
            other.read_some(10)   # served: the door holds all 32
        w = watch(door)
        assert w.wait_exit() == 1
        assert "node 3: 32 terminals are connected to this node already" in w.output()
        assert door.alive()
    finally:
        for other in others:
            other.sock.close()


def test_second_door_for_the_node_is_refused_before_it_touches_a_file(node3):
    start_door, _ = node3
    first = start_door("a", board="Main BBS")
    # Another start folder, but the same board by its HOST.CNF: the same node.
    second = Tree(first.tree.root.parent / "b", node="3", monitor=first.tree.monitor,
                  board="Main BBS")
    files_before = sorted(p for p in second.root.rglob("*"))
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": str(second.root)}
    out = subprocess.run([str(DOOR)], cwd=str(second.root / "start"), env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    assert out.returncode == 1
    assert f"node 3 is running already ({first.tree.node_socket()})" in out.stderr.decode()
    assert sorted(p for p in second.root.rglob("*")) == files_before
    os.set_blocking(second.line_master, False)
    with pytest.raises(BlockingIOError):
        os.read(second.line_master, 100)   # nothing reached its caller
    os.close(second.line_master)
    os.close(second.line_slave)
    # Another node number is another door.
    third = start_door("c", node="4", monitor=first.tree.monitor, board="Main BBS")
    assert third.alive() and first.alive()


def test_two_boards_with_one_node_number_run_side_by_side_and_are_told_apart(node3):
    start_door, _ = node3
    first = start_door("a")
    # A test board beside the real one: its own start folder, the same
    # monitor folder and the same node number.
    second = start_door("b", monitor=first.tree.monitor)
    assert first.alive() and second.alive()
    second.send("?\r")   # the help pauses at its first page
    second.expect_caller("Press [Any Key]")
    out = run_lumodisk(first.tree, "--watch")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.decode().splitlines()
    assert len(lines) == 2, lines
    by_board = {line.rsplit(None, 1)[-1]: line for line in lines}
    assert set(by_board) == {first.tree.board, second.tree.board}
    assert by_board[first.tree.board].split()[:3] == ["3", "JOHN", "SMITH"]
    assert "main menu" in by_board[first.tree.board]
    assert " help " in by_board[second.tree.board]
    # --watch 3 takes the board of the folder it is run in, or --directory's.
    w = Watcher(second.tree)
    try:
        w.wait_text("Press [Any Key]")
    finally:
        w.close()
    w = Watcher(second.tree, args=["--watch", "3", "--directory", str(first.tree.root / "start")])
    try:
        w.wait_text("Main Command : ")
        assert "Press [Any Key]" not in w.text()
    finally:
        w.close()
    # From a folder of no board, node 3 is on two boards: which one is asked.
    elsewhere = first.tree.root.parent / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "HOST.CNF").write_text(f"MONITOR = {first.tree.monitor}\n")
    w = Watcher(first.tree, args=["--watch", "3", "--directory", str(elsewhere)])
    assert w.wait_exit() == 1
    assert "node 3 runs on several boards" in w.output()
    assert "choose one with --directory" in w.output()


@pytest.mark.parametrize("blocker", ["a file", "another user's folder"])
def test_door_whose_monitor_cannot_start_serves_its_caller(tmp_path, blocker):
    monitor = tmp_path / "monitor"
    if blocker == "a file":
        monitor.write_text("")
    else:
        if os.geteuid() != 0:
            pytest.skip("only root can give a folder away")
        monitor.mkdir(mode=0o770)
        os.chown(monitor, 65534, -1)   # as any local user can make /tmp/lumodisk-<uid> first
    tree = Tree(tmp_path / "a", node="3", monitor=str(monitor))
    with open(tree.root / "start/HOST.CNF", "a") as host:
        host.write(f"LOG = {tree.root / 'door.log'}\n")
    door = Door(tree)   # stderr on the sysop's terminal, once it is given back
    try:
        door.expect_caller("Main Command : ")
        door.send("a\r")
        door.expect_caller("What file area ? : ")
        mark = door.caller.mark()
        door.send("a\r")
        door.expect_caller("Main Command : ", start=mark)
        door.send("!\r")
        door.expect_caller("Returning to Test BBS.")
        assert door.wait_exit() == 0
        why = f"no folder for the monitor ({monitor}: "
        door.expect_sysop("the monitor did not listen during this call: " + why)
        assert b"Could Not Start" not in bytes(door.sysop.data)
        assert "monitor: not listening: " + why in (tree.root / "door.log").read_text()
        assert b"monitor" not in door.caller_bytes()   # the sysop's business only
    finally:
        door.close()


def test_stale_socket_is_replaced_and_modes_keep_other_users_out(node3):
    start_door, _ = node3
    base = Path(tempfile.mkdtemp(prefix="lumo-mon-"))
    try:
        os.chmod(base, 0o755)
        folder = base / "monitor"
        folder.mkdir()
        os.chmod(folder, 0o770)
        board = base / "start-of-the-board"
        board_folder = folder / board_place(str(board))
        board_folder.mkdir()
        os.chmod(board_folder, 0o770)
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(str(board_folder / "node3.sock"))
        stale.close()   # a killed door's socket: the file stays
        door = start_door(monitor=str(folder), board=str(board))
        sock = door.tree.node_socket()
        assert sock == board_folder / "node3.sock"
        assert stat.S_IMODE(os.stat(folder).st_mode) == 0o770
        assert stat.S_IMODE(os.stat(board_folder).st_mode) == 0o770
        assert stat.S_ISSOCK(os.lstat(sock).st_mode)
        assert stat.S_IMODE(os.lstat(sock).st_mode) == 0o660
        # A user outside the folder's group cannot watch; one inside can.
        elsewhere = base / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "HOST.CNF").write_text(f"MONITOR = {folder}\n")
        os.chmod(elsewhere, 0o755)
        if os.geteuid() == 0:
            def as_nobody(*groups):
                extra = ["--groups=" + ",".join(groups)] if groups else ["--clear-groups"]
                return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", *extra,
                                       str(DOOR), "--watch"], cwd=str(elsewhere),
                                      capture_output=True, timeout=10)
            # What it may not read is said; the listing itself does not fail.
            out = as_nobody()
            assert out.returncode == 0
            assert f"{folder}: Permission denied" in out.stderr.decode()
            assert b"JOHN SMITH" not in out.stdout
            group = str(os.stat(folder).st_gid)
            out = as_nobody(group)
            assert out.returncode == 0, out.stderr
            assert out.stdout.decode().startswith("3 ")
        door.send("!\r")
        assert door.wait_exit() == 0
        assert not sock.exists()
    finally:
        shutil.rmtree(base, ignore_errors=True)


def test_monitor_off_listens_nowhere(node3):
    start_door, _ = node3
    door = start_door(monitor="off")
    out = run_lumodisk(door.tree, "--watch", "3")
    assert out.returncode == 1
    assert "the monitor is off" in out.stderr.decode()
    assert not (door.tree.root / "monitor").exists()


def test_listing_shows_no_control_bytes_from_the_drop_files_name(tmp_path):
    tree = Tree(tmp_path / "a", node="3")
    # ESC and BEL in the name the BBS wrote, and bytes above 127: CP437
    # letters (0x9B, C1's CSI elsewhere, is a cent sign there) shown plain.
    name = "EVE\x1b[2J\x07\x9b31m M\x9aLLER"
    Tree.write_crlf(tree.root / "bbs/DOOR.SYS",
                    door_sys_lines(port="COM1:", node="3", main_dir=str(tree.root / "bbs"),
                                   user=name))
    door = Door(tree, headless=True)
    try:
        door.expect_caller("Main Command : ")
        out = run_lumodisk(tree, "--watch")
        assert out.returncode == 0, out.stderr
        assert all(32 <= b < 127 or b == 10 for b in out.stdout), out.stdout
        assert out.stdout.split()[1:5] == [b"EVE", b"[2J", b"c31m", b"MULLER"]
    finally:
        door.close()


def test_small_terminal_says_it_crops_and_read_only_says_so(node3):
    start_door, watch = node3
    door = start_door()
    small = watch(door, rows=20, cols=70)
    small.wait_text("Cropped: this terminal is 70x20, the door's screen 80x25")
    assert small.row(0).startswith(" Cropped:")
    looker = watch(door, read_only=True)
    wait_row(looker, 23, NORMAL_ROW)
    assert looker.row(0).endswith(" READ-ONLY ")
    small_looker = watch(door, read_only=True, rows=24, cols=80)
    small_looker.wait_text(" Read-only. Cropped: this terminal is 80x24")
    # A watcher of 80x25 that types is the door's screen, its first row too.
    w = watch(door)
    wait_row(w, 23, NORMAL_ROW)
    assert "READ-ONLY" not in w.text() and "Cropped" not in w.text()


FAKE_DOOR = r"""
import socket, sys, zlib
def frame(kind, payload):
    body = bytes([2, kind]) + len(payload).to_bytes(2, "little") + payload
    return b"LM" + body + zlib.crc32(body).to_bytes(4, "little")
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(4)
print("ready", flush=True)
heard = b""
while True:
    c, _ = s.accept()
    c.settimeout(3)
    info = (3).to_bytes(4, "little") + (60).to_bytes(2, "little") + b"\x00" + \
        b"\x04FAKE" + b"\x07PLANTED" + b"\x01x"
    try:
        c.sendall(frame(16, info))
        heard = c.recv(100)
    except OSError:   # the watcher has gone already
        heard = b""
    print("heard", heard.hex(), flush=True)
    c.close()
"""


def test_watcher_shows_nothing_from_a_socket_another_user_planted():
    if os.geteuid() != 0:
        pytest.skip("needs root to be another user")
    nobody = 65534
    # A folder the other user can reach: pytest's own are root's alone.
    base = Path(tempfile.mkdtemp(prefix="lumo-mon-"))
    os.chmod(base, 0o755)
    tree = Tree(base / "a", node="3")
    os.chmod(tree.root, 0o755)
    monitor = Path(tree.monitor)
    board = tree.node_socket().parent
    board.mkdir(parents=True)
    for folder in (monitor, board):
        os.chmod(folder, 0o770)
        os.chown(folder, 0, nobody)   # root's, and the other user may write
    script = base / "fake_door.py"
    script.write_text(FAKE_DOOR)
    fake = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534",
                             "--groups=65534", sys.executable, str(script),
                             str(tree.node_socket())],
                            stdout=subprocess.PIPE, text=True)
    try:
        assert fake.stdout.readline().strip() == "ready"
        out = run_lumodisk(tree, "--watch")
        assert out.returncode == 0
        assert b"PLANTED" not in out.stdout and b"FAKE" not in out.stdout
        assert f"{tree.node_socket()}: not watched: {board}: the folder is not the door's user's" \
            in out.stderr.decode()
        assert fake.stdout.readline().strip() == "heard"   # no hello went
        w = Watcher(tree)
        assert w.wait_exit() == 1
        assert "not watched" in w.output() and "PLANTED" not in w.output()
        assert fake.stdout.readline().strip() == "heard"   # not a key either
    finally:
        fake.kill()
        fake.wait()
        shutil.rmtree(base, ignore_errors=True)
