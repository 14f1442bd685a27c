"""What the tests of the package share: the command line beside it, and the sample series."""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "samples" / "fabric"


@pytest.fixture(scope="session")
def cli():
    """Runs fringel-cli with the arguments given and returns its standard output."""
    program = os.environ.get("FRINGEL_CLI", str(ROOT / "build" / "src" / "cli" / "fringel-cli"))

    def run(*args):
        done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def exposures():
    """The sample series' five exposures, longest first."""
    return sorted(SAMPLE.glob("exp_0*.bmp"))
