"""The door started as Linux BBSes start it: each kind of line, DOOR32.SYS,
the caller's hang-up, and the door's terminal that is the caller's."""

import re
import time

import pytest

from bbs_lines import LineDoor, LineTree, door32_lines
from lumodoor import PROMPT, answer, pick_area, view_listing

KINDS = ["pty", "pipes", "socket", "tcp", "door32"]


@pytest.fixture
def line_door(tmp_path):
    doors = []

    def make(kind, door_args=None, prepare=None, **tree_args):
        if kind == "door32" and "door32" not in tree_args:
            tree_args["door32"] = door32_lines(comm_type="2")
        tree = LineTree(tmp_path, **tree_args)
        if prepare is not None:
            prepare(tree)
        door = LineDoor(tree, kind, **(door_args or {}))
        doors.append(door)
        return door

    yield make
    for d in doors:
        d.close()


def login_line(door):
    log = door.tree.log().split("\r\n")
    return log[1]


@pytest.mark.parametrize("kind", KINDS)
def test_a_short_call_on_each_line(line_door, kind):
    door = line_door(kind)
    door.expect_caller(PROMPT, timeout=15)
    pick_area(door)
    # The pause in colour for the DOOR32.SYS caller: its words between codes.
    view_listing(door, "TETRIS.ZIP   Falling blocks", pause="Any Key")
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    # No USERINFO.DAT: the login line takes the caller from the drop file.
    if kind == "door32":
        rx = r"\d\d:\d\d:\d\d Jane Caller - logged into Lumodisk on: \S+ at 115200bps"
    else:
        rx = r"\d\d:\d\d:\d\d JOHN SMITH  \[ANYTOWN, USA\] - logged into Lumodisk on: \S+ at 57600bps"
    assert re.fullmatch(rx, login_line(door)), login_line(door)


@pytest.mark.parametrize("kind", KINDS)
def test_a_hang_up_at_the_prompt_is_noticed_within_two_seconds(line_door, kind):
    door = line_door(kind)
    door.expect_caller(PROMPT, timeout=15)
    time.sleep(0.3)
    gone = time.monotonic()
    door.hang_up()
    assert door.wait_exit(timeout=5) == 0
    assert time.monotonic() - gone < 2.0
    # A lost carrier writes nothing more: the log ends with the login line.
    assert door.tree.log().split("\r\n")[-2] == login_line(door)


@pytest.mark.parametrize("kind", ["pty", "pipes"])
def test_sysop_keys_typed_by_the_caller_do_nothing(line_door, kind):
    door = line_door(kind)
    door.expect_caller(PROMPT, timeout=15)
    # F5 (the shell), F8 (throw out), F10 (chat), the arrows and Home/End:
    # on a door whose terminal is the caller's, they are only bytes.
    start = door.caller.mark()
    for key in ("\x1b[15~", "\x1b[19~", "\x1b[21~", "\x1bOA", "\x1b[B", "\x1b[H", "\x1b[F"):
        door.send(key)
        time.sleep(0.1)
    # Each byte is a caller's answer (mostly not a valid one): answer the
    # door until it is back at its prompt.
    for _ in range(40):
        time.sleep(0.2)
        if door.caller_bytes(start).decode("latin-1").endswith(PROMPT):
            break
        door.send("\r")
    assert door.caller_bytes(start).decode("latin-1").endswith(PROMPT)
    assert door.alive()
    text = door.caller_bytes().decode("latin-1")
    assert "Chat" not in text and "ysop" not in text and "Lost" not in text
    assert "Level =" not in text and "[F5] = Dos Shell" not in text   # no status rows drawn
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0


@pytest.mark.parametrize("eol", ["\r\n", "\n"])
@pytest.mark.parametrize("comm_type", ["0", "1", "2"])
def test_door32_types_and_line_ends(line_door, comm_type, eol):
    # Type 0 is local: the door's terminal is the sysop's.  Type 1 hands a
    # line without telnet, type 2 one with it.
    kind = "local" if comm_type == "0" else "door32"
    extra = ["--line", "local"] if comm_type == "0" else []
    door = line_door(kind, door_args=dict(telnet=comm_type == "2", extra_args=extra),
                     door32=door32_lines(comm_type=comm_type), eol=eol)
    door.expect_caller(PROMPT, timeout=15)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    if comm_type == "0":
        assert re.search(r"Jane Caller - logged into Lumodisk: LOCALLY ", door.tree.log())
    else:
        assert "at 115200bps" in login_line(door)


def test_door32_type_0_without_a_line_is_refused_with_the_advice(tmp_path):
    # Type 0 is the sysop at the console or a caller on the BBS's pty; the
    # door does not guess which, and draws nothing on that terminal.
    import pexpect
    from lumodoor import DOOR
    tree = LineTree(tmp_path, door32=door32_lines(comm_type="0"))
    child = pexpect.spawn(str(DOOR), ["--dropfile", str(tree.drop_path)],
                          cwd=str(tree.root / "start"), dimensions=(25, 80), echo=False)
    out = child.read().decode("latin-1")   # to its end
    child.close()
    assert child.exitstatus == 1, out
    assert (f"lumodisk: {tree.drop_path} line 1: 0: a local call; add --line stdio for a "
            "caller on stdin/stdout, or --line local for the sysop at this terminal") in out
    assert "\x1b[" not in out                     # no screen drawn
    assert not (tree.root / "work/ACTIVITY.LOG").exists()


