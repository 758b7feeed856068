"""Every recipe of the README's Linux BBS section, as written there, run
with what that BBS hands the door: its own drop files (bbs_drop/, as each
BBS wrote them), the caller on the pty or socket it gives, the stream as it
arrives (ENiGMA's LF as CR LF, no telnet from either), and the whole call
with a real restore and a real rz download."""

import json
import re
import shlex
from pathlib import Path

import pytest

from lumodoor import DOOR
from test_bbs_lines_transfer import transfer_door, typical_call  # noqa: F401 (a fixture)
from test_real_transfer import ESCAPED_RZ_END_LIMIT, RZ_END_LIMIT, TAPE_FILES

HERE = Path(__file__).resolve().parent
README = (HERE.parents[1] / "README.md").read_text()
MANUAL = (HERE.parents[1] / "doc/lumodisk.1").read_text().replace("\\-", "-")
DROP = HERE / "bbs_drop"

# name: (the line as the README gives it, drop file, how the caller comes,
#        the BBS rewrites LF, HOST.CNF lines the recipe asks for, login)
RECIPES = {
    "enigma-stdio": (
        'args: [ "-d", "/srv/bbs/lumodisk{node}", "-f", "{dropFilePath}", "-n", "{node}", '
        '"-l", "stdio" ]',
        "enigma-DOOR.SYS", "pty", True, ["ZMODEM_ESCAPE = yes"],
        r"Test Caller  \[Springfield, USA\] - logged into Lumodisk on: \S+ at 57600bps"),
    "enigma-socket": (
        'args: [ "-d", "/srv/bbs/lumodisk{node}", "-f", "{dropFilePath}", "-n", "{node}", '
        '"-l", "tcp:127.0.0.1:{srvPort}" ]',
        "enigma-DOOR.SYS", "tcp", True, ["ZMODEM_ESCAPE = yes"],
        r"Test Caller  \[Springfield, USA\] - logged into Lumodisk on: \S+ at 57600bps"),
    "enigma-door32": (
        'args: [ "-d", "/srv/bbs/lumodisk{node}", "-f", "{dropFilePath}", "-l", "stdio" ]',
        "enigma-door32.sys", "pty", True, ["ZMODEM_ESCAPE = yes"],
        r"Test Caller - logged into Lumodisk on: \S+ at 115200bps"),
    "synchronet-standard-door.sys": (
        "cmd = lumodisk -f %f -n %# -l stdio",
        "synchronet-pty-DOOR.SYS", "pty", False, [],
        r"Test Caller  \[Springfield, USA\] - logged into Lumodisk on: \S+ at 38400bps"),
    "synchronet-standard-door32.sys": (
        "cmd = lumodisk -f %f -n %# -l stdio",
        "synchronet-pty-DOOR32.SYS", "pty", False, [],
        r"Test Caller - logged into Lumodisk on: \S+ at 38400bps"),
    "synchronet-socket-door32.sys": (
        "cmd = lumodisk -f %f",
        "synchronet-socket-DOOR32.SYS", "door32", False, [],
        r"Test Caller - logged into Lumodisk on: \S+ at 38400bps"),
    "synchronet-socket-door.sys": (
        "cmd = lumodisk -f %f -n %# -l fd:%h",
        "synchronet-pty-DOOR.SYS", "socket", False, [],
        r"Test Caller  \[Springfield, USA\] - logged into Lumodisk on: \S+ at 38400bps"),
}


def command_words(line):
    """The program and its arguments as the BBS would start them."""
    if line.startswith("args: "):
        return ["lumodisk"] + json.loads(line[len("args: "):])
    return shlex.split(line.split("=", 1)[1])


@pytest.mark.parametrize("name", sorted(RECIPES))
def test_each_recipe_is_in_the_readme_and_fits_in_100_characters(name):
    line = RECIPES[name][0]
    assert line in README, line
    words = command_words(line)
    assert len(" ".join(words)) <= 100, words
    # As Synchronet expands it, for a BBS in a folder of some length.
    expanded = " ".join(words).replace("%f", "/home/bbs/sbbs/node12/DOOR32.SYS")
    assert len(expanded.replace("%#", "12").replace("%h", "1234")) <= 100, expanded
    assert " ".join(words[1:]) in MANUAL or line.startswith("args: "), words


def test_the_generic_door32_recipe_is_in_the_readme_and_the_manual():
    recipe = "lumodisk -d /srv/bbs/lumodisk -f /srv/bbs/node1/DOOR32.SYS"
    assert "    " + recipe + "\n" in README and recipe in MANUAL


@pytest.fixture
def recipe_door(transfer_door, tmp_path):
    def make(name):
        line, drop, kind, rewrite_lf, host_extra, _ = RECIPES[name]

        def lay_out(tree):
            tree.drop_path.write_bytes((DROP / drop).read_bytes())
            start = str(tmp_path / "start")
            words = []
            for word in command_words(line):
                word = word.replace("/srv/bbs/lumodisk{node}", start)
                for placeholder in ("{dropFilePath}", "%f"):
                    word = word.replace(placeholder, str(tree.drop_path))
                word = word.replace("{node}", "1").replace("%#", "1")
                words.append(word.replace("%h", "{fd}").replace("{srvPort}", "{port}"))
            # The program found on the BBS's PATH; ENiGMA starts it in the
            # folder of its cmd, Synchronet in the start-up directory.
            env = {"PATH": f"{tmp_path / 'bin'}:{DOOR.parent}:/usr/local/bin:/usr/bin:/bin",
                   "TERM": "xterm", "LANG": "C.UTF-8", "HOME": str(tmp_path)}
            cwd = tmp_path / "bin" if name.startswith("enigma") else tmp_path / "start"
            return dict(rewrite_lf=rewrite_lf, telnet=False, env=env, command=words, cwd=cwd)

        return transfer_door(kind, lay_out=lay_out, door32=None, host_extra=host_extra)

    return make


@pytest.mark.parametrize("name", sorted(RECIPES))
def test_each_recipe_serves_the_whole_call(recipe_door, tmp_path, name):
    door, caller = recipe_door(name)
    escaped = "ZMODEM_ESCAPE = yes" in RECIPES[name][4]
    typical_call(door, caller, tmp_path / "download",
                 ESCAPED_RZ_END_LIMIT if escaped else RZ_END_LIMIT)
    # No telnet reached the caller: no BBS here hands a telnet line.
    assert b"\xff" not in door.caller_bytes().split(b"**\x18B00")[0]
    login = door.tree.log().split("\r\n")[1]
    assert re.fullmatch(r"\d\d:\d\d:\d\d " + RECIPES[name][5], login), login
    for file in ("DOOM.ZIP", "TETRIS.ZIP"):
        assert (tmp_path / "download" / file).read_bytes() == TAPE_FILES["BBS/AREAS/GAMES/"
                                                                          + file]
