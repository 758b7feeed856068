"""A call with the real tape restore and the real Zmodem download: a tar
archive stands for the tape, the built eztape and dsz run from the batch
files the door writes, and rz on the caller's end of the line receives."""

import os
import random
import re

import pytest

from lumodoor import (BUILD, PROMPT, ZmodemCaller, answer, assert_log, make_restore_list, pick_area,
                      typical_call_log, write_tape)

RUNS = 20
RZ_END_LIMIT = 5.0   # seconds from the last byte of a session to rz's exit
# With sz escaping control bytes (-e), lrzsz itself races at the end: sz's
# ZSINIT is sent twice, rz answers each header twice, and rz's closing
# handshake can meet a stale header, drop the "OO" that came and wait one
# or two of its own 10 s timeouts before it ends, the file whole.  That is
# inside lrzsz; what the door answers for (every byte relayed, the "OO"
# reaching the caller, the files whole, rz's status) is checked as ever.
ESCAPED_RZ_END_LIMIT = 30.0


def sample(seed, size):
    """Contents that hold every byte value, Zmodem's escaped ones among them
    (ZDLE, XON, XOFF, CR after @), in runs and at random."""
    every = bytes(range(256)) * 4 + b"\x18\x18\x11\x13\x91\x93@\r" * 16
    rnd = random.Random(seed)
    return (every + bytes(rnd.getrandbits(8) for _ in range(size)))[:size]


# The tape holds the areas under BBS (TapeBaseDir), in upper case, as a DOS
# backup of the BBS drive would; the games area also has a same-named file in
# another area to show that the list's area is the one restored.
TAPE_FILES = {
    "BBS/AREAS/GAMES/TETRIS.ZIP": sample(1, 61_000),
    "BBS/AREAS/GAMES/DOOM.ZIP": sample(2, 23_456),
    "BBS/AREAS/UTILS/PKZ204G.EXE": sample(3, 5_000),
    "BBS/AREAS/UTILS/DOOM.ZIP": b"not the games area's DOOM.ZIP\r\n",
}


def lay_out_tape(tree):
    write_tape(tree.root / "TAPE.TAR", TAPE_FILES)


@pytest.fixture
def real_door(make_door, tmp_path):
    callers = []

    def start(also=None, **options):
        def prepare(tree):
            lay_out_tape(tree)
            if also is not None:
                also(tree)

        door = make_door(dos_drive="D", tape=tmp_path / "TAPE.TAR", real_tools=True,
                         prepare=prepare, **options)
        caller = ZmodemCaller(door, tmp_path / "download")
        callers.append(caller)
        door.expect_caller(PROMPT, timeout=15)
        return door, caller

    yield start
    for caller in callers:
        caller.close()


def pick_and_restore(door, names, missing=()):
    """R for the names; those of missing the tape does not give, which the
    caller is told of before a key brings the menu back."""
    pick_area(door)
    make_restore_list(door, *names)
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    if not missing:
        answer(door, "y\r", PROMPT, timeout=30)
        return
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Press [Any Key] To Continue", mark, timeout=30)
    told = door.caller_bytes(mark)
    for name in missing:
        assert f"{name} was not restored\r\n".encode() in told, told
    count = f"{len(names) - len(missing)} of {len(names)} files restored"
    assert f"{count}\r\n".encode() in told, told
    assert b"eztape" not in told
    assert f"         * {count}\r\n" in door.tree.log()
    answer(door, "x", PROMPT)


def download(door, caller, directory):
    """One D: returns the sessions it took, after the menu is back."""
    caller.receive_into(directory)
    before = len(caller.sessions)
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Starting the download process!....", mark)
    door.expect_caller(PROMPT, mark, timeout=60)
    assert caller.wait_all(timeout=40), "an rz was still waiting after the menu came back"
    return caller.sessions[before:]


def check_sessions(sessions, directory, names, rz_end_limit=RZ_END_LIMIT):
    assert len(sessions) == len(names), [s.status for s in sessions]
    for s in sessions:
        assert s.status == 0, f"rz ended with {s.status}"
        assert s.saw_end, "the sender's closing OO never reached the caller"
        assert s.ended - s.last_byte <= rz_end_limit, \
            f"rz ended {s.ended - s.last_byte:.1f} s after the last byte"
    assert sorted(os.listdir(directory)) == sorted(names)
    for name in names:
        assert (directory / name).read_bytes() == TAPE_FILES["BBS/AREAS/GAMES/" + name], name


def sign_off(door):
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0


def log_lines(door):
    lines = door.tree.log().split("\r\n")
    assert lines[-1] == ""
    return lines[:-1]


def test_restore_and_download_off_the_tape(real_door, tmp_path):
    door, caller = real_door()
    pick_and_restore(door, ["TETRIS.ZIP", "doom.zip"])
    restored = tmp_path / "restore"
    assert sorted(os.listdir(restored)) == ["DOOM.ZIP", "TETRIS.ZIP"]
    for name in ("DOOM.ZIP", "TETRIS.ZIP"):
        assert (restored / name).read_bytes() == TAPE_FILES["BBS/AREAS/GAMES/" + name]

    got = tmp_path / "download"
    check_sessions(download(door, caller, got), got, ["TETRIS.ZIP", "DOOM.ZIP"])
    # The menu is back on the same line and takes the caller's keys again.
    answer(door, "*\r", PROMPT)
    sign_off(door)

    assert_log(door.tree, typical_call_log(
        r"\d\d:\d\d:\d\d JOHN SMITH  \[ANYTOWN\] - logged into Lumodisk on: \d\d-\d\d-\d{4} at 2400bps"))


