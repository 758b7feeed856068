"""What keeps callers apart: from files outside the areas, from the programs the
door runs, from a node held for ever and from each other's files."""

import pytest

PROMPT = "Main Command : "


def set_config_line(tree, number, value):
    tree.config[number - 1] = value
    tree.write_crlf(tree.root / "start/LUMODISK.CNF", tree.config)


@pytest.mark.parametrize("folder", ["work", "tape"])
def test_a_restore_folder_where_programs_run_refuses_the_start(make_door, folder):
    door = make_door(prepare=lambda tree: set_config_line(tree, 6, str(tree.root / folder)))
    door.expect_sysop("RestoreDir", timeout=15)
    assert door.wait_exit() == 1
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()
    assert b"RestoreDir" not in door.caller_bytes()


def test_a_restore_folder_on_the_path_refuses_the_start(make_door):
    door = make_door(env_extra=None,
                     prepare=lambda tree: set_config_line(tree, 6, str(tree.root / "bin")))
    door.expect_sysop("is a folder on the PATH", timeout=15)
    assert door.wait_exit() == 1
    assert not (door.tree.root / "work/ACTIVITY.LOG").exists()
