import pytest

from lumodoor import DOOR, Door, Tree


@pytest.fixture
def make_door(tmp_path):
    """make_door(prepare=fn(tree), **tree_options) -> a started Door over a fresh BBS tree."""
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    doors = []

    def start(env_extra=None, prepare=None, **options):
        tree = Tree(tmp_path, **options)
        if prepare is not None:
            prepare(tree)
        door = Door(tree, env_extra)
        doors.append(door)
        return door

    yield start
    for door in doors:
        door.close()


def pytest_configure(config):
    # pexpect's PopenSpawn starts its reader thread with the setDaemon() that
    # Python deprecates; the warning is about pexpect, not about the door, and
    # once per headless door it buried what a run had to say.
    config.addinivalue_line(
        "filterwarnings",
        r"ignore:setDaemon\(\) is deprecated:DeprecationWarning:pexpect\.popen_spawn")
