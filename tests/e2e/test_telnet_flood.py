"""A telnet caller who reads nothing and sends IAC DO ECHO IAC DONT ECHO for
as long as the line takes it, at the prompt and during a download: the door
and dsz stay under 16 MB, and a door told to stop ends within seconds
whatever the caller is owed."""

import os
import signal
import socket
import time
from pathlib import Path

import pytest

from bbs_lines import DO, DONT, ECHO, IAC, LineDoor, LineTree, door32_lines
from lumodoor import PROMPT, Watcher, answer, make_restore_list, pick_area, wait_until
from test_real_transfer import lay_out_tape

FLOOD_SECONDS = 8
F8 = "\x1b[19~"
RSS_LIMIT_KB = 16 * 1024
QUESTIONS = bytes([IAC, DO, ECHO, IAC, DONT, ECHO]) * 10000


def rss_kb(pid):
    """The process's resident size, or 0 once it has gone."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def descendant_named(pid, name):
    """A process called name among pid's descendants, or None."""
    parents = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        parents[int(entry.name)] = (ppid, comm)
    for child, (ppid, comm) in parents.items():
        if comm != name:
            continue
        up = ppid
        while up > 1 and up in parents:
            if up == pid:
                return child
            up = parents[up][0]
    return None


def flood(sock, seconds, pids):
    """Sends the questions for as long as the line takes them, for seconds;
    the peak resident size of each pid meanwhile, and the bytes sent."""
    sock.setblocking(False)
    peaks = {pid: 0 for pid in pids}
    sent = 0
    end = time.monotonic() + seconds
    next_sample = 0.0
    while time.monotonic() < end:
        try:
            sent += sock.send(QUESTIONS)
        except BlockingIOError:
            time.sleep(0.01)
        if time.monotonic() >= next_sample:
            next_sample = time.monotonic() + 0.2
            for pid in pids:
                peaks[pid] = max(peaks[pid], rss_kb(pid))
    return peaks, sent


def ends_soon_on_sigterm(door):
    """SIGTERM while the caller is owed what it does not read: the door ends
    within seconds; how long it took."""
    start = time.monotonic()
    os.kill(door.proc.pid, signal.SIGTERM)
    door.wait_exit(timeout=15)
    return time.monotonic() - start


@pytest.fixture
def telnet_door(tmp_path):
    made = []

    def make():
        tree = LineTree(tmp_path, door32=door32_lines(comm_type="2"), dos_drive="D",
                        tape=tmp_path / "TAPE.TAR")
        lay_out_tape(tree)
        door = LineDoor(tree, "door32")
        made.append(door)
        door.expect_caller(PROMPT, timeout=15)
        return door

    yield make
    for door in made:
        door.close()


def test_a_caller_who_floods_questions_at_the_prompt_leaves_the_door_small(telnet_door):
    door = telnet_door()
    door.caller.stop()   # from now on nobody reads the caller's side
    peaks, sent = flood(door._sock, FLOOD_SECONDS, [door.proc.pid])
    assert door.alive()
    assert peaks[door.proc.pid] < RSS_LIMIT_KB, f"{peaks} kB after {sent} bytes of questions"
    assert ends_soon_on_sigterm(door) < 5


def test_a_caller_who_floods_questions_during_a_download_leaves_dsz_small(telnet_door, tmp_path):
    door = telnet_door()
    pick_area(door)
    make_restore_list(door, "tetris.zip")
    answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
    answer(door, "y\r", PROMPT, timeout=30)
    answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Starting the download process!....", mark)
    dsz = wait_until(lambda: descendant_named(door.proc.pid, "dsz"), what="dsz running")
    door.caller.stop()   # no rz: nobody reads what sz sends
    peaks, sent = flood(door._sock, FLOOD_SECONDS, [door.proc.pid, dsz])
    assert rss_kb(dsz) > 0, "dsz ended during the flood"
    assert peaks[dsz] < RSS_LIMIT_KB, f"dsz: {peaks[dsz]} kB after {sent} bytes of questions"
    assert peaks[door.proc.pid] < RSS_LIMIT_KB, f"the door: {peaks[door.proc.pid]} kB"
    assert ends_soon_on_sigterm(door) < 5
    wait_until(lambda: rss_kb(dsz) == 0, timeout=10, what="dsz ended with the door")


def test_the_sysops_f8_ends_a_call_that_owes_a_flooding_caller(telnet_door):
    door = telnet_door()
    watcher = Watcher(door.tree, node=3)
    try:
        watcher.wait_text("Jane Caller")
        door.caller.stop()
        flood(door._sock, 3, [door.proc.pid])
        start = time.monotonic()
        watcher.key(F8)
        assert door.wait_exit(timeout=15) == 0
        # "Returning You To The BBS", two seconds, the farewell, one more.
        assert time.monotonic() - start < 8
    finally:
        watcher.close()