def test_twenty_downloads_end_without_a_wait(real_door, tmp_path):
    """On a pty, sz's closing flush used to swallow the final OO about every
    other run, leaving rz waiting half a minute: every one of twenty
    downloads must end at once with the files whole."""
    door, caller = real_door()
    pick_and_restore(door, ["TETRIS.ZIP", "doom.zip"])
    for run in range(RUNS):
        got = tmp_path / f"download-{run}"
        check_sessions(download(door, caller, got), got, ["TETRIS.ZIP", "DOOM.ZIP"])
    sign_off(door)

    lines = log_lines(door)
    transfers = [line for line in lines if "DOWNLOAD process" in line]
    assert len(transfers) == 2 * RUNS
    for start, end in zip(transfers[::2], transfers[1::2]):
        assert re.fullmatch(r"         \* Started DOWNLOAD process at : \d\d:\d\d:\d\d", start)
        assert re.fullmatch(r"         \* Ended DOWNLOAD process at :\d\d:\d\d:\d\d", end)
    assert re.fullmatch(r"\d\d:\d\d:\d\d Signed off NORMALLY.  ", lines[-2])


def keep_what_eztape_prints(tree):
    """The real eztape behind a wrapper that also keeps a copy of what it
    printed: the menu redraw can wipe its lines from the sysop's screen
    before the screen is next drawn, so the screen alone cannot show them."""
    wrapper = tree.root / "bin" / "eztape"
    wrapper.unlink()
    wrapper.write_text("#!/bin/sh\n"
                       f"'{BUILD / 'eztape'}' \"$@\" > '{tree.root / 'eztape.out'}' 2>&1\n"
                       "status=$?\n"
                       f"cat '{tree.root / 'eztape.out'}'\n"
                       "exit $status\n")
    wrapper.chmod(0o755)


def test_a_name_the_tape_lacks_is_named_and_the_rest_restore(real_door, tmp_path):
    door, caller = real_door(also=keep_what_eztape_prints)
    pick_and_restore(door, ["TETRIS.ZIP", "NOSUCH.ZIP", "doom.zip"], missing=["NOSUCH.ZIP"])
    printed = (door.tree.root / "eztape.out").read_text()
    assert "eztape: NOSUCH.ZIP is not on the tape" in printed, printed
    restored = tmp_path / "restore"
    assert sorted(os.listdir(restored)) == ["DOOM.ZIP", "TETRIS.ZIP"]
    for name in ("DOOM.ZIP", "TETRIS.ZIP"):
        assert (restored / name).read_bytes() == TAPE_FILES["BBS/AREAS/GAMES/" + name]
    # Nothing half-written is left beside them.
    assert not [n for n in os.listdir(restored) if n.startswith(".")]

    # The download sends what is there; the missing one costs no session.
    got = tmp_path / "download"
    check_sessions(download(door, caller, got), got, ["TETRIS.ZIP", "DOOM.ZIP"])
    sign_off(door)
    log = door.tree.log()
    assert "         * <NOSUCH.ZIP> was selected for restore\r\n" in log
    assert "         * Ended DOWNLOAD process at :" in log


def cut_tape_in_doom(tree):
    """The tape's tail unreadable: cut half way through DOOM.ZIP's data."""
    keep_what_eztape_prints(tree)
    tape = tree.root / "TAPE.TAR"
    data = tape.read_bytes()
    at = data.index(b"BBS/AREAS/GAMES/DOOM.ZIP")   # its header, after TETRIS.ZIP's data
    tape.write_bytes(data[:at + 512 + 10_000])


def test_a_cut_short_tape_restores_what_is_whole(real_door, tmp_path):
    door, _ = real_door(also=cut_tape_in_doom)
    pick_and_restore(door, ["TETRIS.ZIP", "DOOM.ZIP"], missing=["DOOM.ZIP"])
    printed = (door.tree.root / "eztape.out").read_text()
    assert "cannot be read past BBS/AREAS/GAMES/DOOM.ZIP" in printed, printed
    assert "eztape: DOOM.ZIP not restored" in printed, printed
    restored = tmp_path / "restore"
    assert sorted(os.listdir(restored)) == ["TETRIS.ZIP"]
    assert (restored / "TETRIS.ZIP").read_bytes() == TAPE_FILES["BBS/AREAS/GAMES/TETRIS.ZIP"]


def full_restore_disk(tree):
    from faults import Tmpfs
    keep_what_eztape_prints(tree)
    tree.tmpfs = Tmpfs(tree.root / "restore")
    tree.tmpfs.fill()


def test_a_full_restore_disk_is_said_to_be_full(real_door, tmp_path):
    door, _ = real_door(also=full_restore_disk)
    try:
        pick_and_restore(door, ["TETRIS.ZIP"], missing=["TETRIS.ZIP"])
        printed = (door.tree.root / "eztape.out").read_text()
        assert f"eztape: TETRIS.ZIP not restored: the disk of {tmp_path / 'restore'} is full" \
            in printed, printed
        assert sorted(os.listdir(tmp_path / "restore")) == ["FILLER.BIN"]
    finally:
        door.close()
        door.tree.tmpfs.unmount()
