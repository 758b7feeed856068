"""scripts/demo --caller, run with the built programs as they are
(LUMODISK_BUILD): inside a tmux, where it opens a window of that server,
and in a terminal of its own, where it starts a tmux server on its own
socket; the panes side by side or stacked by the window's width, minicom
showing the door's CP437, quitting minicom a hang-up for the door, and the
refusals when it cannot start."""

import os
import shutil
import subprocess
import time
from pathlib import Path

import pexpect
import pyte
import pytest

from lumodoor import BUILD, DOOR, Reader, wait_until

REPO = Path(__file__).resolve().parents[2]
DEMO = REPO / "scripts/demo"
PROMPT = "Main Command :"
TITLE = "Your files, back from tape"   # on the title screen alone



@pytest.fixture(autouse=True)
def the_tools():
    """scripts/install-deps installs them: a machine without them is a fault."""
    missing = [t for t in ("tmux", "socat", "minicom") if shutil.which(t) is None]
    if missing:
        pytest.fail(f"not installed: {' '.join(missing)} (scripts/install-deps installs them)")


def demo_env(tmp_path, **extra):
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "TERM": "xterm",
           "HOME": str(tmp_path), "TMPDIR": str(tmp_path), "LUMODISK_BUILD": str(BUILD)}
    env.update(extra)
    return env


class Tmux:
    """A tmux server on a socket of the test's own."""

    def __init__(self, socket, env):
        self.socket = socket
        self.env = env

    def __call__(self, *args, check=True):
        done = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                              text=True, env=self.env, timeout=10)
        if check:
            assert done.returncode == 0, done.stderr
        return done.stdout

    def panes(self, window):
        """(left, top, width, height) of each pane of the window."""
        out = self("list-panes", "-t", window, "-F",
                   "#{pane_left} #{pane_top} #{pane_width} #{pane_height}")
        return [tuple(int(n) for n in line.split()) for line in out.splitlines()]

    def text(self, pane):
        return self("capture-pane", "-p", "-t", pane, check=False)

    def kill(self):
        try:
            self("kill-server", check=False)
        except subprocess.TimeoutExpired:
            pass


def the_demo_folder(tmp_path):
    folders = wait_until(lambda: list(tmp_path.glob("lumodisk-demo.*")), what="the demo folder")
    assert len(folders) == 1, folders
    return folders[0]


def demo_inside_tmux(tmux, tmp_path, width, height):
    """scripts/demo --caller run in the session "outer" of a tmux server, in
    a window of that size: it must end with status 0, leaving its own window
    of that server (not a server of its own).  Gives what the script said."""
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    rc, go = tmp_path / "rc", tmp_path / "go"
    tmux("-f", "/dev/null", "new-session", "-d", "-s", "outer", "-x", str(width), "-y",
         str(height), f"while [ ! -e '{go}' ]; do sleep 0.05; done; "
         f"'{DEMO}' --caller > '{tmp_path}/out' 2>&1; echo $? > '{rc}'; sleep 60")
    # Every pane the demo splits off records what it shows from its start.
    tmux("set-hook", "-t", "outer", "after-split-window",
         f"pipe-pane -o 'cat >> {tmp_path}/pane-#{{pane_id}}.out'")
    go.touch()
    wait_until(lambda: rc.exists() and rc.read_text().strip(), what="the script's end")
    said = (tmp_path / "out").read_text()
    assert rc.read_text().strip() == "0", said
    windows = tmux("list-windows", "-t", "outer", "-F", "#{window_index} #{window_name}")
    assert "1 lumodisk-demo" in windows.splitlines()
    return said


def signs_off_from_minicom(tmux, pane, tmp_path):
    """! at minicom's pane: the farewell there, and the door ends with 0."""
    tmux("send-keys", "-t", pane, "!", "Enter")
    wait_until(lambda: "Returning to Lumodisk Demo BBS." in tmux.text(pane), what="the farewell")
    dest = the_demo_folder(tmp_path)
    wait_until(lambda: (dest / "door.status").exists(), what="the door's end")
    assert (dest / "door.status").read_text().strip() == "0"
    return tmux.text(pane)


