"""Faults from outside: the caller hangs up anywhere, the work disk fills up,
the line carries noise, the system stops the door with a signal."""

import os
import signal
import termios
import time

import pytest

from faults import (PROMPT, Tmpfs, answer, flood, gated_caller, noise, settle, wait_end,
                    whole_lines, whole_names, write_listing, write_restore_list)
from lumodoor import Door, Tree, faster_clock, pick_area, wait_until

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


def at_main_prompt(door):
    pass


def at_area_prompt(door):
    answer(door, "a\r", "What file area ? : ")


def inside_paged_display(door):
    pick_area(door)
    answer(door, "f\r", MORE)
    door.send("y")   # gone while the next page goes out


def inside_flowing_display(door):
    """Page length 0: the listing flows without a stop.  The caller stops
    reading, so the door is held in the middle of a send."""
    pick_area(door)
    mark = door.caller.mark()
    door.send("f\r")
    door.expect_caller("BIG00100.ZIP", mark)
    door.reading.clear()
    # The line fills and the door's write waits: its screen stops, for longer
    # than the held send's one-second look at the sysop's keys.
    settle(door.sysop, quiet=1.5, timeout=20)
    assert b"BIG39999.ZIP" not in door.caller_bytes(mark)


def at_more_prompt(door):
    pick_area(door)
    answer(door, "f\r", MORE)


def at_pause(door):
    answer(door, "z\r", PAUSE)   # not a command: "Please Enter A Valid Response!"


def inside_restore_list(door):
    answer(door, "c\r", "File Name :")
    answer(door, "tetris.zip\r", "File Name :")


def at_restore_confirmation(door):
    pick_area(door)
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")


def during_restore_batch(door):
    pick_area(door)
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
    wait_until(lambda: marker in tree.calls(), timeout, what=f"{marker} to start")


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
    pick_area(door)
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


def test_f8_while_the_caller_reads_nothing(start_door):
    """The door is held in a send to a caller who stopped reading: the
    sysop's F8 still sends the caller back to the BBS."""
    door = start_door(prepare=listing_of_megabytes, env_extra=faster_clock(), page_length="0")
    door.expect_caller(PROMPT, timeout=15)
    inside_flowing_display(door)
    # A key that comes while the listing still flows goes to the listing,
    # which stops only for Ctrl-K or Ctrl-X: on a loaded machine the door can
    # be a moment late to the held send, so F8 is pressed again until the
    # terminal closes.  Only the held send can take it, since the caller
    # never reads again.
    deadline = time.monotonic() + 20
    while not door.sysop.closed and time.monotonic() < deadline:
        door.key("\x1b[19~")   # F8 as xterm sends it
        with door.sysop.lock:
            door.sysop.lock.wait_for(lambda: door.sysop.closed, timeout=3)
    ending = wait_end(door, timeout=10)
    assert b"Returning You To The BBS" in ending.output
    assert ending.status == 0
    assert ending.terminal_given_back(), ending.output[-300:]
    whole_lines(door.tree.work("ACTIVITY.LOG"))


def test_the_time_limit_ends_a_call_whose_caller_reads_nothing(start_door):
    """One minute on the clock, and the caller stops reading in a flowing
    listing: the time limit still ends the call."""
    door = start_door(prepare=listing_of_megabytes, env_extra=faster_clock(), page_length="0",
                      minutes="1")
    door.expect_caller(PROMPT, timeout=15)
    inside_flowing_display(door)
    ending = wait_end(door, timeout=90)
    assert b"Your Time Has Expired!" in ending.output
    assert ending.status == 0
    assert ending.terminal_given_back(), ending.output[-300:]
    whole_lines(door.tree.work("ACTIVITY.LOG"))


