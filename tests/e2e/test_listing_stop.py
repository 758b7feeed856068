"""A long listing without pages goes out in big writes, and still stops at
the line end after the caller's Ctrl-K: the caller gets whole lines of the
listing up to there, and then nothing more of it."""
import re

from lumodoor import PROMPT, answer, pick_area

LINES = 100_000
MORE = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay "   # a text: bytes are a pattern
PAUSE = "Press [Any Key] To Continue "
STOPPED = re.escape(MORE.encode()) + b"|" + re.escape(PAUSE.encode())   # either ends the wait


def listing_line(i):
    return (f"FILE{i:06d}.ZIP ".ljust(62, "x") + "\r\n").encode()


def test_ctrl_k_stops_a_long_listing_at_a_line_end(make_door):
    listing = b"".join(listing_line(i) for i in range(LINES))

    def prepare(tree):
        (tree.root / "areas/games/files.bbs").write_bytes(listing)

    door = make_door(prepare=prepare, page_length="0")
    door.expect_caller(PROMPT, timeout=15)
    pick_area(door)
    mark = door.caller.mark()
    door.send("f\r")
    door.expect_caller(b"FILE001000.ZIP", mark, timeout=20)
    door.send(b"\x0b")
    # Two looks at a line end can take the key: the pager's, which shows the
    # MORE prompt once, and the display's own right after it, which ends the
    # listing there with two line ends.  Which one sees it depends on when
    # the byte arrives; either way the listing stops at that line end.
    door.expect_caller(STOPPED, mark, timeout=20)
    got = door.caller_bytes(mark)
    if MORE.encode() in got:
        answer(door, "n", PAUSE, timeout=20)
        got = door.caller_bytes(mark)
        at = got.index(MORE.encode())
        shown = got[got.index(listing_line(0)):at]
    else:
        at = got.index(PAUSE.encode())
        shown = got[got.index(listing_line(0)):at]
        assert shown.endswith(b"\r\n\r\n"), shown[-200:]
        shown = shown[:-4]
    # Whole lines, the listing's own from its first on, and far from all.
    assert len(shown) % len(listing_line(0)) == 0
    assert listing.startswith(shown)
    assert len(shown) < len(listing) // 2
    assert not re.search(rb"FILE\d{6}\.ZIP", got[at:])
    answer(door, " ", PROMPT)
