"""The caller pages, the sysop answers on the sysop's terminal and both type."""

import re
import time

from lumodoor import PROMPT, faster_clock

CTRL_F10 = "\x1b[21;5~"   # as xterm sends it
SYSOP_SGR = "0;1;32"      # bright green
CALLER_SGR = "0;1;37"     # bright white
# The chat must run past half a minute for its credit to round to a whole
# minute; this one runs well inside the 31..89 s that gives exactly one.
CHAT_SECONDS = 42
# Those seconds are the door's, on a clock this many times as fast as real.
CHAT_PACE = 5

SGR = re.compile(rb"\x1b\[([0-9;]*)m")


def coloured(raw: bytes):
    """The printable characters of the caller's stream, each with the colour
    sequence in force when it came."""
    out, colour, i = [], "", 0
    while i < len(raw):
        m = SGR.match(raw, i)
        if m:
            colour, i = m.group(1).decode(), m.end()
            continue
        c = raw[i]
        if 32 <= c < 127:
            out.append((chr(c), colour))
        i += 1
    return out


def colour_of(raw: bytes, text: str):
    """The set of colours that text was sent in (it must be there, in one piece)."""
    chars = coloured(raw)
    plain = "".join(c for c, _ in chars)
    at = plain.find(text)
    assert at >= 0, f"{text!r} not in {plain!r}"
    return {colour for _, colour in chars[at:at + len(text)]}


def sysop_cells(door, text):
    """(foreground, bold) of every cell that shows text on the sysop's screen."""
    screen = door.sysop_screen()
    for y in range(screen.lines):
        row = "".join(screen.buffer[y][x].data for x in range(screen.columns))
        at = row.find(text)
        if at >= 0:
            return {(screen.buffer[y][x].fg, screen.buffer[y][x].bold)
                    for x in range(at, at + len(text)) if screen.buffer[y][x].data != " "}
    raise AssertionError(f"{text!r} not on the sysop's screen:\n{door.sysop_text()}")


def minutes_in_prompt(door, end):
    raw = door.caller_bytes()[:end]
    found = re.findall(rb"\x1b\[0;1;31m(-?\d+) mins - ", raw)
    assert found, raw[-300:]
    return int(found[-1])


def page_and_answer(door):
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Paging Sysop .", mark)
    door.wait_sysop_text("THE SYSOP, Press [Ctrl F10] To Answer Page")
    door.key(CTRL_F10)
    door.expect_caller("Hi, This is THE SYSOP\r\n", mark)
    door.wait_sysop_text("Hi, This is THE SYSOP")
    return mark


def test_page_answered_and_chat_on_both_screens(make_door):
    def door_seconds_since(moment):
        return (time.monotonic() - moment) * CHAT_PACE

    started = time.monotonic()
    door = make_door(faster_clock(CHAT_PACE), ansi=True)
    end = door.expect_caller(PROMPT, timeout=15)
    before = minutes_in_prompt(door, end)

    page_start = page_and_answer(door)
    chat_start = time.monotonic()
    # The notice with the answer key is the sysop's alone.
    assert b"Ctrl F10" not in door.caller_bytes(page_start)

    mark = door.caller.mark()
    door.key("hello caller")
    door.expect_caller("hello caller", mark)
    door.wait_sysop_text("hello caller")
    assert colour_of(door.caller_bytes(mark), "hello caller") == {SYSOP_SGR}

    mark = door.caller.mark()
    door.send("hi sysop")
    door.expect_caller("hi sysop", mark)
    door.wait_sysop_text("hi sysop")
    assert colour_of(door.caller_bytes(mark), "hi sysop") == {CALLER_SGR}

    assert sysop_cells(door, "hello caller") == {("green", True)}
    assert sysop_cells(door, "hi sysop") == {("white", True)}

    # An ESC followed by more in the same batch (a cursor key) does not end
    # the chat; what follows it is shown.
    mark = door.caller.mark()
    door.send("\x1b[Aok")
    door.expect_caller("[Aok", mark)
    mark = door.caller.mark()
    door.key(" still here")
    door.expect_caller("still here", mark)
    assert PROMPT.encode() not in door.caller_bytes(mark)

    time.sleep(max(0.0, CHAT_SECONDS - door_seconds_since(chat_start)) / CHAT_PACE)
    # The caller's ESC as the last byte of what it sends ends the chat.
    mark = door.caller.mark()
    door.send("bye\x1b")
    end = door.expect_caller(PROMPT, mark, timeout=15)
    after = minutes_in_prompt(door, end)
    door.wait_sysop_text(PROMPT)
    elapsed = door_seconds_since(started)

    # Charged, the chat would have cost a minute by now: the door has been
    # up longer than the half minute that rounds the minutes left down.
    assert 35 < elapsed < 85, elapsed
    assert round(before - elapsed / 60) == before - 1
    assert after == before == 60

    answer_mark = door.caller.mark()
    door.send("!\r")
    door.expect_caller("Returning to Test BBS.", answer_mark)
    assert door.wait_exit() == 0
    log = door.tree.log()
    assert re.search(r"\r\n         \* Paged sysop at \d\d:\d\d:\d\d\r\n", log), log


def test_plain_caller_chat_ended_by_the_sysop(make_door):
    """No colour codes reach a caller without ANSI; the sysop's ESC ends the
    chat at once and the menu comes back."""
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    mark = page_and_answer(door)
    door.key("hello")
    door.expect_caller("hello", mark)
    door.send("hi")
    door.expect_caller("hi", mark)
    door.wait_sysop_text("hellohi")
    door.key("\x1b")
    end = door.expect_caller(PROMPT, mark, timeout=15)
    assert b"\x1b" not in door.caller_bytes(mark)[:end - mark]
    # The menu takes the caller's keys again.
    answer_mark = door.caller.mark()
    door.send("!\r")
    door.expect_caller("Returning to Test BBS.", answer_mark)
    assert door.wait_exit() == 0


def test_console_f10_answers_the_page_and_alt_keys_do_not_end_the_chat(make_door):
    """The Linux console sends ESC [ 21 ~ for F10 and Ctrl-F10 alike: F10
    answers a running page.  In the chat, Alt+letter sent as ESC and the
    letter is an Alt key that shows nothing; ESC alone still ends the chat."""
    door = make_door()
    door.expect_caller(PROMPT, timeout=15)
    mark = door.caller.mark()
    door.send("y\r")
    door.expect_caller("Paging Sysop .", mark)
    door.wait_sysop_text("Press [Ctrl F10] To Answer Page")
    door.key("\x1b[21~")
    door.expect_caller("Hi, This is THE SYSOP\r\n", mark)
    mark = door.caller.mark()
    door.key("one\x1bxtwo")   # Alt-X between the words
    door.expect_caller("onetwo", mark)
    door.key("\x1b")
    door.expect_caller(PROMPT, mark, timeout=15)
    # The page ended with the chat: no "not in" after it.
    assert b"is not in at the moment" not in door.caller_bytes()
    answer_mark = door.caller.mark()
    door.send("!\r")
    door.expect_caller("Returning to Test BBS.", answer_mark)
    assert door.wait_exit() == 0
