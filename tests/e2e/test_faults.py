"""Faults from outside: the caller hangs up anywhere, the work disk fills up,
the line carries noise, the system stops the door with a signal."""

import os
import signal
import time

import pytest

from faults import (PROMPT, Tmpfs, answer, flood, gated_caller, noise, settle, wait_end,
                    whole_lines, whole_names, write_listing, write_restore_list)
from lumodoor import Door, Tree

MORE = "MORE - [Y]es, [N]o, [C]ontinous"
PAUSE = "Press [Any Key] To Continue "
CTRL_F10 = "\x1b[21;5~"   # as xterm sends it
LONG_LISTING = [f"FILE{n:04d}.ZIP  Listing line {n:4d} of a long files.bbs" for n in range(1, 121)]


@pytest.fixture
def start_door(tmp_path):
    """start_door(prepare=fn(tree), env_extra=..., **tree_options) -> a started Door
    whose caller reads the line only while door.reading is set."""
    doors = []

    def start(prepare=None, env_extra=None, **options):
        tree = Tree(tmp_path, **options)
        if prepare is not None:
            prepare(tree)
        door = Door(tree, env_extra, caller_reader=False)
        door.reading = gated_caller(door)
        doors.append(door)
        return door

    yield start
    for door in doors:
        door.close()


def work_files(tree):
    return {name: tree.work(name) for name in ("ACTIVITY.LOG", "FILES.DAT")
            if (tree.root / "work" / name).exists()}


# --- the caller hangs up -------------------------------------------------------

def long_listing(tree):
    write_listing(tree, LONG_LISTING)


def listing_of_megabytes(tree):
    write_listing(tree, [f"BIG{n:05d}.ZIP  " + "x" * 60 for n in range(40000)])


def list_of_two(tree):
    write_restore_list(tree, ["TETRIS.ZIP", "DOOM.ZIP"])


def slow_tape(tree):
    list_of_two(tree)
    tree.stub("eztape", "sleep 3\n")


def slow_zmodem(tree):
    write_restore_list(tree, ["TETRIS.ZIP"])
    tree.stub("dsz", "sleep 3\n")


def pick_games(door):
    answer(door, "a\r", "What file area ? : ")
    answer(door, "a\r", PROMPT)


def at_main_prompt(door):
    pass


def at_area_prompt(door):
    answer(door, "a\r", "What file area ? : ")


def inside_paged_display(door):
    pick_games(door)
    answer(door, "f\r", MORE)
    door.send("y")   # gone while the next page goes out


def inside_flowing_display(door):
    """Page length 0: the listing flows without a stop.  The caller stops
    reading, so the door is held in the middle of a send."""
    pick_games(door)
    mark = door.caller.mark()
    door.send("f\r")
    door.expect_caller("BIG00100.ZIP", mark)
    door.reading.clear()
    time.sleep(0.5)   # the line fills and the door's write waits
    assert b"BIG39999.ZIP" not in door.caller_bytes(mark)


def at_more_prompt(door):
    pick_games(door)
    answer(door, "f\r", MORE)


def at_pause(door):
    answer(door, "z\r", PAUSE)   # not a command: "Please Enter A Valid Response!"


def inside_restore_list(door):
    answer(door, "c\r", "File Name :")
    answer(door, "tetris.zip\r", "File Name :")


def at_restore_confirmation(door):
    pick_games(door)
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")


def during_restore_batch(door):
    pick_games(door)
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", "please wait!....")
    wait_for_call(door.tree, "== eztape")


def at_download_confirmation(door):
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")


def during_download_batch(door):
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    answer(door, "y\r", "Starting the download process!....")
    wait_for_call(door.tree, "== dsz")


def during_page(door):
    answer(door, "y\r", "Paging Sysop .")
    door.expect_caller(".\x07.\x07")


def during_chat(door):
    answer(door, "y\r", "Paging Sysop .")
    mark = door.caller.mark()
    door.key(CTRL_F10)
    door.expect_caller("Hi, This is THE SYSOP", mark)
    answer(door, "hello", "hello")


def in_help_pages(door):
    answer(door, "?\r", PAUSE)
    answer(door, " ", "ile Listing")


def wait_for_call(tree, marker, timeout=10.0):
    deadline = time.monotonic() + timeout
    while marker not in tree.calls():
        assert time.monotonic() < deadline, f"{marker} never started"
        time.sleep(0.05)


