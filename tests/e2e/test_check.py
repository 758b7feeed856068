"""lumodisk --check over the sample door folder laid out as the README says:
clean, it passes every check; with each of a new sysop's common mistakes it
names the mistake with its file and line and exits 1, before a caller meets
it.  Run as an unprivileged user, as a BBS runs its doors, so that a folder
or a tape the door's user cannot use shows."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from lumodoor import BUILD, DOOR

SAMPLE = Path(__file__).resolve().parents[2] / "sample"
NOBODY = 65534
# Files of every area of the sample, large enough that a cut tape ends inside one.
AREA_FILES = {"GAMES/TETRIS.ZIP": 30000, "GAMES/CHESS.ZIP": 30000, "UTILS/QEDIT.ZIP": 30000,
              "DOCS/FAQ.TXT": 30000}


def lay_out(root: Path):
    """The sample copied to <root>/lumodisk, HOST.CNF's /srv/bbs made <root>,
    node 1's folder with the sample's local call, and a sample tape."""
    door_dir = root / "lumodisk"
    shutil.copytree(SAMPLE, door_dir)
    (door_dir / "restore").mkdir(exist_ok=True)   # the checkout keeps it with a .keep
    host = (door_dir / "HOST.CNF").read_text().replace("/srv/bbs", str(root))
    host = host.replace("; MONITOR = /run/lumodisk", f"MONITOR = {root / 'monitor'}")
    (door_dir / "HOST.CNF").write_text(host)
    (root / "node1").mkdir()
    for name in ("DOOR.SYS", "USERINFO.DAT"):
        shutil.copy(door_dir / "local" / name, root / "node1" / name)
    areas = root / "area-files"
    for name, size in AREA_FILES.items():
        (areas / name).parent.mkdir(parents=True, exist_ok=True)
        (areas / name).write_bytes(os.urandom(size))
    subprocess.run([str(door_dir / "make-sample-tape"), str(areas),
                    str(door_dir / "sample-tape.tar")], check=True, capture_output=True,
                   timeout=30)
    bin_dir = root / "bin"
    bin_dir.mkdir()
    for program in ("tar", "sz"):
        (bin_dir / program).symlink_to(shutil.which(program))
    return door_dir


def edit_line(path: Path, number: int, text: str):
    lines = path.read_bytes().splitlines(keepends=True)
    end = lines[number - 1][len(lines[number - 1].rstrip(b"\r\n")):]
    lines[number - 1] = text.encode() + end
    path.write_bytes(b"".join(lines))


def cnf(number, text):
    return lambda root: edit_line(root / "lumodisk/LUMODISK.CNF", number, text)


def append_host(text):
    def edit(root):
        with open(root / "lumodisk/HOST.CNF", "a") as host:
            host.write(text + "\n")
    return edit


def host_drive_left(root):
    host = root / "lumodisk/HOST.CNF"
    host.write_text(host.read_text().replace(f"D: = {root}\n", "D: = /srv/bbs\n"))


def remove(relative):
    return lambda root: (root / relative).unlink()


def chmod(relative, mode):
    return lambda root: os.chmod(root / relative, mode)


def cut_tape(root):
    tape = root / "lumodisk/sample-tape.tar"
    os.truncate(tape, 40000)


def lf_only_door_sys(root):
    path = root / "node1/DOOR.SYS"
    path.write_bytes(path.read_bytes().replace(b"\r\n", b"\n"))


def door32_with_a_closed_handle(root):
    lines = ["2", "77", "38400", "My Linux BBS", "1", "JANE CALLER", "JANE", "20", "60", "1",
             "1"]
    (root / "node1/DOOR32.SYS").write_text("\r\n".join(lines) + "\r\n")


def not_a_tar_tape(root):
    (root / "lumodisk/sample-tape.tar").write_text("TETRIS.ZIP\nCHESS.ZIP\n" * 200)


def remote_call(speed="38400", device="/dev/null"):
    """DOOR.SYS of a caller on COM1 at `speed`; HOST.CNF's COM1 is `device`."""
    def edit(root):
        edit_line(root / "node1/DOOR.SYS", 1, "COM1:")
        edit_line(root / "node1/DOOR.SYS", 2, speed)
        edit_line(root / "node1/DOOR.SYS", 5, speed)
        host = root / "lumodisk/HOST.CNF"
        host.write_text(host.read_text().replace("COM1 = /dev/ttyS0", f"COM1 = {device}"))
    return edit


