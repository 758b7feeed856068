"""What keeps callers apart: from files outside the areas, from the programs the
door runs, from a node held for ever and from each other's files."""

import os
import signal
import time

import pytest

from lumodoor import (PROMPT, answer, door_sys_lines, faster_clock, make_restore_list, pick_area,
                      wait_until)


def after_the_terminal_is_given_back(door):
    """What the door wrote once it had left the full-screen view: its stderr."""
    data = bytes(door.sysop.data)
    return data[data.rindex(b"\x1b[?1049l"):].decode("latin-1")


def set_config_line(tree, number, value):
    tree.config[number - 1] = value
    tree.write_crlf(tree.root / "start/LUMODISK.CNF", tree.config)


@pytest.mark.parametrize("folder", ["work", "tape"])
def test_a_restore_folder_where_programs_run_refuses_the_start(make_door, folder):
    door = make_door(prepare=lambda tree: set_config_line(tree, 6, str(tree.root / folder)))
    door.expect_sysop("RestoreDir", timeout=15)
    assert door.wait_exit() == 1
    assert f"RestoreDir {door.tree.root / folder} is the " in after_the_terminal_is_given_back(door)
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()
    assert b"RestoreDir" not in door.caller_bytes()


def test_a_restore_folder_on_the_path_refuses_the_start(make_door):
    door = make_door(env_extra=None,
                     prepare=lambda tree: set_config_line(tree, 6, str(tree.root / "bin")))
    door.expect_sysop("is a folder on the PATH", timeout=15)
    assert door.wait_exit() == 1
    assert "is a folder on the PATH" in after_the_terminal_is_given_back(door)
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()


def test_a_second_door_on_the_same_work_folder_ends_at_once(make_door):
    first = make_door()
    first.expect_caller(PROMPT, timeout=15)
    mark = first.caller.mark()
    first.send("c\r")
    first.expect_caller("File Name :", mark)
    first.send("tetris.zip\r\rn\r")
    first.expect_caller(PROMPT, mark)
    work = first.tree.root / "work"
    before = {p.name: p.read_bytes() for p in work.iterdir()}

    second = make_door(prepare=lambda tree: tree.write_crlf(
        tree.root / "bbs/DOOR.SYS",
        door_sys_lines(node="2", main_dir=str(tree.root / "bbs"))))
    second.expect_sysop("is in use by node 1", timeout=15)
    assert second.wait_exit() == 1
    assert f"lumodisk: WorkDir {work} is in use by node 1" in \
        after_the_terminal_is_given_back(second)
    assert b"in use" not in second.caller_bytes()
    after = {p.name: p.read_bytes() for p in work.iterdir()}
    assert after == before
    assert first.alive()


def restore_tetris(door):
    """Picks the games area, lists TETRIS.ZIP and restores it (the stub tape
    program puts it into RESTORE)."""
    for text, wanted in (("a\r", "What file area ? : "), ("a\r", PROMPT), ("c\r", "File Name :"),
                         ("tetris.zip\r", "File Name :"), ("\r", "(y/n)"), ("n\r", PROMPT),
                         ("r\r", "(Y/N) : "), ("y\r", PROMPT)):
        mark = door.caller.mark()
        door.send(text)
        door.expect_caller(wanted, mark, timeout=15)


@pytest.mark.parametrize("next_user,kept", [("JANE DOE", False), ("JOHN SMITH", True)])
def test_work_files_left_by_a_hang_up_are_for_the_same_caller_only(make_door, next_user, kept):
    first = make_door()
    first.expect_caller(PROMPT, timeout=15)
    restore_tetris(first)
    root = first.tree.root
    assert (root / "restore/TETRIS.ZIP").exists()
    first.hang_up()
    assert first.wait_exit() == 0

    second = make_door(prepare=lambda tree: tree.write_crlf(
        tree.root / "bbs/DOOR.SYS", door_sys_lines(user=next_user, main_dir=str(tree.root / "bbs"))))
    second.expect_caller(PROMPT, timeout=15)
    assert (root / "work/FILES.DAT").exists() == kept
    assert (root / "work/RESTORE.RPF").exists() == kept
    assert (root / "restore/TETRIS.ZIP").exists() == kept
    mark = second.caller.mark()
    second.send("d\r")
    if kept:
        second.expect_caller("Are you ready to Download ? (Y/N) : ", mark)
    else:
        second.expect_caller("You haven't RESTORED any files yet!", mark)


