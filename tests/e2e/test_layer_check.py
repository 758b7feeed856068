"""scripts/check-layers over a small tree of its own: an include the layering
allows passes, one against it fails and is named by file and line."""

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


def run_check(tmp_path, files):
    """files: {path: [included paths]}; every included path is made too."""
    (tmp_path / "scripts").mkdir()
    shutil.copy(CHECK, tmp_path / "scripts" / "check-layers")
    for who, includes in files.items():
        for what in includes:
            target = tmp_path / what if "/" in what else (tmp_path / who).parent / what
            if what != "nothere.h":
                target.parent.mkdir(parents=True, exist_ok=True)
                target.touch()
        source = tmp_path / who
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_text("// a unit\n\n" + "".join(f'#include "{w}"\n' for w in includes))
    done = subprocess.run([sys.executable, str(tmp_path / "scripts" / "check-layers")],
                          capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


@pytest.mark.parametrize("who, what", [
    ("door/a.cpp", "platform/dos/dos_files.h"),
    ("door/a.cpp", "dev/serial.h"),
    ("app/main.cpp", "platform/linux/factories.h"),
    ("tools/a.cpp", "platform/linux/child_process.h"),
    ("platform/dos/a.cpp", "platform/failure_report.h"),
    ("platform/linux/a.cpp", "platform/shell/batch_parser.h"),
    ("tests/door/a_test.cpp", "platform/linux/termination_signals.h"),
    ("fuzz/a_fuzzer.cpp", "app/door_config.h"),
    ("bench/a/a.cpp", "tests/fakes/stub_serial_line.h"),
    ("dev/a.cpp", "b.h"),
])
def test_an_include_the_layering_allows_passes(tmp_path, who, what):
    assert run_check(tmp_path, {who: [what]}) == (0, "")


@pytest.mark.parametrize("who, what", [
    ("door/a.cpp", "platform/linux/factories.h"),
    ("door/a.cpp", "platform/dos/dos_path.h"),
    ("door/a.cpp", "app/startup.h"),
    ("dev/a.cpp", "platform/linux/termination_signals.h"),
    ("app/a.cpp", "platform/pc/text_screen.h"),
    ("tools/a.cpp", "platform/linux/factories.h"),
    ("platform/pc/a.cpp", "platform/dos/dos_files.h"),
    ("platform/dos/a.cpp", "platform/host_config.h"),
    ("platform/linux/a.h", "door/door.h"),
    ("platform/services.cpp", "platform/pc/text_screen.h"),
    ("platform/host_config.cpp", "platform/dos/dos_path.h"),
    ("door/a.cpp", "tests/fakes/fake_platform.h"),
    ("tests/fakes/a.h", "tests/fixtures/fake_platform_test.h"),
    ("dev/a.cpp", "nothere.h"),
])
def test_an_include_against_the_layering_fails_naming_file_and_line(tmp_path, who, what):
    code, out = run_check(tmp_path, {who: [what]})
    assert code == 1
    assert out.startswith(f"{who}:3: ") and what in out and out.count("\n") == 1
