"""The real renderer on a terminal: console_probe draws through it inside a
pty read by a terminal emulator (pyte), and writes its screen model to a
file; what the terminal shows must be what the model holds, glyphs and
colours, after output, keys, scrolling and resizes."""

import os
import time
from pathlib import Path

import pexpect
import pyte
import pytest
from pyte import graphics

BUILD = Path(os.environ.get("LUMODISK_BUILD", Path(__file__).resolve().parents[2] / "build"))
PROBE = BUILD / "console_probe"

# PC colour numbers to the terminal's colour names.
PC_COLOUR = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


class PcScreen(pyte.Screen):
    """pyte takes the bright colours 90-97 as "bold"; keep them as colours so
    that a later plain colour is not shown bright."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        if 38 in attrs or 48 in attrs:
            return super().select_graphic_rendition(*attrs, **kwargs)
        for a in attrs or (0,):
            if 90 <= a <= 97:
                self.cursor.attrs = self.cursor.attrs._replace(fg="bright" + graphics.FG_ANSI[a - 60])
            else:
                super().select_graphic_rendition(a, **kwargs)


def look(char):
    """(foreground colour, bright, background colour) of a pyte cell."""
    fg = "white" if char.fg == "default" else char.fg
    bg = "black" if char.bg == "default" else char.bg
    bright = char.bold
    if fg.startswith("bright"):
        fg, bright = fg[len("bright"):], True
    if char.reverse:
        fg, bg = bg, fg
    return fg, bright, bg


def read_dump(path):
    try:
        lines = path.read_text(encoding="utf-8").split("\n")
    except FileNotFoundError:
        return None
    if len(lines) < 52 or not lines[0].startswith("dump"):
        return None
    rows = lines[1:26]
    attrs = [[int(line[i:i + 2], 16) for i in range(0, 160, 2)] for line in lines[26:51]]
    _, r, c, hidden = lines[51].split()
    return {"rows": rows, "attrs": attrs, "cursor": (int(r), int(c)), "hidden": hidden == "1"}


def differences(screen, dump, rows=25, cols=80):
    """Every cell where the terminal differs from the model, as text."""
    out = []
    for r in range(min(rows, screen.lines)):
        shown = "".join(screen.buffer[r][c].data for c in range(min(cols, screen.columns)))
        wanted = dump["rows"][r][:min(cols, screen.columns)]
        if shown != wanted:
            out.append(f"row {r}: shows {shown!r}, model {wanted!r}")
            continue
        for c in range(min(cols, screen.columns)):
            a = dump["attrs"][r][c]
            want = (PC_COLOUR[a & 7], bool(a & 8), PC_COLOUR[(a >> 4) & 7])
            got = look(screen.buffer[r][c])
            if shown[c] == " ":   # a blank shows only its background
                want, got = want[2], got[2]
            if got != want:
                out.append(f"cell {r},{c} {shown[c]!r}: shows {got}, model {want}")
                break
    if not out and not dump["hidden"] and screen.cursor.y < rows and screen.cursor.x < cols:
        if (screen.cursor.y, screen.cursor.x) != dump["cursor"]:
            out.append(f"cursor at {(screen.cursor.y, screen.cursor.x)}, model {dump['cursor']}")
    return out


class Terminal:
    def __init__(self, tmp_path, term):
        self.dump_path = tmp_path / "model.txt"
        self.screen = PcScreen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        env = dict(os.environ, TERM=term, LANG="C.UTF-8")
        env.pop("LC_ALL", None)
        self.child = pexpect.spawn(str(PROBE), [str(self.dump_path)], dimensions=(25, 80), env=env)

    def pump(self, seconds=0.05):
        try:
            self.stream.feed(self.child.read_nonblocking(65536, timeout=seconds))
        except pexpect.TIMEOUT:
            pass

    def settle(self, wanted_text=None, rows=25, cols=80, timeout=10):
        """Reads the terminal until it shows the model (holding wanted_text)."""
        deadline = time.monotonic() + timeout
        diff = ["nothing read yet"]
        while time.monotonic() < deadline:
            self.pump()
            dump = read_dump(self.dump_path)
            if dump is None or (wanted_text and not any(wanted_text in r for r in dump["rows"])):
                continue
            diff = differences(self.screen, dump, rows, cols)
            if not diff:
                return dump
        pytest.fail("the terminal does not show the model:\n" + "\n".join(diff[:10]))

    def resize(self, rows, cols):
        self.child.setwinsize(rows, cols)
        self.screen.resize(rows, cols)

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)


@pytest.fixture(params=["xterm-256color", "xterm", "tmux-256color", "linux"])
def terminal(request, tmp_path):
    if not PROBE.exists():
        pytest.fail(f"{PROBE} is not built")
    t = Terminal(tmp_path, request.param)
    yield t
    t.close()


def test_text_colours_glyphs_and_status_rows_show_as_in_the_model(terminal):
    dump = terminal.settle("ready")
    assert dump["rows"][0].startswith("Yellow Red Green OnBlue")
    assert dump["rows"][1].startswith("Glyphs: ╔══╗ ☺ ♥ ß ░▒▓ été")
    assert dump["rows"][23].startswith(" PROBE Node 1")
    assert dump["attrs"][0][0] == 0x0E and dump["attrs"][23][0] == 0x70


def test_keys_from_the_terminal_arrive_as_keystroke_words(terminal):
    terminal.settle("ready")
    keys = [("\x1b[15~", "KEY 3F00"), ("\x1b[21;5~", "KEY 6700"), ("\x1bOA", "KEY 4800"),
            ("\x1b[[A", "KEY 3B00"), ("\x1b[1~", "KEY 4700"), ("\x1b[6~", "KEY 5100"),
            ("a", "KEY 0061"), ("\x1b", "KEY 011B")]
    for sent, shown in keys:
        terminal.child.send(sent)
        terminal.settle(shown)


def test_the_window_scrolls_under_fixed_status_rows(terminal):
    terminal.settle("ready")
    terminal.child.send("s")
    dump = terminal.settle("scroll line 30")
    assert dump["rows"][21].startswith("scroll line 30")
    assert dump["rows"][23].startswith(" PROBE Node 1")
    assert dump["rows"][24].startswith(" F5 shell")


def test_a_small_terminal_shows_what_fits_and_a_resize_redraws(terminal):
    terminal.settle("ready")
    terminal.resize(12, 40)
    terminal.settle(rows=12, cols=40)
    terminal.child.send("x")
    terminal.settle("KEY 0078", rows=12, cols=40)
    terminal.resize(25, 80)
    terminal.settle("KEY 0078")


def test_suspend_gives_the_terminal_back_in_its_normal_mode_and_resume_redraws(terminal):
    terminal.settle("ready")
    terminal.child.send("z")
    terminal.child.expect(r"suspended icanon=(\d) echo=(\d)", timeout=10)
    assert terminal.child.match.groups() == (b"1", b"1")
    terminal.stream.feed(terminal.child.before + terminal.child.after)
    terminal.settle("resumed")


def test_q_ends_the_probe_and_gives_the_terminal_back(terminal):
    terminal.settle("ready")
    terminal.child.send("q")
    terminal.child.expect(pexpect.EOF, timeout=10)
    terminal.child.close()
    assert terminal.child.exitstatus == 0
