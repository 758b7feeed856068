import shutil
import tempfile

import pytest

from lumodoor import DOOR, Door, Tree

_OWN_BASETEMP = pytest.StashKey[str]()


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
    # A node's socket lies in the test's own folder, and a socket's path holds
    # at most 107 bytes: pytest's /tmp/pytest-of-<user>/pytest-<n>/, with the
    # popen-gw<n>/ that each xdist worker adds, left too little of them.  The
    # run's folders go under a short one of its own instead, made here once
    # (the workers are handed it), and removed when every test passed; a
    # failed run's folders stay to be looked at.
    if config.option.basetemp is None and not hasattr(config, "workerinput"):
        config.option.basetemp = tempfile.mkdtemp(prefix="lumo-e2e-")
        config.stash[_OWN_BASETEMP] = config.option.basetemp


def pytest_sessionfinish(session, exitstatus):
    own = session.config.stash.get(_OWN_BASETEMP, None)
    if own is not None and exitstatus == 0:
        shutil.rmtree(own, ignore_errors=True)
