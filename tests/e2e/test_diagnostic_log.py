"""HOST.CNF's LOG: the sysop's diagnostic log gets one whole line per call
event that ACTIVITY.LOG does not record, each with date, time and node, and
several doors append to one file."""

import os
import pwd
import re
import signal
import subprocess

import pytest

from lumodoor import DOOR, PROMPT, Tree, answer, faster_clock, make_restore_list, pick_area

STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node "
# The account the doors of these tests run as, as the start line names it.
ACCOUNT = f"{pwd.getpwuid(os.geteuid()).pw_name} (uid {os.geteuid()})"


def with_log(log, stub_tools=True):
    def prepare(tree):
        host = tree.root / "start/HOST.CNF"
        host.write_text(host.read_text() + f"LOG = {log}\n")
        if stub_tools:
            tree.stub("eztape", tree.restoring_tape(["TETRIS.ZIP"]) +
                                "echo 'Restoring TETRIS.ZIP'\n"
                                "echo 'eztape: DOOM.ZIP is not on the tape'\n"
                                "echo 'eztape: 1 of 2 files restored'\nexit 1\n")
            tree.stub("dsz", "exit 0\n")
    return prepare


def lines_of(log):
    text = log.read_text()
    assert text.endswith("\n")
    return text.splitlines()


def test_a_call_logs_its_start_the_programs_outcomes_and_no_activity_entries(make_door, tmp_path):
    log = tmp_path / "diag.log"
    door = make_door(prepare=with_log(log))
    root = door.tree.root
    door.expect_caller(PROMPT, timeout=15)
    pick_area(door)
    make_restore_list(door, "tetris.zip", "doom.zip")
    answer(door, "r\r", "(Y/N) : ")
    # The tape program failed: the caller is told, and presses a key.
    answer(door, "y\r", "Press [Any Key] To Continue", timeout=20)
    answer(door, "x", PROMPT)
    answer(door, "d\r", "(Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=20)
    answer(door, "!\r", "Returning to Test BBS.")
    assert door.wait_exit() == 0

    events = [re.sub("^" + STAMP, "", line) for line in lines_of(log)]
    assert all(re.match(STAMP + "1: ", line) for line in lines_of(log)), lines_of(log)
    assert events == [
        f"1: start: {root}/bbs/DOOR.SYS, JOHN SMITH, 2400 bps, COM1 {door.tree.slave_path}, "
        f"running as {ACCOUNT}",
        "1: restore.bat: eztape: DOOM.ZIP is not on the tape",
        "1: restore.bat: eztape: 1 of 2 files restored",
        "1: restore.bat: eztape exited with status 1",
        "1: download.bat: dsz exited with status 0",
    ]


def test_lost_carrier_and_a_failed_start_append_to_the_same_log(make_door, tmp_path):
    log = tmp_path / "diag.log"
    log.write_text("an older line\n")
    door = make_door(faster_clock(), prepare=with_log(log))
    door.expect_caller(PROMPT, timeout=15)
    door.hang_up()
    assert door.wait_exit() == 0

    def no_userinfo(tree):
        with_log(log)(tree)
        (tree.root / "userinfo/USERINFO.DAT").unlink()
    failed = make_door(faster_clock(), prepare=no_userinfo)
    assert failed.wait_exit(timeout=20) == 1

    lines = lines_of(log)
    assert lines[0] == "an older line"
    assert re.fullmatch(STAMP + "1: lost carrier", lines[2]), lines
    assert re.fullmatch(
        STAMP + r"1: failed: Error in Module DOORKIT\. Error # =  2: USERINFO\.DAT: no such file"
        rf" in {re.escape(str(failed.tree.root))}/userinfo \(LUMODISK\.CNF line 9\)", lines[4]), lines


def test_a_log_that_cannot_be_opened_stops_the_start(tmp_path):
    # Said on stderr, status 1, before the door takes the terminal: HOST.CNF
    # names a file the door cannot write.
    tree = Tree(tmp_path / "t", local=True)
    with_log(tmp_path / "no/such/folder/diag.log")(tree)
    run = subprocess.run([str(DOOR)], cwd=tree.root / "start", capture_output=True, timeout=20)
    assert run.returncode == 1
    assert f"LOG {tmp_path}/no/such/folder/diag.log: No such file or directory" in \
        run.stderr.decode()


@pytest.mark.parametrize("end,event", [
    (lambda door: door.key("\x1b[19~"), "the sysop's F8: the caller is sent back to the BBS"),
    (lambda door: os.kill(door.pid, signal.SIGTERM), "stopped by signal 15 (SIGTERM)"),
], ids=["F8", "SIGTERM"])
def test_the_sysop_and_the_system_ending_a_call_are_logged(make_door, tmp_path, end, event):
    log = tmp_path / "diag.log"
    door = make_door(prepare=with_log(log))
    door.expect_caller(PROMPT, timeout=15)
    end(door)
    door.wait_exit()
    assert re.fullmatch(STAMP + "1: " + re.escape(event), lines_of(log)[-1]), lines_of(log)
