"""What keeps callers apart: from files outside the areas, from the programs the
door runs, from a node held for ever and from each other's files."""

import pytest

from lumodoor import door_sys_lines

PROMPT = "Main Command : "


def after_the_terminal_is_given_back(door):
    """What the door wrote once it had left the full-screen view: its stderr."""
    data = bytes(door.sysop.data)
    return data[data.rindex(b"\x1b[?1049l"):].decode("latin-1")


def set_config_line(tree, number, value):
    tree.config[number - 1] = value
    tree.write_crlf(tree.root / "start/LUMODISK.CNF", tree.config)


@pytest.mark.parametrize("folder", ["work", "tape"])
def test_a_restore_folder_where_programs_run_refuses_the_start(make_door, folder):
    door = make_door(prepare=lambda tree: set_config_line(tree, 6, str(tree.root / folder)))
    door.expect_sysop("RestoreDir", timeout=15)
    assert door.wait_exit() == 1
    assert f"RestoreDir {door.tree.root / folder} is the " in after_the_terminal_is_given_back(door)
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()
    assert b"RestoreDir" not in door.caller_bytes()


def test_a_restore_folder_on_the_path_refuses_the_start(make_door):
    door = make_door(env_extra=None,
                     prepare=lambda tree: set_config_line(tree, 6, str(tree.root / "bin")))
    door.expect_sysop("is a folder on the PATH", timeout=15)
    assert door.wait_exit() == 1
    assert "is a folder on the PATH" in after_the_terminal_is_given_back(door)
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()


def test_a_second_door_on_the_same_work_folder_ends_at_once(make_door):
    first = make_door()
    first.expect_caller(PROMPT, timeout=15)
    mark = first.caller.mark()
    first.send("c\r")
    first.expect_caller("File Name :", mark)
    first.send("tetris.zip\r\rn\r")
    first.expect_caller(PROMPT, mark)
    work = first.tree.root / "work"
    before = {p.name: p.read_bytes() for p in work.iterdir()}

    second = make_door(prepare=lambda tree: tree.write_crlf(
        tree.root / "bbs/DOOR.SYS",
        door_sys_lines(node="2", main_dir=str(tree.root / "bbs"))))
    second.expect_sysop("is in use by node 1", timeout=15)
    assert second.wait_exit() == 1
    assert f"lumodisk: WorkDir {work} is in use by node 1" in \
        after_the_terminal_is_given_back(second)
    assert b"in use" not in second.caller_bytes()
    after = {p.name: p.read_bytes() for p in work.iterdir()}
    assert after == before
    assert first.alive()