def stubborn(tree, name):
    """The tape or Zmodem program, as one that will not end: it ignores TERM,
    HUP and INT, and so does the child it leaves waiting.  It writes its own
    pid and the child's to <name>.pids."""
    pids = tree.root / f"{name}.pids"
    tree.stub(name, "trap '' TERM HUP INT\n"
                    f"echo $$ > '{pids}'\n"
                    "sleep 600 &\n"
                    f"echo $! >> '{pids}'\n"
                    f"echo {name} will not end\n"
                    "wait\n")


def running(pid):
    """True while the process lives (its zombie, waiting for a reaper, does not)."""
    try:
        stat = open(f"/proc/{pid}/stat").read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def program_pids(tree, name, timeout=10.0):
    pids = tree.root / f"{name}.pids"
    wait_until(lambda: pids.exists() and len(pids.read_text().split()) == 2, timeout,
               what=f"{name} to start")
    return [int(p) for p in pids.read_text().split()]


def gone_soon(pid, timeout=5.0):
    deadline = time.monotonic() + timeout
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return not running(pid)


def test_a_tape_program_that_ignores_sigterm_does_not_keep_the_door(make_door):
    def prepare(tree):
        tree.write_crlf(tree.root / "work/FILES.DAT", ["TETRIS.ZIP"])
        stubborn(tree, "eztape")

    door = make_door(prepare=prepare)
    door.expect_caller(PROMPT, timeout=15)
    for text, wanted in (("a\r", "What file area ? : "), ("a\r", PROMPT),
                         ("r\r", "(Y/N) : "), ("y\r", "please wait!....")):
        mark = door.caller.mark()
        door.send(text)
        door.expect_caller(wanted, mark, timeout=15)
    pids = program_pids(door.tree, "eztape")
    door.wait_sysop_text("eztape will not end")
    os.kill(door.pid, signal.SIGTERM)
    # The grace of 10 s, then SIGKILL to the program's whole group.
    assert door.wait_exit(timeout=25) == 1
    assert "Door stopped by the system." in door.sysop_text()
    for pid in pids:
        assert gone_soon(pid), f"{pid} outlived the door"


def test_a_hang_up_during_a_download_ends_the_transfer_program(make_door):
    def prepare(tree):
        tree.write_crlf(tree.root / "work/FILES.DAT", ["TETRIS.ZIP"])
        tree.restored("TETRIS.ZIP")
        stubborn(tree, "dsz")

    door = make_door(prepare=prepare)
    door.expect_caller(PROMPT, timeout=15)
    for text, wanted in (("d\r", "Are you ready to Download ? (Y/N) : "),
                         ("y\r", "Starting the download process!....")):
        mark = door.caller.mark()
        door.send(text)
        door.expect_caller(wanted, mark, timeout=15)
    pids = program_pids(door.tree, "dsz")
    door.wait_sysop_text("dsz will not end")
    door.hang_up()
    # The carrier is looked at once a second; then the grace of 10 s.
    assert door.wait_exit(timeout=25) == 0
    assert "Lost Carrier!" in door.sysop_text()
    for pid in pids:
        assert gone_soon(pid), f"{pid} outlived the call"


# command: (the work files planted as links, what the caller types, what ends it)
PLANTED = {
    "C": (["FILES.DAT"], [("c\r", "File Name :"), ("tetris.zip\r", "File Name :"),
                          ("\r", "(y/n)"), ("n\r", PROMPT)]),
    "R": (["RESTORE.BAT", "RESTORE.RPF"], [("a\r", "What file area ? : "), ("a\r", PROMPT),
                                           ("r\r", "(Y/N) : "), ("y\r", PROMPT)]),
    "D": (["TEMP.DAT", "DOWNLOAD.BAT"], [("d\r", "(Y/N) : "), ("y\r", PROMPT)]),
}


