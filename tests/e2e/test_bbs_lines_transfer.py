"""The whole call on every kind of line a Linux BBS hands the door: the real
eztape restores off a tar archive standing for the tape, the real dsz sends
with sz through the line the door was given, and rz on the caller's side
receives, through telnet on a DOOR32.SYS socket."""

import os

import pytest

from bbs_lines import LineDoor, LineTree, door32_lines
from lumodoor import (PROMPT, ZmodemCaller, answer, assert_log, make_restore_list, pick_area,
                      typical_call_log, view_listing)
from test_real_transfer import (ESCAPED_RZ_END_LIMIT, RZ_END_LIMIT, TAPE_FILES, check_sessions,
                                lay_out_tape)

KINDS = ["pty", "pipes", "socket", "tcp", "door32"]


@pytest.fixture
def transfer_door(tmp_path):
    """transfer_door(kind, door_args=None, lay_out=None, **tree_args) -> the
    door on a tree with the tape, at the menu, and its Zmodem caller.
    lay_out(tree), when given, changes the tree first and returns door_args."""
    made = []

    def make(kind, door_args=None, lay_out=None, **tree_args):
        if kind == "door32":
            tree_args.setdefault("door32", door32_lines(comm_type="2"))
        tree = LineTree(tmp_path, dos_drive="D", tape=tmp_path / "TAPE.TAR", **tree_args)
        lay_out_tape(tree)
        if lay_out is not None:
            door_args = lay_out(tree)
        door = LineDoor(tree, kind, **(door_args or {}))
        caller = ZmodemCaller(door, tmp_path / "download")
        made.append((door, caller))
        door.expect_caller(PROMPT, timeout=15)
        return door, caller

    yield make
    for door, caller in made:
        caller.close()
        door.close()


def typical_call(door, caller, got, rz_end_limit=RZ_END_LIMIT):
    """A, F, C, R, D and !: the files restored and downloaded, the door gone."""
    pick_area(door)
    view_listing(door, "TETRIS.ZIP   Falling blocks", pause="Any Key")
    make_restore_list(door, "tetris.zip", "doom.zip")
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=30)
    caller.receive_into(got)
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Starting the download process!....", mark)
    door.expect_caller(PROMPT, mark, timeout=60)
    assert caller.wait_all(timeout=40), "an rz was still waiting after the menu came back"
    check_sessions(caller.sessions, got, ["TETRIS.ZIP", "DOOM.ZIP"], rz_end_limit)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0, door.stderr()


def assert_typical_log(door, login):
    assert_log(door.tree, typical_call_log(login, viewed="\\AREAS\\GAMES"))


DOOR_SYS_LOGIN = (r"\d\d:\d\d:\d\d JOHN SMITH  \[ANYTOWN, USA\] - logged into Lumodisk on: "
                  r"\d\d-\d\d-\d{4} at 57600bps")
DOOR32_LOGIN = (r"\d\d:\d\d:\d\d Jane Caller - logged into Lumodisk on: "
                r"\d\d-\d\d-\d{4} at 115200bps")


@pytest.mark.parametrize("kind", KINDS)
def test_the_typical_call_restores_and_downloads_on_each_line(transfer_door, tmp_path, kind):
    door, caller = transfer_door(kind)
    typical_call(door, caller, tmp_path / "download")
    assert_typical_log(door, DOOR32_LOGIN if kind == "door32" else DOOR_SYS_LOGIN)
    restored = tmp_path / "restore"
    for name in ("DOOM.ZIP", "TETRIS.ZIP"):
        assert (restored / name).read_bytes() == TAPE_FILES["BBS/AREAS/GAMES/" + name]
    if kind == "door32":
        # The transfer asked for BINARY both ways and gave it up after.
        client = door.telnet
        assert (251, 0) in client.seen and (253, 0) in client.seen   # WILL, DO BINARY
        assert not client.binary_in and not client.binary_out


def test_a_host_that_turns_lf_into_cr_lf_with_zmodem_escape(transfer_door, tmp_path):
    # The BBS between door and caller writes every LF the door sends as
    # CR LF; sz escaping every control byte gets the files through whole.
    door, caller = transfer_door("pty", door_args=dict(rewrite_lf=True),
                                 host_extra=["ZMODEM_ESCAPE = yes"])
    typical_call(door, caller, tmp_path / "download", ESCAPED_RZ_END_LIMIT)
    assert_typical_log(door, DOOR_SYS_LOGIN)
    # The rewriting was there: the door's own CR LF reached the caller doubled.
    assert b"\r\r\n" in door.caller_bytes()

def test_eztape_and_dsz_beside_the_door_when_the_bbs_leaves_no_path(transfer_door, tmp_path):
    # An environment of the BBS's own, PATH gone: the tree's bin (where the
    # tests' PATH would find them) is not searched, the door's folder is.
    door, caller = transfer_door("pipes", door_args=dict(env={"HOME": str(tmp_path)}))
    os.rename(tmp_path / "bin", tmp_path / "bin-unused")
    typical_call(door, caller, tmp_path / "download")
    assert_typical_log(door, DOOR_SYS_LOGIN)
