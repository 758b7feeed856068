"""A typical call over a pty, with stand-in tape and Zmodem programs."""

import re

from lumodoor import (PROMPT, answer, assert_log, faster_clock, make_restore_list, pick_area,
                      typical_call_log, view_listing, wait_until)


def test_typical_call(make_door):
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)

    pick_area(door)

    view_listing(door, "TETRIS.ZIP   Falling blocks")

    make_restore_list(door, "tetris.zip", "doom.zip")

    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=20)

    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=20)

    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0

    tree = door.tree
    work = str(tree.root / "work")
    games = str(tree.root / "areas/games")
    restore = str(tree.root / "restore")
    assert tree.work("DOWNLOAD.BAT") == (
        f"DSZ port 1 speed 2400 sz {restore}\\TETRIS.ZIP\r\n"
        f"DSZ port 1 speed 2400 sz {restore}\\DOOM.ZIP\r\n").encode()
    for gone in ("FILES.DAT", "TEMP.DAT", "RESTORE.BAT", "RESTORE.RPF"):
        assert not (tree.root / "work" / gone).exists(), gone

    calls = tree.calls()
    assert f"== eztape in {tree.root / 'tape'}\nRESTORE\n/w\n1\n/f\n{work}\\RESTORE.RPF\n" in calls
    assert f"== dsz in {work}\nport\n1\nspeed\n2400\nsz\n{restore}\\TETRIS.ZIP\n" in calls
    assert f"sz\n{restore}\\DOOM.ZIP\n" in calls

    assert_log(tree, typical_call_log(
        r"\d\d:\d\d:\d\d JOHN SMITH  \[ANYTOWN\] - logged into Lumodisk on: \d\d-\d\d-\d{4} at 2400bps",
        viewed=games.upper()))

    screen = door.sysop_text()
    assert "Returning to Test BBS." in screen


def test_work_files_of_the_restore(make_door):
    """RESTORE.BAT and RESTORE.RPF as the tape program reads them, kept after N."""
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    pick_area(door, "b")
    make_restore_list(door, "pkz204g.exe")
    answer(door, "r\r", "(Y/N) : ")
    answer(door, "n\r", "Press [Any Key] To Continue ")
    answer(door, "x", PROMPT)
    tree = door.tree
    work = str(tree.root / "work")
    assert tree.work("FILES.DAT") == b"PKZ204G.EXE\r\n"
    assert tree.work("RESTORE.BAT") == (
        f"C:\r\nCD {tree.root / 'tape'}\r\nEZTAPE RESTORE /w 1 /f {work}\\RESTORE.RPF\r\n").encode()
    utils = str(tree.root / "areas/utils")
    assert tree.work("RESTORE.RPF") == (
        f"/t {tree.root / 'restore'} /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n"
        f"/b /b rhs /s \"1:\\BBS\\{utils}\\PKZ204G.EXE\"\r\n").encode()
    assert "eztape" not in tree.calls()


def test_typical_call_with_the_areas_on_their_own_drive(make_door):
    """C: at the tree, D: at its areas folder: the listing comes from D:, and
    every work file lands in C:\\work and is removed from there alone."""
    door = make_door(areas_drive="D")
    door.expect_caller(PROMPT, timeout=15)
    pick_area(door)
    view_listing(door, "TETRIS.ZIP   Falling blocks")
    make_restore_list(door, "tetris.zip")
    assert (door.tree.root / "work/FILES.DAT").exists()
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=20)
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=20)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    assert b"Error in Module" not in door.caller_bytes()

    tree = door.tree
    games = tree.root / "areas/games"
    assert sorted(p.name for p in games.iterdir()) == ["files.bbs"]
    for gone in ("FILES.DAT", "TEMP.DAT", "RESTORE.BAT", "RESTORE.RPF"):
        assert not (tree.root / "work" / gone).exists(), gone
    assert (tree.root / "work/DOWNLOAD.BAT").exists()
    calls = tree.calls()
    # RESTORE.BAT's "D:" then "CD C:\tape" leave eztape on D: where the
    # listing left it; the door is back in C:\work for the download all the same.
    assert f"== eztape in {games}\nRESTORE\n" in calls
    assert "/f\nC:\\work\\RESTORE.RPF\n" in calls
    assert f"== dsz in {tree.root / 'work'}\nport\n1\nspeed\n2400\nsz\nC:\\restore\\TETRIS.ZIP\n" in calls
    assert "Viewed available files for [\\GAMES]" in tree.log()


def test_a_failed_transfer_is_told_to_the_caller(make_door):
    """dsz cannot send: the caller reads how many files went, in the door's
    words, and presses a key before the menu; the log keeps the count."""
    door = make_door(prepare=lambda tree: tree.stub(
        "dsz", "echo 'dsz: sz is not installed'\nexit 2\n"))
    door.expect_caller(PROMPT, timeout=15)
    pick_area(door)
    make_restore_list(door, "tetris.zip", "doom.zip")
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=20)
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Press [Any Key] To Continue", mark, timeout=20)
    told = door.caller_bytes(mark)
    assert b"0 of 2 files sent\r\n" in told
    assert b"dsz" not in told and b"sz is not installed" not in told
    answer(door, "x", PROMPT)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0
    assert re.search(r"         \* Ended DOWNLOAD process at :\d\d:\d\d:\d\d\r\n"
                     r"         \* 0 of 2 files sent\r\n", door.tree.log())


def test_the_status_clock_keeps_the_doors_time(make_door):
    """On a clock thirty times as fast the status row's clock moves on two
    minutes within a few seconds, well before the four minutes without a
    key, and the time left goes down with it: two minutes on the clock are
    more than one of the door's time."""
    def minutes(hh_mm):
        hours, mins = hh_mm.split(":")
        return int(hours) * 60 + int(mins)

    door = make_door(faster_clock(30), ansi=True)
    door.expect_caller(PROMPT, timeout=15)

    def clock_shown():
        return minutes(door.sysop_screen().display[23][74:79])
    first = clock_shown()
    moved = wait_until(lambda: (clock_shown() - first) % 1440 >= 2,
                       what="the status clock two minutes on")
    assert moved
    mark = door.caller.mark()
    door.send("\r")   # no command: the door says so and waits for a key
    door.expect_caller("To Continue", mark)
    door.send(" ")
    end = door.expect_caller(PROMPT, mark)
    left = re.findall(rb"(-?\d+) mins - ", door.caller_bytes(mark)[:end - mark])
    assert left and int(left[-1]) <= 59, left