@pytest.mark.parametrize("lines,message", [
    (door32_lines(comm_type="2", handle="-1"), r"line 2: -1: no descriptor"),
    (door32_lines(comm_type="1", handle="77"), r"line 2: 77: not an open descriptor"),
    (door32_lines(comm_type="5"), r"line 1: 5: unknown comm type"),
    (door32_lines()[:7], r"line 8: missing: the file ends after 7 lines"),
    (["1", "x"] + door32_lines()[2:], r"line 2: x: not a number"),
])
def test_door32_faults_are_start_up_errors(tmp_path, lines, message):
    import subprocess
    from lumodoor import DOOR
    tree = LineTree(tmp_path, door32=lines)
    before = tree.drop_path.read_bytes()
    proc = subprocess.run([str(DOOR), "--dropfile", str(tree.drop_path)],
                          cwd=tree.root / "start", capture_output=True, timeout=15,
                          stdin=subprocess.DEVNULL)
    assert proc.returncode == 1
    err = proc.stderr.decode("latin-1")
    assert str(tree.drop_path) in err and re.search(message, err), err
    assert not (tree.root / "work/ACTIVITY.LOG").exists()
    assert tree.drop_path.read_bytes() == before


@pytest.mark.parametrize("kind", ["pty", "door32"])
def test_the_diagnostic_log_names_the_drop_file_the_door_was_given(line_door, tmp_path, kind):
    log = tmp_path / "diag.log"
    door = line_door(kind, host_extra=[f"LOG = {log}"])
    door.expect_caller(PROMPT, timeout=15)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    start = [line for line in log.read_text().splitlines() if ": start: " in line]
    assert len(start) == 1, log.read_text()
    assert f": start: {door.tree.drop_path}, " in start[0], start[0]
    # The line in use, as --line would name it.
    line = "stdio" if kind == "pty" else r"fd:\d+ \(telnet\)"
    assert re.search(r" bps, " + line + "(,|$)", start[0]), start[0]


@pytest.mark.parametrize("kind", ["socket", "tcp", "door32"])
def test_sighup_from_the_bbs_before_it_closes_the_socket_is_a_hang_up(line_door, kind):
    # A BBS killing the door of a caller who has gone: SIGHUP, then the
    # socket closes.  The caller hung up: Lost Carrier, status 0.
    import signal
    door = line_door(kind)
    door.expect_caller(PROMPT, timeout=15)
    door.proc.send_signal(signal.SIGHUP)
    time.sleep(0.2)
    door.hang_up()
    assert door.wait_exit(timeout=5) == 0, door.stderr()
    assert "stopped" not in door.stderr()
    assert door.tree.log().split("\r\n")[-2] == login_line(door)


def test_a_start_up_failure_on_the_callers_pty_says_nothing_of_the_server(line_door, tmp_path):
    # The BBS runs the door on the caller's pty, stderr included: the cause,
    # with the server's paths, goes to the diagnostic log, not to the caller.
    import shutil
    log = tmp_path / "diag.log"
    # The folder goes before the door starts: removed after, it raced the
    # door's own look at it.
    door = line_door("pty", host_extra=[f"LOG = {log}"],
                     prepare=lambda tree: shutil.rmtree(tmp_path / "work"))
    door.expect_caller("Error in Module DOORKIT. Error # =  3", timeout=15)
    assert door.wait_exit() == 1
    seen = door.caller_bytes().decode("latin-1")
    assert str(tmp_path) not in seen and "lumodisk:" not in seen, seen
    assert f"no such folder {tmp_path}/work" in log.read_text()


@pytest.mark.parametrize("bbs,telnet", [
    ("Synchronet BBS for Linux  Version 3.22a", False),   # its socket is a pass-through
    ("Some BBS", True),
])
def test_a_door32_telnet_handle_speaks_telnet_only_where_the_bbs_leaves_it(line_door, bbs,
                                                                           telnet):
    lines = door32_lines(comm_type="2")
    lines[3] = bbs
    door = line_door("door32", door_args=dict(telnet=telnet), door32=lines)
    door.expect_caller(PROMPT, timeout=15)
    if not telnet:
        # No option offer, nothing doubled: not one byte 255 reached the caller.
        assert b"\xff" not in door.caller_bytes()
    else:
        assert door.telnet.seen   # the door's offers came
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0


@pytest.mark.parametrize("user,login", [
    # The local test call's USERINFO.DAT (JOHN SMITH, LOCAL), left in the
    # folder: the next caller of the drop file is not logged as him.
    ("Test Caller", r"Test Caller  \[ANYTOWN, USA\] - logged into Lumodisk on: \S+ at 57600bps"),
    # One written for this very caller is still read.
    ("John Smith", r"JOHN SMITH  \[ANYTOWN\] - logged into Lumodisk: LOCALLY "),
])
def test_a_userinfo_dat_counts_only_when_it_names_the_drop_files_caller(line_door, user, login):
    from lumodoor import door_sys_lines
    drop = door_sys_lines(port="COM1:", baud="57600", speed="57600", user=user)
    door = line_door("pty", userinfo=True, drop=drop)
    door.expect_caller(PROMPT, timeout=15)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    assert re.fullmatch(r"\d\d:\d\d:\d\d " + login, login_line(door)), login_line(door)