def test_inside_tmux_a_wide_window_has_the_panes_side_by_side_in_cp437(tmp_path):
    tmux = Tmux(f"lumotest-{os.getpid()}-wide", demo_env(tmp_path))
    try:
        assert "Sample BBS in" in demo_inside_tmux(tmux, tmp_path, 170, 40)
        door, caller = tmux.panes("outer:1")
        assert door[0] == 0 and door[2] == 80 and door[3] == 40   # the door's 80 columns
        assert caller[0] == 81 and caller[1] == 0                  # beside it
        wait_until(lambda: PROMPT in tmux.text("outer:1.1"), what="the menu at the caller")
        farewell = signs_off_from_minicom(tmux, "outer:1.1", tmp_path)
        # The sign-off banner's CP437 blocks, turned into the terminal's UTF-8.
        assert "\u2588" in farewell and "\u2592" in farewell, farewell
        assert "\u00db" not in farewell and "\ufffd" not in farewell
    finally:
        tmux.kill()


def test_inside_tmux_a_100x40_window_stacks_the_panes_and_serves_the_call(tmp_path):
    tmux = Tmux(f"lumotest-{os.getpid()}-narrow", demo_env(tmp_path))
    try:
        demo_inside_tmux(tmux, tmp_path, 100, 40)
        door, caller = tmux.panes("outer:1")
        assert door[:4] == (0, 0, 100, 25)                     # the door's 25 rows
        assert caller[0] == 0 and caller[2] == 100
        assert caller[1] == 26 and caller[3] >= 10             # minicom below, the rest
        wait_until(lambda: PROMPT in tmux.text("outer:1.1"), what="the menu at the caller")
        # The title screen reached minicom before the menu.
        shown = b"".join(p.read_bytes() for p in tmp_path.glob("pane-*.out")).decode("utf-8", "replace")
        assert TITLE in shown and shown.index(TITLE) < shown.rindex("Main Command")
        wait_until(lambda: PROMPT in tmux.text("outer:1.0"), what="the menu at the sysop")
        signs_off_from_minicom(tmux, "outer:1.1", tmp_path)
    finally:
        tmux.kill()


def test_inside_tmux_an_80x24_window_gives_the_caller_the_window_alone(tmp_path):
    tmux = Tmux(f"lumotest-{os.getpid()}-small", demo_env(tmp_path))
    try:
        demo_inside_tmux(tmux, tmp_path, 80, 24)
        windows = tmux("list-windows", "-t", "outer", "-F", "#{window_index} #{window_name}")
        assert "2 lumodisk-door" in windows.splitlines(), windows
        assert tmux.panes("outer:1") == [(0, 0, 80, 24)]
        assert tmux.panes("outer:2") == [(0, 0, 80, 24)]
        wait_until(lambda: PROMPT in tmux.text("outer:1.0"), what="the menu at the caller")
        wait_until(lambda: PROMPT in tmux.text("outer:2.0"), what="the menu at the sysop")
        signs_off_from_minicom(tmux, "outer:1.0", tmp_path)
    finally:
        tmux.kill()


def caller_screens(tmux, pane, until, seconds=30.0):
    """Every different screen of the pane, polled until one holds `until`."""
    seen = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        text = tmux.text(pane)
        if not seen or seen[-1] != text:
            seen.append(text)
        if until in text:
            return seen
        time.sleep(0.05)
    raise AssertionError(f"{until!r} not seen; last screen:\n{seen[-1] if seen else ''}")