@pytest.mark.parametrize("command", PLANTED, ids=list(PLANTED))
def test_links_planted_as_work_files_are_not_followed(make_door, command):
    links, steps = PLANTED[command]

    def plant(tree):
        (tree.root / "precious.txt").write_bytes(b"KEEP ME\r\n")
        if command != "C":
            tree.write_crlf(tree.root / "work/FILES.DAT", ["TETRIS.ZIP"])
            tree.restored("TETRIS.ZIP")
        for name in links:
            (tree.root / "work" / name).symlink_to(tree.root / "precious.txt")

    door = make_door(prepare=plant)
    door.expect_caller(PROMPT, timeout=15)
    for text, wanted in steps:
        mark = door.caller.mark()
        door.send(text)
        door.expect_caller(wanted, mark, timeout=15)
    root = door.tree.root
    assert (root / "precious.txt").read_bytes() == b"KEEP ME\r\n"
    for name in links:
        path = root / "work" / name
        assert not path.is_symlink() and path.read_bytes().endswith(b"\r\n"), name


@pytest.mark.parametrize("ending", ["hang-up", "sign-off"])
def test_the_next_caller_meets_only_files_a_restore_wrote(make_door, ending):
    """Jane lists TETRIS.ZIP and two names of the sysop's own files in
    RestoreDir; the tape gives only TETRIS.ZIP.  She is told, downloads what
    came back and leaves.  John's start removes TETRIS.ZIP and nothing else,
    and his list of a name Jane typed sends nothing."""
    def janes_call(tree):
        for name in ("KEEP.TXT", "FILES.BBS"):
            (tree.root / "restore" / name).write_bytes(b"the sysop's\r\n")
        tree.stub("eztape", tree.restoring_tape(["TETRIS.ZIP"]))
        tree.write_crlf(tree.root / "bbs/DOOR.SYS",
                        door_sys_lines(user="JANE DOE", main_dir=str(tree.root / "bbs")))

    jane = make_door(faster_clock(), prepare=janes_call)
    jane.expect_caller(PROMPT, timeout=15)
    pick_area(jane)
    make_restore_list(jane, "tetris.zip", "keep.txt", "files.bbs")
    answer(jane, "r\r", "(Y/N) : ")
    mark = jane.caller.mark()
    jane.send("y\r")
    jane.expect_caller("Press [Any Key] To Continue", mark, timeout=20)
    told = jane.caller_bytes(mark)
    for name in (b"KEEP.TXT", b"FILES.BBS"):
        assert name + b" was not restored\r\n" in told
    assert b"1 of 3 files restored\r\n" in told
    answer(jane, "x", PROMPT)
    answer(jane, "d\r", "(Y/N) : ")
    answer(jane, "y\r", PROMPT, timeout=20)
    root = jane.tree.root
    restore = root / "restore"
    assert f"sz\n{restore}\\TETRIS.ZIP\n" in jane.tree.calls()
    assert "KEEP.TXT" not in jane.tree.calls().split("== dsz", 1)[1]
    assert "         * 1 of 3 files restored\r\n" in jane.tree.log()
    if ending == "hang-up":
        jane.hang_up()
    else:
        answer(jane, "!\r", "Returning to Test BBS.")
    assert jane.wait_exit() == 0
    assert (restore / "TETRIS.ZIP").exists()
    batch = (root / "work/DOWNLOAD.BAT").read_bytes()

    john = make_door(faster_clock())
    john.expect_caller(PROMPT, timeout=15)
    assert sorted(p.name for p in restore.iterdir()) == ["FILES.BBS", "KEEP.TXT"]
    for name in ("KEEP.TXT", "FILES.BBS"):
        assert (restore / name).read_bytes() == b"the sysop's\r\n"
    assert (root / "work/DOWNLOAD.BAT").read_bytes() == batch
    assert not (root / "work/FILES.DAT").exists()
    make_restore_list(john, "keep.txt")
    answer(john, "d\r", "You haven't RESTORED any files yet!")
    answer(john, "x", PROMPT)
    answer(john, "!\r", "Returning to Test BBS.")
    assert john.wait_exit() == 0
    assert (root / "work/CALLER.DAT").read_bytes() == b"JOHN SMITH\r\n1\r\n"
    assert sorted(p.name for p in (root / "work").iterdir()) == \
        ["ACTIVITY.LOG", "AREAMEN", "CALLER.DAT", "DOWNLOAD.BAT", "MAIN"]