def test_stop_and_continue_give_raw_mode_and_the_screen_back(start_door):
    """SIGSTOP, then SIGCONT (the sysop's fg): the shell put the terminal into
    its own mode meanwhile; the door takes raw mode again and redraws."""
    door = start_door()
    door.expect_caller(PROMPT, timeout=15)
    door.wait_sysop_text("JOHN SMITH")
    fd = door.child.child_fd
    os.kill(door.pid, signal.SIGSTOP)
    # What the shell does when a job stops: its own line modes.
    modes = termios.tcgetattr(fd)
    modes[0] |= termios.ICRNL
    modes[3] |= termios.ICANON | termios.ECHO | termios.ISIG
    termios.tcsetattr(fd, termios.TCSANOW, modes)
    mark = door.sysop.mark()
    os.kill(door.pid, signal.SIGCONT)
    door.expect_sysop("JOHN SMITH", mark)   # every cell drawn again, the status row too
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        modes = termios.tcgetattr(fd)
        if modes[3] & (termios.ICANON | termios.ECHO) == 0:
            break
        time.sleep(0.05)
    assert modes[3] & (termios.ICANON | termios.ECHO | termios.ISIG) == 0
    assert modes[0] & termios.ICRNL == 0
    # Enter arrives as CR again: the sysop's own answer works.
    caller_mark = door.caller.mark()
    door.key("a\r")
    door.expect_caller("What file area ? : ", caller_mark)


# --- the work disk fills up ----------------------------------------------------------

DISK_FULL = "Error in Module DOORKIT. Error # =  101"


def work_on_tmpfs(list_names=None):
    """prepare: WorkDir becomes a 64 KiB tmpfs holding the menus (and a restore list)."""
    def prepare(tree):
        work = tree.root / "work"
        tree.tmpfs = Tmpfs(work)
        tree.write_crlf(work / "MAIN", ["*** MAIN MENU ***", "[A]rea  [F]iles  [C]reate list"])
        tree.write_crlf(work / "AREAMEN", ["*** AREAS ***", "[A] Games  [B] Utils"])
        if list_names:
            write_restore_list(tree, list_names)
    return prepare


def full_during_create(door):
    """The log's last block has 8 bytes left: the C entry is cut short and cut back."""
    door.tree.tmpfs.fill(leave=(door.tree.root / "work/ACTIVITY.LOG", 8))
    door.send("c\r")


def full_during_restore(door):
    door.tree.tmpfs.fill()
    pick_area(door)
    door.send("r\r")


def full_during_download(door):
    door.tree.tmpfs.fill()
    door.send("d\r")


DISK_FULLS = {
    "C": (None, full_during_create),
    "R": (["TETRIS.ZIP", "DOOM.ZIP"], full_during_restore),
    "D": (["TETRIS.ZIP", "DOOM.ZIP"], full_during_download),
}


@pytest.mark.parametrize("command", DISK_FULLS, ids=list(DISK_FULLS))
def test_full_work_disk(start_door, command):
    names, fill_and_ask = DISK_FULLS[command]
    door = start_door(prepare=work_on_tmpfs(names), env_extra=faster_clock())
    tree = door.tree
    try:
        door.expect_caller(PROMPT, timeout=15)
        before = work_files(tree)
        fill_and_ask(door)
        door.expect_caller(DISK_FULL)
        ending = wait_end(door, timeout=10)   # the error exit waits 5 seconds of the door's
        assert DISK_FULL in door.sysop_text()
        assert ending.status == 1
        assert ending.terminal_given_back(), ending.output[-300:]
        after = work_files(tree)
        log = after["ACTIVITY.LOG"]
        whole_lines(log)
        assert log.startswith(before["ACTIVITY.LOG"]), "a line already written was lost"
        if names:
            assert whole_names(after["FILES.DAT"]) == [n.encode() for n in names]
        for name in ("RESTORE.BAT", "RESTORE.RPF", "TEMP.DAT", "DOWNLOAD.BAT"):
            path = tree.root / "work" / name
            if path.exists():
                whole_lines(path.read_bytes())
        assert tree.calls() == "", "no batch file ran"
        if command == "C":
            # Eight bytes of the entry went in and were taken out again.
            assert b"RESTORE LIST CREATION" not in log
            assert len(log) % 4096 == 4096 - 8
    finally:
        door.close()
        tree.tmpfs.unmount()


# --- line noise ----------------------------------------------------------------------

BURSTS = 3


def burst_of_noise(door, seed):
    """Three bursts of 10,000 random bytes, each written as fast as the line
    takes it; returns the mark before them."""
    mark = door.caller.mark()
    for n in range(BURSTS):
        flood(door.tree.line_master, noise(seed * 10 + n))
    settle(door.caller)
    assert door.alive(), "the noise ended the door"
    return mark