def test_in_its_own_terminal_the_caller_sees_the_title_and_quitting_minicom_hangs_up(tmp_path):
    """80x24: the caller alone in the window, the door in a window of its
    own; the title reaches minicom from the start, the status line says how
    to leave, and the demo's folder goes with the demo."""
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    env = demo_env(tmp_path)
    child = pexpect.spawn(str(DEMO), ["--caller"], env=env, dimensions=(24, 80), echo=False)
    terminal = Reader(lambda: child.read_nonblocking(65536, timeout=0.5))
    tmux = Tmux(f"lumodisk-demo-{child.pid}", env)
    try:
        dest = the_demo_folder(tmp_path)
        wait_until(lambda: "1 lumodisk-door" in tmux("list-windows", "-t", "demo", "-F",
                                                     "#{window_index} #{window_name}",
                                                     check=False),
                   what="the door's window")
        screens = caller_screens(tmux, "demo:0.0", PROMPT)
        assert any(TITLE in screen for screen in screens), screens
        assert not any("Valid Response" in screen for screen in screens)
        wait_until(lambda: PROMPT in tmux.text("demo:1.0"), what="the menu at the sysop")
        # What the terminal shows: the window and, at the bottom, how to leave.
        wait_until(lambda: "Ctrl-A X quits minicom" in terminal_rows(terminal)[-1],
                   what="the status line")
        assert tmux.panes("demo:0") == [(0, 0, 80, 23)]   # the status line below
        # Quit minicom (Ctrl-A X, Yes): the line is gone for the door.
        tmux("send-keys", "-t", "demo:0.0", "C-a", "x")
        wait_until(lambda: "Leave Minicom?" in tmux.text("demo:0.0"), what="minicom's question")
        tmux("send-keys", "-t", "demo:0.0", "Enter")
        log = dest / "lumodisk.log"
        wait_until(lambda: log.exists() and "lost carrier" in log.read_text(),
                   what="the door's lost carrier")
        wait_until(lambda: terminal.closed, timeout=30, what="the demo's end")
        child.close()
        assert child.exitstatus == 0
        said = bytes(terminal.data).decode("utf-8", "replace")
        assert "The door ended with status 0." in said
        # The server of its own is gone with the demo, and so are socat and
        # the demo's folder.
        assert tmux("list-sessions", check=False) == ""
        assert not any(str(dest) in line for line in subprocess.run(
            ["ps", "-eo", "args"], capture_output=True, text=True).stdout.splitlines()
            if line.startswith("socat"))
        assert not dest.exists()
    finally:
        terminal.stop()
        if child.isalive():
            child.terminate(force=True)
        tmux.kill()


def terminal_rows(reader):
    screen = pyte.Screen(80, 24)
    with reader.lock:
        data = bytes(reader.data)
    pyte.ByteStream(screen).feed(data)
    return screen.display


def path_without(tmp_path, tool):
    """A PATH holding everything of /usr/bin and /bin but one program."""
    folder = tmp_path / f"bin-without-{tool}"
    folder.mkdir()
    for root in ("/usr/bin", "/bin"):
        for entry in os.listdir(root):
            if entry != tool and not (folder / entry).exists():
                (folder / entry).symlink_to(os.path.join(root, entry))
    return str(folder)


@pytest.mark.parametrize("case, message", [
    ("no tmux", "--caller needs tmux"),
    ("no minicom", "--caller needs minicom"),
    ("a small terminal", "the window is 70x20: the demo needs 80x21 at least"),
    ("no terminal", "--caller needs a terminal, or a tmux to open its window in"),
    ("a dead tmux", "TMUX is set, but its server does not answer"),
])
def test_it_says_why_it_cannot_start_and_ends_with_status_1(tmp_path, case, message):
    env = demo_env(tmp_path)
    size = (30, 100)
    if case == "no tmux":
        env["PATH"] = path_without(tmp_path, "tmux")
    if case == "no minicom":
        env["PATH"] = path_without(tmp_path, "minicom")
    if case == "a small terminal":
        size = (20, 70)
    if case == "a dead tmux":
        env["TMUX"] = f"{tmp_path}/no-such-socket,1,0"
    if case == "no terminal":
        done = subprocess.run([str(DEMO), "--caller"], env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=60)
        status, output = done.returncode, done.stderr
    else:
        child = pexpect.spawn(str(DEMO), ["--caller"], env=env, dimensions=size, echo=False)
        child.expect(pexpect.EOF, timeout=60)
        output = child.before.decode("utf-8", "replace")
        child.close()
        status = child.exitstatus
    assert status == 1, output
    assert f"scripts/demo: {message}" in output, output
    # Nothing was left running for it.
    assert not any("lumodisk-demo" in line and line.startswith(("socat", "tmux"))
                   for line in subprocess.run(["ps", "-eo", "args"], capture_output=True,
                                              text=True).stdout.splitlines()
                   if str(tmp_path) in line)