# id: (tree options, prepare, drive to the point, seconds the door may take to notice)
HANG_UPS = {
    "main prompt": ({}, None, at_main_prompt, 5),
    "area prompt": ({}, None, at_area_prompt, 5),
    "inside a paged display": ({"page_length": "10"}, long_listing, inside_paged_display, 5),
    "inside a flowing display": ({"page_length": "0"}, listing_of_megabytes,
                                 inside_flowing_display, 5),
    "MORE prompt": ({"page_length": "10"}, long_listing, at_more_prompt, 5),
    "press-any-key pause": ({}, None, at_pause, 5),
    "restore list after one name": ({}, None, inside_restore_list, 5),
    "restore confirmation": ({}, list_of_two, at_restore_confirmation, 5),
    "during restore.bat": ({}, slow_tape, during_restore_batch, 10),
    "download confirmation": ({}, list_of_two, at_download_confirmation, 5),
    "during download.bat": ({}, slow_zmodem, during_download_batch, 10),
    "during the page": ({}, None, during_page, 5),
    "during a chat": ({}, None, during_chat, 5),
    "help pages": ({}, None, in_help_pages, 5),
}


@pytest.mark.parametrize("point", HANG_UPS, ids=list(HANG_UPS))
def test_hang_up(start_door, point):
    options, prepare, drive, notice_s = HANG_UPS[point]
    door = start_door(prepare=prepare, **options)
    door.expect_caller(PROMPT, timeout=15)
    drive(door)
    before = work_files(door.tree)
    door.hang_up()

    ending = wait_end(door, timeout=notice_s)
    assert "Lost Carrier!" in door.sysop_text()
    assert ending.status == 0
    assert ending.terminal_given_back(), ending.output[-300:]

    after = work_files(door.tree)
    log = whole_lines(after["ACTIVITY.LOG"])
    assert after["ACTIVITY.LOG"].startswith(before["ACTIVITY.LOG"])
    assert not any(b"Signed off" in line for line in log)
    if "FILES.DAT" in after:
        whole_names(after["FILES.DAT"])
    if drive is inside_restore_list:
        assert after["FILES.DAT"] == b"TETRIS.ZIP\r\n"
    if prepare in (list_of_two, slow_tape):
        assert after["FILES.DAT"] == b"TETRIS.ZIP\r\nDOOM.ZIP\r\n"
    if prepare is slow_zmodem:
        assert after["FILES.DAT"] == b"TETRIS.ZIP\r\n"


# --- the system stops the door ---------------------------------------------------

STOPPED = "Door stopped by the system."


def tape_that_waits_for_a_signal(tree):
    list_of_two(tree)
    # The whole process group gets the signal: the sleep ends with the shell.
    tree.stub("eztape", f"trap 'echo \"eztape got TERM\" >> {tree.args_log}; exit 143' TERM\n"
                        "echo reading the tape\nsleep 30 &\nwait\n")


def check_stopped(door, mark, ending):
    assert STOPPED in door.sysop_text()
    assert ending.status == 1
    assert ending.terminal_given_back(), ending.output[-300:]
    assert STOPPED.encode() not in door.caller_bytes(mark), "a local message only"
    whole_lines(door.tree.work("ACTIVITY.LOG"))


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGHUP], ids=["SIGTERM", "SIGHUP"])
def test_signal_at_the_main_prompt_stops_the_door(start_door, sig):
    door = start_door()
    door.expect_caller(PROMPT, timeout=15)
    mark = door.caller.mark()
    os.kill(door.pid, sig)
    ending = wait_end(door, timeout=5)
    check_stopped(door, mark, ending)
    assert "Lost Carrier!" not in door.sysop_text()


def test_sigterm_during_a_batch_file_stops_its_program_then_the_door(start_door):
    door = start_door(prepare=tape_that_waits_for_a_signal)
    door.expect_caller(PROMPT, timeout=15)
    pick_games(door)
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", "please wait!....")
    wait_for_call(door.tree, "== eztape")
    door.wait_sysop_text("reading the tape")
    mark = door.caller.mark()
    os.kill(door.pid, signal.SIGTERM)
    ending = wait_end(door, timeout=8)   # not the tape program's 30 seconds
    assert "eztape got TERM" in door.tree.calls()
    check_stopped(door, mark, ending)


def test_sigterm_while_the_caller_reads_nothing(start_door):
    """The door is held in a send to a caller who stopped reading: the signal
    still ends it."""
    door = start_door(prepare=listing_of_megabytes, page_length="0")
    door.expect_caller(PROMPT, timeout=15)
    inside_flowing_display(door)
    mark = door.caller.mark()
    os.kill(door.pid, signal.SIGTERM)
    ending = wait_end(door, timeout=8)
    check_stopped(door, mark, ending)