def back_at_the_main_prompt(door, mark, tries=20):
    """The noise answers a MORE prompt or a pause by itself (any of its bytes
    may); whatever it left the door at, N and a space bring it back to the
    main prompt."""
    for _ in range(tries):
        text = door.caller_bytes(mark).decode("latin-1")
        last = max((text.rfind(p), p) for p in (PROMPT, MORE, PAUSE))
        if last[0] >= 0 and last[1] == PROMPT:
            return
        door.send("n" if last[1] == MORE else " ")
        settle(door.caller, quiet=0.3)
    raise AssertionError("never back at the main prompt: " + door.caller_bytes(mark)[-300:].decode("latin-1"))


def noise_at_main(door, seed):
    burst_of_noise(door, seed)
    answer(door, "\b" + "a\r", "What file area ? : ")   # the noise's one letter erased
    answer(door, "b\r", PROMPT)


def noise_at_area(door, seed):
    answer(door, "a\r", "What file area ? : ")
    burst_of_noise(door, seed)
    answer(door, "\b" + "b\r", PROMPT)
    assert "Caller changed to file area [B]" in door.tree.log()


def noise_at_file_name(door, seed):
    answer(door, "c\r", "File Name :")
    burst_of_noise(door, seed)
    answer(door, "\b" * 12 + "tetris.zip\r", "File Name :")
    answer(door, "\r", "(y/n)")
    answer(door, "n\r", PROMPT)
    assert door.tree.work("FILES.DAT") == b"TETRIS.ZIP\r\n"


def noise_at_restore_confirmation(door, seed):
    pick_area(door)
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    burst_of_noise(door, seed)
    answer(door, "\b" * 3 + "n\r", "I changed my mind")
    answer(door, " ", PROMPT)
    assert door.tree.calls() == ""


def noise_at_download_confirmation(door, seed):
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    burst_of_noise(door, seed)
    answer(door, "\b" * 3 + "n\r", "I changed my mind")
    answer(door, " ", PROMPT)
    assert "DOWNLOAD process [Aborted] by caller" in door.tree.log()
    assert door.tree.calls() == ""


def noise_at_more(door, seed):
    pick_area(door)
    answer(door, "f\r", MORE)
    mark = burst_of_noise(door, seed)
    back_at_the_main_prompt(door, mark)
    answer(door, "\b" + "a\r", "What file area ? : ")
    answer(door, "a\r", PROMPT)


def noise_at_pause(door, seed):
    answer(door, "z\r", PAUSE)
    mark = burst_of_noise(door, seed)
    back_at_the_main_prompt(door, mark)
    answer(door, "\b" + "a\r", "What file area ? : ")
    answer(door, "a\r", PROMPT)


# id: (tree options, prepare, the prompt, the noise and the next command)
NOISES = {
    "main prompt": ({}, None, noise_at_main),
    "area prompt": ({}, None, noise_at_area),
    "file name": ({}, None, noise_at_file_name),
    "restore confirmation": ({}, list_of_two, noise_at_restore_confirmation),
    "download confirmation": ({}, list_of_two, noise_at_download_confirmation),
    "MORE prompt": ({"page_length": "10"}, long_listing, noise_at_more),
    "press-any-key pause": ({}, None, noise_at_pause),
}


@pytest.mark.parametrize("seed,prompt", enumerate(NOISES, start=1), ids=list(NOISES))
def test_line_noise(start_door, seed, prompt):
    options, prepare, run = NOISES[prompt]
    door = start_door(prepare=prepare, **options)
    door.expect_caller(PROMPT, timeout=15)
    run(door, seed)
    # Still the whole door: a normal sign-off.
    answer(door, "!\r", "Returning to Test BBS.")
    ending = wait_end(door)
    assert ending.status == 0
    whole_lines(door.tree.work("ACTIVITY.LOG"))


def test_the_sysops_terminal_hanging_up_stops_the_door(start_door):
    """The terminal going away sends the door SIGHUP: it ends, drawing on
    nothing, and the log keeps whole lines."""
    door = start_door()
    door.expect_caller(PROMPT, timeout=15)
    mark = door.caller.mark()
    os.close(door.child.child_fd)
    deadline = time.monotonic() + 5
    with door.sysop.lock:   # its reader first: see wait_end
        while not door.sysop.closed and time.monotonic() < deadline:
            door.sysop.lock.wait(0.1)
    while door.alive() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not door.alive()
    assert door.child.exitstatus == 1
    assert STOPPED.encode() not in door.caller_bytes(mark)
    whole_lines(door.tree.work("ACTIVITY.LOG"))