def monitor_anybody_may_write(root):
    (root / "monitor").mkdir()
    os.chmod(root / "monitor", 0o777)


def read_only_log(root):
    (root / "lumodisk/lumodisk.log").write_text("")
    os.chmod(root / "lumodisk/lumodisk.log", 0o444)


def no_sz(root):
    (root / "bin/sz").unlink()


# (name, the mistake, extra arguments, what the problem line says; None: passes)
CASES = [
    ("clean_sample", None, [], None),
    ("wrong_line_1_folder", cnf(1, "D:\\node9"), [],
     "LUMODISK.CNF line 1: D:\\node9: no such folder {root}/node9"),
    ("wrong_work_dir", cnf(8, "D:\\lumodisk\\wrok"), [],
     "LUMODISK.CNF line 8: WorkDir D:\\lumodisk\\wrok: no such folder {root}/lumodisk/wrok"),
    ("wrong_area", cnf(10, "\\lumodisk\\files\\GAMS"), [],
     "area A, LUMODISK.CNF lines 4 and 10: D:\\lumodisk\\files\\GAMS: no such folder"),
    ("host_drive_left_at_srv_bbs", host_drive_left, [], "/srv/bbs"),
    ("host_line_without_equals", append_host("TAPE /dev/nst0"), [],
     f"HOST.CNF line {len((SAMPLE / 'HOST.CNF').read_text().splitlines()) + 1}: "
     "TAPE /dev/nst0: expected NAME = VALUE"),
    ("no_door_sys", remove("node1/DOOR.SYS"), [],
     "DOOR.SYS: no such file in {root}/node1 (LUMODISK.CNF line 1)"),
    ("door32_handle_not_open", door32_with_a_closed_handle, ["--dropfile", "{root}/node1/DOOR32.SYS"],
     "{root}/node1/DOOR32.SYS line 2: 77: not an open descriptor"),
    ("restore_dir_is_work_dir", cnf(6, "D:\\lumodisk\\work"), [],
     "RestoreDir D:\\lumodisk\\work is the WorkDir (line 8)"),
    ("read_only_work_dir", chmod("lumodisk/work", 0o555), [],
     "LUMODISK.CNF line 8: WorkDir D:\\lumodisk\\work: permission denied"),
    ("read_only_restore_dir", chmod("lumodisk/restore", 0o555), [],
     "LUMODISK.CNF line 6: RestoreDir D:\\lumodisk\\restore: permission denied"),
    ("tape_of_mode_000", chmod("lumodisk/sample-tape.tar", 0), [],
     "the tape {root}/lumodisk/sample-tape.tar cannot be read by this user"),
    ("missing_tape", remove("lumodisk/sample-tape.tar"), [],
     "the tape {root}/lumodisk/sample-tape.tar is not there"),
    ("truncated_tape", cut_tape, [], "cannot be read past"),
    ("no_sz", no_sz, [], "sz: not found on the PATH (it comes with lrzsz)"),
    ("tape_not_a_tar_archive", not_a_tar_tape, [],
     "the tape {root}/lumodisk/sample-tape.tar is not a tar archive"),
    ("remote_call_on_a_device_that_is_there", remote_call(), [], None),
    ("com1_device_missing", remote_call(device="/dev/ttyNONE9"), [],
     "DOOR.SYS line 1: COM1, HOST.CNF COM1: /dev/ttyNONE9: No such file or directory"),
    ("port_speed_zero", remote_call(speed="0"), [],
     "DOOR.SYS line 5: the port does not run at 0 bit/s"),
    ("monitor_folder_anybody_may_write", monitor_anybody_may_write, [],
     "monitor folder (HOST.CNF MONITOR): {root}/monitor: anybody may write in the folder"),
    ("read_only_log", read_only_log, [],
     "HOST.CNF LOG: {root}/lumodisk/lumodisk.log: Permission denied"),
    ("trailing_blank", cnf(8, "D:\\lumodisk\\work "), [],
     "LUMODISK.CNF line 8: \"D:\\lumodisk\\work \": ends in a blank"),
    ("control_bytes_shown_as_question_marks", cnf(8, "D:\\lumodisk\\work\x1b[2J "), [],
     "LUMODISK.CNF line 8: \"D:\\lumodisk\\work?[2J \": ends in a blank"),
    ("trailing_backslash", cnf(10, "\\lumodisk\\files\\GAMES\\"), [],
     "LUMODISK.CNF line 10: \"\\lumodisk\\files\\GAMES\\\": ends in \"\\\""),
    ("lf_only_door_sys", lf_only_door_sys, [], None),
]


