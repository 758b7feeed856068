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


def restore_tetris(door):
    """Picks the games area, lists TETRIS.ZIP and restores it (the stub tape
    program puts it into RESTORE)."""
    for text, wanted in (("a\r", "What file area ? : "), ("a\r", PROMPT), ("c\r", "File Name :"),
                         ("tetris.zip\r", "File Name :"), ("\r", "(y/n)"), ("n\r", PROMPT),
                         ("r\r", "(Y/N) : "), ("y\r", PROMPT)):
        mark = door.caller.mark()
        door.send(text)
        door.expect_caller(wanted, mark, timeout=15)


@pytest.mark.parametrize("next_user,kept", [("JANE DOE", False), ("JOHN SMITH", True)])
def test_work_files_left_by_a_hang_up_are_for_the_same_caller_only(make_door, next_user, kept):
    def tape_that_restores(tree):
        tree.stub("eztape", f"echo data > '{tree.root / 'restore/TETRIS.ZIP'}'\n")

    first = make_door(prepare=tape_that_restores)
    first.expect_caller(PROMPT, timeout=15)
    restore_tetris(first)
    root = first.tree.root
    assert (root / "restore/TETRIS.ZIP").exists()
    first.hang_up()
    assert first.wait_exit() == 0

    second = make_door(prepare=lambda tree: (tape_that_restores(tree), tree.write_crlf(
        tree.root / "bbs/DOOR.SYS", door_sys_lines(user=next_user, main_dir=str(tree.root / "bbs")))))
    second.expect_caller(PROMPT, timeout=15)
    assert (root / "work/FILES.DAT").exists() == kept
    assert (root / "work/RESTORE.RPF").exists() == kept
    assert (root / "restore/TETRIS.ZIP").exists() == kept
    mark = second.caller.mark()
    second.send("d\r")
    if kept:
        second.expect_caller("Are you ready to Download ? (Y/N) : ", mark)
    else:
        second.expect_caller("You haven't RESTORED any files yet!", mark)
