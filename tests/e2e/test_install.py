"""The door package as a sysop gets it: cmake --install into a fresh prefix,
the manual page rendered by man, and the sample door folder copied, its
paths edited to a temporary folder as the sample's README says, serving a
typical call with the installed programs: the real tape restore from an
archive that make-sample-tape made, and a real Zmodem download."""

import os
import re
import shutil
import subprocess
from pathlib import Path
from types import SimpleNamespace

import pytest

from lumodoor import (BUILD, DOOR, Door, PROMPT, ZmodemCaller, answer, make_restore_list, pick_area,
                      view_listing, wait_until)

REPO = Path(__file__).resolve().parents[2]

SAMPLE_FILES = ["LUMODISK.CNF", "HOST.CNF", "README", "make-sample-tape",
                "work/MAIN", "work/MAING", "work/AREAMEN", "work/AREAMENG",
                "files/GAMES/files.bbs", "files/GAMES/files.bbsG",
                "files/UTILS/files.bbs", "files/DOCS/files.bbs",
                "local/DOOR.SYS", "local/USERINFO.DAT"]
AREA_FILES = {"GAMES/TETRIS.ZIP": b"tetris " * 3000 + bytes(range(256)),
              "GAMES/CHESS.ZIP": b"chess\x18\x11\x13" * 500,
              "UTILS/QEDIT.ZIP": b"qedit"}


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    where = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(where)], check=True,
                   capture_output=True, timeout=60)
    return where


def test_install_puts_the_programs_the_page_and_the_sample_in_place(prefix):
    for name in ("lumodisk", "eztape", "dsz"):
        program = prefix / "bin" / name
        assert program.is_file() and os.access(program, os.X_OK), name
    assert sorted(p.name for p in (prefix / "bin").iterdir()) == ["dsz", "eztape", "lumodisk"]
    assert (prefix / "share/man/man1/lumodisk.1").is_file()
    sample = prefix / "share/lumodisk/sample"
    for name in SAMPLE_FILES:
        assert (sample / name).is_file(), name
    assert os.access(sample / "make-sample-tape", os.X_OK)
    assert (sample / "restore").is_dir() and not any((sample / "restore").iterdir())
    version = subprocess.run([str(prefix / "bin/lumodisk"), "--version"], capture_output=True,
                             text=True, check=True).stdout.split()[-1]
    page = (prefix / "share/man/man1/lumodisk.1").read_text()
    assert page.startswith(f'.TH LUMODISK 1 "2026" "lumodisk {version}"')


def rendered(page: Path):
    """The page as man shows it at 80 columns; man's and groff's warnings on stderr."""
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LANG="C.UTF-8")
    done = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True,
                          text=True, env=env, timeout=30)
    assert done.returncode == 0, done.stderr
    assert done.stderr == "", done.stderr
    return re.sub(".\b", "", done.stdout)


def test_the_manual_page_renders_without_warnings_and_has_every_part(prefix):
    text = rendered(prefix / "share/man/man1/lumodisk.1")
    sections = re.findall(r"^([A-Z][A-Z .0-9]+)$", text, re.M)
    for part in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "LUMODISK.CNF", "HOST.CNF",
                 "DOOR.SYS", "USERINFO.DAT", "THE TAPE", "EXIT STATUS", "SIGNALS",
                 "FILES WRITTEN"):
        assert part in sections, (part, sections)
    assert r"1:\<line 7>\<area path>\<NAME>" in text
    for name in ("COM1", "TAPE", "SPEAKER", "MONITOR", "LOG", "SHELL"):
        assert re.search(rf"^\s+{name}\b", text, re.M), name


def test_the_manual_page_has_every_option_of_the_help(prefix):
    helptext = subprocess.run([str(prefix / "bin/lumodisk"), "--help"], capture_output=True,
                              text=True, check=True).stdout
    options = set(re.findall(r"(?<![\w-])(--?[a-zA-Z][\w-]*)", helptext))
    assert {"--help", "--version", "--directory"} <= options
    text = rendered(prefix / "share/man/man1/lumodisk.1")
    options_part = text[text.index("\nOPTIONS\n"):text.index("\nLUMODISK.CNF\n")]
    for option in sorted(options):
        assert re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", options_part), option


