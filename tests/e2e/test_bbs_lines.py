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

    def make(kind, door_args=None, **tree_args):
        if kind == "door32" and "door32" not in tree_args:
            tree_args["door32"] = door32_lines(comm_type="2")
        tree = LineTree(tmp_path, **tree_args)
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
        rx = r"\d\d:\d\d:\d\d Jane Caller  \[\] - logged into Lumodisk on: \S+ at 115200bps"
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
    door = line_door(kind, door_args=dict(telnet=comm_type == "2"),
                     door32=door32_lines(comm_type=comm_type), eol=eol)
    door.expect_caller(PROMPT, timeout=15)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    if comm_type == "0":
        assert re.search(r"Jane Caller  \[\] - logged into Lumodisk: LOCALLY ", door.tree.log())
    else:
        assert "at 115200bps" in login_line(door)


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
