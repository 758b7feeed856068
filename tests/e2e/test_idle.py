"""An idle door sleeps until something is due, a typed key wakes only the
threads it must, and the caller's line cannot keep the sysop's keys out."""

import glob
import os
import threading
import time

from lumodoor import PROMPT


def wake_ups(pid):
    """The times the door's threads have gone to sleep and been woken, all
    threads together: a count, whatever the machine's load."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass   # a thread that has just ended
    return total


def test_an_idle_door_makes_at_most_a_few_wake_ups_in_five_seconds(make_door):
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    door.wait_sysop_text(PROMPT)
    time.sleep(1)   # the prompt drawn and sent, nothing else to come
    before = wake_ups(door.pid)
    time.sleep(5)
    woken = wake_ups(door.pid) - before
    # A tick of 50 ms would be a hundred; a minute turning or the status
    # clock may come within the five seconds, and each wakes a thread or two.
    assert woken <= 8, f"{woken} wake-ups in 5 s"
    assert door.alive()


def test_the_sysops_f8_acts_while_the_caller_sends_nuls(make_door):
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    stop = threading.Event()

    def pad_with_nuls():
        # Ten NULs every 10 ms, as a line that pads with them.
        while not stop.is_set():
            try:
                door.send(b"\0" * 10)
            except OSError:
                return
            time.sleep(0.01)

    writer = threading.Thread(target=pad_with_nuls, daemon=True)
    writer.start()
    try:
        time.sleep(0.5)   # the ring holds NULs by now
        mark = door.caller.mark()
        door.key("\x1b[19~")   # F8 as xterm sends it
        door.expect_caller("Returning You To The BBS", mark, timeout=5)
    finally:
        stop.set()
        writer.join()
    assert door.wait_exit() == 0


def test_a_typed_key_leaves_the_drawing_thread_asleep(make_door):
    # The receive thread and the main line wake once for each key (two);
    # the drawing thread is left asleep, as the main line draws before it
    # waits anyway.  Woken for every echo, it made four.
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    door.send("c\r")
    door.expect_caller("File Name :")
    door.wait_sysop_text("File Name :")
    time.sleep(0.5)
    before = wake_ups(door.pid)
    for _ in range(50):
        mark = door.caller.mark()
        door.send("A")
        door.expect_caller("A", mark)
        mark = door.caller.mark()
        door.send("\b")
        door.expect_caller("\b", mark)
        time.sleep(0.01)
    per_key = (wake_ups(door.pid) - before) / 100
    assert per_key <= 2.5, f"{per_key:.2f} wake-ups a key"