def copy_sample(prefix: Path, root: Path, com1: str):
    """The sample door folder as a sysop sets it up under root instead of /srv/bbs."""
    door_dir = root / "lumodisk"
    shutil.copytree(prefix / "share/lumodisk/sample", door_dir)
    for name in ("LUMODISK.CNF", "HOST.CNF"):
        path = door_dir / name
        text = path.read_text().replace("/srv/bbs", str(root))
        text = re.sub(r"(?m)^COM1 = .*$", f"COM1 = {com1}", text)
        # A monitor folder of its own: no other test's node 1 is met there.
        text = re.sub(r"(?m)^; MONITOR = .*$", f"MONITOR = {root / 'monitor'}", text)
        path.write_text(text)
    (root / "node1").mkdir()
    return door_dir


def make_tape(door_dir: Path, root: Path):
    areas = root / "area-files"
    for name, data in AREA_FILES.items():
        (areas / name).parent.mkdir(parents=True, exist_ok=True)
        (areas / name).write_bytes(data)
    done = subprocess.run([str(door_dir / "make-sample-tape"), str(areas),
                           str(door_dir / "sample-tape.tar")],
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    assert "holds 3 files under BBS/lumodisk/files/" in done.stdout
    members = subprocess.run(["tar", "-tf", str(door_dir / "sample-tape.tar")],
                             capture_output=True, text=True, check=True).stdout.split()
    assert "BBS/lumodisk/files/GAMES/TETRIS.ZIP" in members


def door_sys(port, speed):
    lines = [""] * 40
    for number, value in {1: port, 2: speed, 3: "8", 4: "1", 5: speed, 10: "JANE CALLER",
                          11: "RIVERTON", 15: "20", 19: "60", 20: "NG", 21: "23",
                          35: "THE SYSOP", 40: "Y"}.items():
        lines[number - 1] = value
    return "\r\n".join(lines) + "\r\n"


def env_for(prefix: Path, root: Path):
    return {"PATH": f"{prefix / 'bin'}:/usr/local/bin:/usr/bin:/bin", "TERM": "xterm",
            "LANG": "C.UTF-8", "HOME": str(root)}


def test_the_sample_folder_serves_a_typical_call(prefix, tmp_path):
    root = tmp_path / "bbs"
    root.mkdir()
    master, slave = os.openpty()
    door_dir = copy_sample(prefix, root, os.ttyname(slave))
    make_tape(door_dir, root)
    (root / "node1/DOOR.SYS").write_text(door_sys("COM1:", "38400"))
    info = ["JANE CALLER", "38400"] + ["-"] * 9 + ["RIVERTON"] + ["-"] * 6
    (root / "node1/USERINFO.DAT").write_text("\r\n".join(info) + "\r\n")

    tree = SimpleNamespace(root=root, line_master=master, line_slave=slave)
    door = Door(tree, env_extra=env_for(prefix, root), program=prefix / "bin/lumodisk",
                cwd=door_dir)
    caller = ZmodemCaller(door, tmp_path / "downloads")
    try:
        door.expect_caller(PROMPT, timeout=15)
        pick_area(door)
        view_listing(door, "TETRIS.ZIP    Falling blocks, the classic")
        make_restore_list(door, "tetris.zip", "CHESS.ZIP")
        answer(door, "r\r", "Are you ready to restore? (Y/N) : ")
        answer(door, "y\r", PROMPT, timeout=30)
        answer(door, "d\r", "Are you ready to Download ? (Y/N) : ")
        answer(door, "y\r", PROMPT, timeout=60)
        assert caller.wait_all(timeout=40)
        answer(door, "!\r", "Returning to My Linux BBS.")
        assert door.wait_exit() == 0
    finally:
        caller.close()
        door.close()

    assert sorted(s.status for s in caller.sessions) == [0, 0]
    assert (tmp_path / "downloads/TETRIS.ZIP").read_bytes() == AREA_FILES["GAMES/TETRIS.ZIP"]
    assert (tmp_path / "downloads/CHESS.ZIP").read_bytes() == AREA_FILES["GAMES/CHESS.ZIP"]
    assert (door_dir / "restore/TETRIS.ZIP").exists()
    log = (door_dir / "work/ACTIVITY.LOG").read_text("latin-1")
    assert "JANE CALLER  [RIVERTON] - logged into Lumodisk" in log
    assert "Signed off NORMALLY." in log
    # HOST.CNF's LOG, beside it: the restore's and the download's outcomes.
    diagnostic = (door_dir / "lumodisk.log").read_text("latin-1")
    assert "JANE CALLER, 38400 bps" in diagnostic
    assert "eztape: 2 of 2 files restored" in diagnostic
    assert diagnostic.count("dsz exited with status 0") == 2


def test_the_sample_local_call_reaches_the_menu(prefix, tmp_path):
    """The README's test before callers see the door: the local DOOR.SYS and
    USERINFO.DAT copied into the node's folder, the door run in its folder."""
    root = tmp_path / "bbs"
    root.mkdir()
    door_dir = copy_sample(prefix, root, "/dev/null")
    for name in ("DOOR.SYS", "USERINFO.DAT"):
        shutil.copy(door_dir / "local" / name, root / "node1" / name)
    tree = SimpleNamespace(root=root, line_master=None, line_slave=None)
    door = Door(tree, env_extra=env_for(prefix, root), program=prefix / "bin/lumodisk",
                cwd=door_dir)
    try:
        door.wait_sysop_text(PROMPT, timeout=20)
        door.key("!\r")
        door.wait_sysop_text("Returning to My Linux BBS.")
        assert door.wait_exit() == 0
    finally:
        door.close()
    log = (door_dir / "work/ACTIVITY.LOG").read_bytes().decode("latin-1")
    assert "SYSOP TEST  [MY TOWN] - logged into Lumodisk" in log
    assert log.split("\r\n")[1].endswith("logged into Lumodisk: LOCALLY ")


def serve_one_call(door):
    door.expect_caller(PROMPT, timeout=15)
    answer(door, "!\r", "Returning to My Linux BBS.")
    assert door.wait_exit() == 0


def test_two_nodes_from_the_sample_run_at_once(prefix, tmp_path):
    """The README's second node, made while node 1 is in use: the installed
    sample again, node 1's edited files over it, lines 1, 9, 6 and 8 and COM1
    of its own; none of node 1's log or work files come along, and both
    nodes then serve a caller at once."""
    root = tmp_path / "bbs"
    root.mkdir()
    lines = [os.openpty() for _ in range(2)]
    node1 = copy_sample(prefix, root, os.ttyname(lines[0][1]))
    (root / "node2").mkdir()
    for number, name in ((1, "ANN ONE"), (2, "BOB TWO")):
        sys_lines = door_sys("COM1:", "38400").split("\r\n")
        sys_lines[3], sys_lines[9] = str(number), name
        (root / f"node{number}/DOOR.SYS").write_text("\r\n".join(sys_lines))
        info = [name, "38400"] + ["-"] * 9 + ["TOWN"] + ["-"] * 6
        (root / f"node{number}/USERINFO.DAT").write_text("\r\n".join(info) + "\r\n")

    def door_of(line, folder):
        # Each door closes what it is given: a copy of the line's two ends.
        tree = SimpleNamespace(root=root, line_master=os.dup(line[0]), line_slave=os.dup(line[1]))
        return Door(tree, env_extra=env_for(prefix, root), headless=True,
                    program=prefix / "bin/lumodisk", cwd=folder)

    first = door_of(lines[0], node1)
    try:
        serve_one_call(first)
    finally:
        first.close()

    node2 = root / "lumodisk2"
    shutil.copytree(prefix / "share/lumodisk/sample", node2)
    for name in ("LUMODISK.CNF", "HOST.CNF", "work/MAIN", "work/MAING", "work/AREAMEN",
                 "work/AREAMENG"):
        shutil.copy(node1 / name, node2 / name)
    cnf = (node2 / "LUMODISK.CNF").read_text().split("\n")
    cnf[0] = cnf[8] = "D:\\node2"
    cnf[5] = "D:\\lumodisk2\\restore"
    cnf[7] = "D:\\lumodisk2\\work"
    (node2 / "LUMODISK.CNF").write_text("\n".join(cnf))
    host = (node2 / "HOST.CNF").read_text()
    (node2 / "HOST.CNF").write_text(
        re.sub(r"(?m)^COM1 = .*$", f"COM1 = {os.ttyname(lines[1][1])}", host))
    assert not (node2 / "work/ACTIVITY.LOG").exists()
    assert not any((node2 / "restore").iterdir())

    doors = []
    try:
        for line, folder in zip(lines, (node1, node2)):
            doors.append(door_of(line, folder))
        for door in doors:
            door.expect_caller(PROMPT, timeout=15)
        for door in doors:
            answer(door, "!\r", "Returning to My Linux BBS.")
            assert door.wait_exit() == 0
    finally:
        for door in doors:
            door.close()
        for line in lines:
            for fd in line:
                os.close(fd)
    for folder, name, calls in ((node1, "ANN ONE", 2), (node2, "BOB TWO", 1)):
        log = (folder / "work/ACTIVITY.LOG").read_bytes().decode("latin-1")
        assert f"{name}  [TOWN] - logged into Lumodisk" in log
        assert log.count("logged into Lumodisk") == calls


def test_the_remote_test_call_works_as_the_readme_writes_it(prefix, tmp_path):
    """DOOR.SYS line 1 turned to COM1: by the README's sed, socat's pty pair
    for the line, a caller on one end and the door with --line on the other."""
    root = tmp_path / "bbs"
    root.mkdir()
    door_dir = copy_sample(prefix, root, "/dev/null")
    shutil.copy(door_dir / "local/USERINFO.DAT", root / "node1/USERINFO.DAT")
    subprocess.run(f"sed '1s/COM0:/COM1:/' local/DOOR.SYS > {root}/node1/DOOR.SYS", shell=True,
                   cwd=door_dir, check=True, timeout=10)
    assert (root / "node1/DOOR.SYS").read_bytes().startswith(b"COM1:\r\n38400\r\n")
    com1, far = tmp_path / "lumodisk-com1", tmp_path / "lumodisk-caller"
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={com1}",
                              f"pty,raw,echo=0,link={far}"], stderr=subprocess.PIPE)
    try:
        wait_until(lambda: com1.exists() and far.exists(), timeout=10, what="socat's pty pair")
        caller = os.open(far, os.O_RDWR | os.O_NOCTTY)
        tree = SimpleNamespace(root=root, line_master=caller, line_slave=None)
        door = Door(tree, env_extra=env_for(prefix, root), program=prefix / "bin/lumodisk",
                    cwd=door_dir, args=["--line", str(com1)])
        try:
            door.expect_caller("Tape Restore Door", timeout=15)
            door.expect_caller(PROMPT, timeout=15)
            answer(door, "!\r", "Returning to My Linux BBS.")
            assert door.wait_exit() == 0
        finally:
            door.close()
    finally:
        socat.kill()
        socat.wait()
    log = (door_dir / "work/ACTIVITY.LOG").read_bytes().decode("latin-1")
    assert "SYSOP TEST  [MY TOWN] - logged into Lumodisk" in log


