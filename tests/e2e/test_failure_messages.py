"""Every start-up failure and error exit says what failed and where: its own
text first, then a "lumodisk: ..." line naming the file and the cause, on
the sysop's screen and on stderr once the terminal is given back.  Each case
runs twice at once: headless (stdout and stderr apart) and with the sysop's
terminal (a pty)."""

import os
import select
import subprocess
import threading

import pexpect
import pytest

from lumodoor import DOOR, Door, PROMPT, Reader, Tree


def no_file(path):
    return lambda tree: (tree.root / path).unlink()


def short_file(path, lines):
    def cut(tree):
        target = tree.root / path
        kept = target.read_bytes().split(b"\r\n")[:lines]
        target.write_bytes(b"\r\n".join(kept) + b"\r\n")
    return cut


def no_folder(path):
    def remove(tree):
        import shutil
        shutil.rmtree(tree.root / path)
    return remove


# (name, prepare, keys the caller sends after the main prompt or None,
#  the door's own text, the cause line with {root} for the tree)
CASES = [
    ("no LUMODISK.CNF", no_file("start/LUMODISK.CNF"), None,
     "Could Not Read LUMODISK.CNF",
     "lumodisk: LUMODISK.CNF: no such file in {root}/start"),
    ("short LUMODISK.CNF", short_file("start/LUMODISK.CNF", 18), None,
     "Error in Module DOORKIT. Error # =  100",
     "lumodisk: LUMODISK.CNF: ends after line 18 in {root}/start (19 lines needed)"),
    ("no DOOR.SYS", no_file("bbs/DOOR.SYS"), None,
     "Could Not Read DOOR.SYS",
     "lumodisk: DOOR.SYS: no such file in {root}/bbs (LUMODISK.CNF line 1)"),
    ("short DOOR.SYS", short_file("bbs/DOOR.SYS", 20), None,
     "Error in Module DOORKIT. Error # =  100",
     "lumodisk: DOOR.SYS: ends after line 20 in {root}/bbs"
     " (20 lines; a DOOR.SYS has 35 or more)"),
    ("no USERINFO.DAT", no_file("userinfo/USERINFO.DAT"), None,
     "Error in Module DOORKIT. Error # =  2",
     "lumodisk: USERINFO.DAT: no such file in {root}/userinfo (LUMODISK.CNF line 9)"),
    ("no WorkDir", no_folder("work"), None,
     "Error in Module DOORKIT. Error # =  3",
     "lumodisk: {root}/work: no such folder {root}/work (LUMODISK.CNF line 8)"),
    ("no area folder at F", no_folder("areas/games"), ["a\r", "a\r", "f\r"],
     "Error in Module DOORKIT. Error # =  3",
     "lumodisk: C:{root}/areas/games: no such folder {root}/areas/games"
     " (area A, LUMODISK.CNF lines 4 and 10)"),
]


def line_reader(fd):
    def read():
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            raise pexpect.TIMEOUT("")
        return os.read(fd, 65536)
    return Reader(read)


def call(caller, send, keys):
    """Answers the main prompt with keys, each after the prompt that asks."""
    caller.wait_for(PROMPT, timeout=20)
    for key in keys:
        mark = caller.mark()
        send(key)
        if key != keys[-1]:
            caller.wait_for(b"(: |\\? : )", mark, timeout=10)


def run_headless(tree, keys, result):
    env = {"PATH": f"{tree.root / 'bin'}:/usr/bin:/bin", "LANG": "C.UTF-8",
           "HOME": str(tree.root)}
    door = subprocess.Popen([str(DOOR)], cwd=str(tree.root / "start"), env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    caller = line_reader(tree.line_master) if keys else None
    try:
        if keys:
            call(caller, lambda k: os.write(tree.line_master, k.encode()), keys)
        out, err = door.communicate(timeout=30)
        result.update(status=door.returncode, stdout=out, stderr=err.decode("latin-1"))
    except Exception as e:   # reported by the test, not lost in the thread
        result.update(error=e)
        door.kill()
        door.wait()
    finally:
        if caller is not None:
            caller.stop()


def trees(tmp_path, prepare):
    made = []
    for side in ("headless", "terminal"):
        tree = Tree(tmp_path / side)
        prepare(tree)
        made.append(tree)
    return made


@pytest.mark.parametrize("name,prepare,keys,text,cause", CASES, ids=[c[0] for c in CASES])
def test_failure_names_its_file_and_cause(tmp_path, name, prepare, keys, text, cause):
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    headless_tree, terminal_tree = trees(tmp_path, prepare)
    headless = {}
    worker = threading.Thread(target=run_headless, args=(headless_tree, keys, headless))
    worker.start()

    door = Door(terminal_tree)
    try:
        if keys:
            call(door.caller, door.send, keys)
        terminal_cause = cause.format(root=terminal_tree.root)
        if text != "Could Not Read DOOR.SYS":   # the one failure that ends at once
            # On the screen while the door waits before it ends.
            door.wait_sysop_text(terminal_cause[:60], timeout=20)
            assert door.alive()
        status = door.wait_exit(timeout=30)
        drawn = bytes(door.sysop.data).decode("utf-8", "replace").replace("\r", "")
        # Drawn under the door's own text, and after the terminal is given
        # back written out whole, the text first.
        assert drawn.index(text) < drawn.index(terminal_cause[:60])
        assert terminal_cause in drawn[drawn.rindex(text):]
    finally:
        door.close()
        worker.join(60)
    assert status == 1

    assert "error" not in headless, headless.get("error")
    assert headless["status"] == 1
    assert headless["stdout"] == b""
    lines = headless["stderr"].splitlines()
    headless_cause = cause.format(root=headless_tree.root)
    assert text in lines and headless_cause in lines, headless["stderr"]
    assert lines.index(text) < lines.index(headless_cause)