@pytest.fixture
def board():
    if not DOOR.exists():
        pytest.fail(f"{DOOR} is not built")
    # Not pytest's tmp_path: its folders are root's alone, and the check runs
    # as another user.
    root = Path(tempfile.mkdtemp(prefix="lumo-check-"))
    os.chmod(root, 0o755)
    try:
        yield root
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_check(root: Path, *args):
    """lumodisk --check in the door folder, as an unprivileged user when the
    tests run as root."""
    command = [str(DOOR), "--check", *args]
    if os.geteuid() == 0:
        for path in [root, *root.rglob("*")]:
            os.lchown(path, NOBODY, NOBODY)
        command = [shutil.which("setpriv"), f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   *command]
    env = {"PATH": f"{root / 'bin'}", "LANG": "C.UTF-8", "HOME": str(root)}
    done = subprocess.run(command, cwd=root / "lumodisk", env=env, capture_output=True,
                          text=True, timeout=60)
    return done


@pytest.mark.parametrize("name,mistake,args,problem", CASES, ids=[c[0] for c in CASES])
def test_check_names_each_mistake_with_its_file_and_line(board, name, mistake, args, problem):
    lay_out(board)
    if mistake is not None:
        mistake(board)
    done = run_check(board, *[a.format(root=board) for a in args])
    lines = done.stdout.splitlines()
    assert done.stderr == ""
    assert "\x1b" not in done.stdout
    assert lines and all(line.startswith(("ok: ", "problem: ")) for line in lines[:-1]), lines
    problems = [line for line in lines if line.startswith("problem: ")]
    if problem is None:
        assert done.returncode == 0, "\n".join(problems)
        assert problems == []
        assert lines[-1].startswith("lumodisk --check: all ")
        return
    assert done.returncode == 1, done.stdout
    wanted = problem.format(root=board)
    assert any(wanted in line for line in problems), (wanted, problems)
    assert lines[-1].endswith(" found a problem")


def test_a_clean_check_looks_at_every_part_of_the_board(board):
    lay_out(board)
    done = run_check(board)
    assert done.returncode == 0, done.stdout
    out = done.stdout
    for part in ("HOST.CNF: ", "LUMODISK.CNF: 19 lines", "drop file ", "RestoreDir",
                 "WorkDir: MAIN and MAING", "USERINFO.DAT", "area A, ", "area B, ", "area D, ",
                 "RESTORE.BAT runs EZTAPE: ", "DOWNLOAD.BAT runs DSZ: ", "tar: ", "sz: ",
                 "a tar archive of ", "monitor folder: ", "HOST.CNF LOG: "):
        assert part in out, part
    assert "area C" not in out   # not offered
    assert "2 files on the tape under BBS/lumodisk/files/GAMES" in out
    # It takes no call: nothing is written in WorkDir.
    assert sorted(p.name for p in (board / "lumodisk/work").iterdir()) == [
        "AREAMEN", "AREAMENG", "MAIN", "MAING"]


def test_check_finds_every_mistake_at_once(board):
    lay_out(board)
    cnf(8, "D:\\lumodisk\\wrok")(board)
    cnf(11, "\\lumodisk\\files\\UTILZ")(board)
    no_sz(board)
    done = run_check(board)
    problems = [line for line in done.stdout.splitlines() if line.startswith("problem: ")]
    assert done.returncode == 1
    assert len(problems) == 3, problems
    assert done.stdout.splitlines()[-1].startswith("lumodisk --check: 3 of ")