def edit_list(text):
    """The HOST.CNF names and LUMODISK.CNF line numbers a list of lines to
    edit names."""
    text = " ".join(text.replace("`", "").split())
    host = re.search(r"HOST\.CNF:? (.*?); LUMODISK\.CNF", text).group(1)
    numbers = re.search(r"LUMODISK\.CNF:? lines ([\d, and to]+)", text).group(1)
    lines = set()
    for part in re.split(r",|\band\b", numbers):
        ends = [int(n) for n in re.findall(r"\d+", part)]
        lines |= set(range(ends[0], ends[-1] + 1)) if ends else set()
    return set(re.findall(r"[A-Z0-9]+:?", host)), lines


def test_the_readme_the_manual_and_the_sample_name_the_same_lines_to_edit():
    readme = (REPO / "README.md").read_text()
    step = readme[readme.index("3. **Edit these lines**"):readme.index("4. **Point TAPE")]
    page = (REPO / "doc/lumodisk.1").read_text()
    example = page[page.index(".SH EXAMPLE"):page.index(".SH SEE ALSO")]
    example = re.sub(r"\\f[IPBR]", "", example)
    notes = (REPO / "sample/README").read_text()
    table = notes[notes.index("Edit these lines"):notes.index("The tape\n")]
    sample_host = set(re.findall(r"^  HOST\.CNF (\S+)", table, re.M))
    sample_lines = set()
    for numbers in re.findall(r"^  LUMODISK\.CNF ([\d, and-]+?)\s{2}", table, re.M):
        for part in re.split(r",|\band\b", numbers):
            ends = [int(n) for n in re.findall(r"\d+", part)]
            sample_lines |= set(range(ends[0], ends[-1] + 1)) if ends else set()
    assert edit_list(step) == (sample_host, sample_lines)
    assert edit_list(example) == (sample_host, sample_lines)


def test_the_checkouts_sample_has_its_restore_folder():
    # Copied from the checkout rather than installed, the sample still has
    # RestoreDir, or eztape finds no target for the first restore.
    checkout = Path(__file__).resolve().parents[2]
    assert (checkout / "sample/restore").is_dir()
    tracked = subprocess.run(["git", "ls-files", "sample/restore"], cwd=checkout,
                             capture_output=True, text=True)
    if tracked.returncode == 0:   # a checkout, not an unpacked tarball
        assert tracked.stdout.strip(), "sample/restore holds no tracked file"
