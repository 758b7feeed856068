"""Ways a call ends: local sign-on, errors, a lost carrier, the sysop's keys."""

import pytest

from lumodoor import PROMPT, faster_clock


def test_local_login_and_download_refusal(make_door):
    door = make_door(local=True, prepare=lambda tree: tree.restored("A.ZIP"))
    door.wait_sysop_text(PROMPT, timeout=15)
    door.key("c\r")
    door.wait_sysop_text("File Name :")
    door.key("a.zip\r\rn\r")
    door.wait_sysop_text(PROMPT)
    door.key("d\r")
    door.wait_sysop_text("You cannot download in local mode")
    door.key(" ")
    door.key("!\r")
    assert door.wait_exit() == 0
    log = door.tree.log()
    assert "] - logged into Lumodisk: LOCALLY \r\n" in log
    assert "         * Attempted to DOWNLOAD in LOCAL mode - Aborted!\r\n" in log
    assert door.tree.calls() == ""


def test_short_config_ends_in_the_error_exit(make_door):
    def cut_to_18_lines(tree):
        cnf = tree.root / "start/LUMODISK.CNF"
        lines = cnf.read_bytes().split(b"\r\n")
        assert len(lines) == 20
        cnf.write_bytes(b"\r\n".join(lines[:18]) + b"\r\n")

    door = make_door(faster_clock(), local=True, prepare=cut_to_18_lines)
    door.wait_sysop_text("Error in Module DOORKIT. Error # =  100", timeout=15)
    door.wait_sysop_text("Please write the error # down somewhere and notify the sysop, Thank you")
    assert door.wait_exit() == 1


def test_bad_host_config_line_is_named(make_door):
    def bad_line(tree):
        (tree.root / "start/HOST.CNF").write_text("SPEAKER = off\nMODEM = fast\n")

    door = make_door(local=True, prepare=bad_line)
    door.expect_sysop("HOST.CNF line 2: MODEM = fast: ")
    assert door.wait_exit() == 1


@pytest.mark.parametrize("pace", ["0", "ten"])
def test_a_test_clock_pace_that_is_no_whole_number_stops_the_door(make_door, pace):
    door = make_door(faster_clock(pace))
    door.expect_sysop(f"LUMODISK_TEST_CLOCK_PACE={pace}: not a whole number from 1 to 100")
    assert door.wait_exit() == 2
    assert door.caller_bytes() == b""
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()


def test_a_caller_who_types_nothing_for_four_minutes_is_sent_back(make_door):
    """Four minutes of the door's clock, under three seconds of real time."""
    door = make_door(faster_clock(100))
    end = door.expect_caller(PROMPT, timeout=15)
    door.expect_caller("No Response In 4 Minutes!", end, timeout=30)
    door.expect_caller("Returning to Test BBS.", end)
    assert door.wait_exit() == 0


def test_lost_carrier_at_the_main_prompt(make_door):
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    door.hang_up()
    door.wait_sysop_text("Lost Carrier!", timeout=10)
    assert door.wait_exit() == 0
    assert "Returning to" not in door.sysop_text()


def test_sysop_f8_returns_the_caller(make_door):
    door = make_door(faster_clock())
    door.expect_caller(PROMPT, timeout=15)
    mark = door.caller.mark()
    door.key("\x1b[19~")   # F8 as xterm sends it
    door.expect_caller("Returning You To The BBS", mark)
    door.expect_caller("Returning to Test BBS.", mark)
    assert door.wait_exit() == 0
