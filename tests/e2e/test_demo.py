"""The demo as a fresh clone lays it out: scripts/lay-out-demo's tree, the
door started in its start folder as scripts/demo starts it, over a pty for
the sysop's terminal (local mode) and over a pty pair for a remote caller
(--caller), headless."""

import os
import select
import subprocess
from pathlib import Path

from types import SimpleNamespace

import pexpect
import pyte
import pytest

from lumodoor import BUILD, DOOR, Door, PROMPT, Reader, wait_until

REPO = Path(__file__).resolve().parents[2]


def lay_out(dest: Path, *args):
    subprocess.run([str(REPO / "scripts/lay-out-demo"), str(dest), *args], check=True,
                   capture_output=True, timeout=60)


def env_for(dest: Path):
    return {"PATH": f"{BUILD}:/usr/local/bin:/usr/bin:/bin", "TERM": "xterm",
            "LANG": "C.UTF-8", "HOME": str(dest)}


def demo_door(dest: Path, headless=False):
    """The door started in the demo's start folder, with the built programs on PATH."""
    tree = SimpleNamespace(root=dest, line_master=None, line_slave=None)
    return Door(tree, env_extra=env_for(dest), headless=headless)


def test_local_demo_reaches_the_menu_restores_and_signs_off(tmp_path):
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    dest = tmp_path / "demo"
    lay_out(dest)
    door = demo_door(dest)
    try:
        door.wait_sysop_text(PROMPT, timeout=20)
        # Area A, a restore list of one file, the restore from the demo tape;
        # each step waits for what only that step shows or logs.
        log = dest / "DOOR/WORK/ACTIVITY.LOG"
        for keys, screen, logged in (
                ("a\r", "What file area ? : ", None),
                ("a\r", None, "Caller changed to file area [A]"),
                ("c\r", "File Name :", None),
                ("tetris.zip\r", None, "was selected for restore"),
                ("\r", "(y/n)", None),
                ("n\r", None, None),
                ("r\r", "Are you ready to restore? (Y/N) : ", None),
                ("y\r", None, "RESTORE process ended")):
            door.key(keys)
            if screen:
                door.wait_sysop_text(screen, timeout=30)
            if logged:
                wait_until(lambda: log.exists() and logged in log.read_text("latin-1"), timeout=30,
                           what=logged)
        door.wait_sysop_text(PROMPT, timeout=30)
        assert (dest / "RESTORE/TETRIS.ZIP").exists()
        door.key("!\r")
        door.wait_sysop_text("Returning to Lumodisk Demo BBS.")
        assert door.wait_exit() == 0
    finally:
        door.close()
    restored = (dest / "RESTORE/TETRIS.ZIP").read_bytes()
    assert restored.startswith(b"This is TETRIS.ZIP, restored from the demo tape.")


def test_caller_demo_serves_a_remote_caller_headless(tmp_path):
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    dest = tmp_path / "demo"
    master, slave = os.openpty()
    try:
        lay_out(dest, "--caller", os.ttyname(slave))
        door = subprocess.Popen([str(DOOR)], cwd=str(dest / "start"), env=env_for(dest),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

        def read_line():
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                raise pexpect.TIMEOUT("")
            return os.read(master, 65536)
        caller = Reader(read_line)
        try:
            caller.wait_for(PROMPT, timeout=20)
            mark = caller.mark()
            os.write(master, b"!\r")
            caller.wait_for("Returning to Lumodisk Demo BBS.", mark)
            out, err = door.communicate(timeout=15)
        finally:
            caller.stop()
            if door.poll() is None:
                door.kill()
                door.wait()
        assert door.returncode == 0, err
        assert out == b""   # headless: nothing of the sysop's screen on stdout
    finally:
        os.close(master)
        os.close(slave)


def test_the_local_demo_removes_its_folder_when_the_door_ends(tmp_path):
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    env = dict(env_for(tmp_path), TMPDIR=str(tmp_path), LUMODISK_BUILD=str(BUILD))
    child = pexpect.spawn(str(REPO / "scripts/demo"), env=env, dimensions=(25, 80), echo=False)
    terminal = Reader(lambda: child.read_nonblocking(65536, timeout=0.5))

    def shown():
        screen = pyte.Screen(80, 25)
        with terminal.lock:
            pyte.ByteStream(screen).feed(bytes(terminal.data))
        return "\n".join(screen.display)
    try:
        wait_until(lambda: PROMPT in shown(), timeout=30, what="the main menu")
        assert list(tmp_path.glob("lumodisk-demo.*"))
        child.send("!\r")
        wait_until(lambda: terminal.closed, timeout=30, what="the demo's end")
        child.close()
        assert child.exitstatus == 0
        assert not list(tmp_path.glob("lumodisk-demo.*"))
    finally:
        terminal.stop()
        if child.isalive():
            child.terminate(force=True)
