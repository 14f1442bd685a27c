"""python3 -m fringel.batch over an archive of series on a Dask cluster started here: a
scheduler and two workers on 127.0.0.1, five series and a broken one."""

import csv
import math
import os
import shutil
import socket
import subprocess
import sys
import time

import pytest

from conftest import SAMPLE


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def cluster():
    """A scheduler and two single-threaded workers; their address."""
    address = f"tcp://127.0.0.1:{free_port()}"
    env = dict(os.environ)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
    processes = [subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port",
                                   address.rsplit(":", 1)[1], "--no-dashboard"], **quiet)]
    for _ in range(2):
        processes.append(subprocess.Popen(["dask-worker", address, "--nthreads", "1",
                                           "--no-dashboard"], **quiet))
    from dask.distributed import Client
    deadline = time.monotonic() + 60
    while True:
        try:
            with Client(address, timeout=5) as client:
                client.wait_for_workers(2, timeout=60)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.5)
    yield address
    for p in processes:
        p.terminate()
    for p in processes:
        p.wait(timeout=30)


@pytest.fixture
def archive(tmp_path):
    """Five series of the sample's exposures and one whose third exposure was cut short."""
    folders = []
    for k in range(6):
        folder = tmp_path / f"series{k}"
        folder.mkdir()
        for exposure in sorted(SAMPLE.glob("exp_0*.bmp")):
            shutil.copy(exposure, folder)
        folders.append(folder)
    broken = folders[-1] / "exp_02.bmp"
    broken.write_bytes(broken.read_bytes()[:3000])
    return folders


def batch(*args):
    return subprocess.run([sys.executable, "-m", "fringel.batch", *map(str, args)],
                          capture_output=True, text=True, timeout=300)


def rows_of(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_an_archive_runs_on_the_cluster_with_a_row_for_every_series(cluster, archive, tmp_path):
    out, orders = tmp_path / "results.csv", tmp_path / "orders"
    done = batch(*archive, "--out", out, "--scheduler", cluster, "--orders-dir", orders)
    assert done.returncode == 1, done.stderr  # one series could not be measured
    assert "6 / 6 series" in done.stderr
    rows = {row["series"]: row for row in rows_of(out)}
    assert set(rows) == {str(folder) for folder in archive}
    for folder in archive[:5]:
        row = rows[str(folder)]
        assert row["status"] == "ok", row["error"]
        assert row["model"] == "mesh"
        # The mesh's wires in each direction's own period: d / b0 across b0, d / a0 across
        # a0 = b0 cos(20 degrees), whose openings' width changes.
        diameters = sorted(float(row[name]) for name in ("diameterToPeriodX",
                                                           "diameterToPeriodY"))
        assert abs(diameters[0] - 51 / 169) < 0.003
        assert abs(diameters[1] - 51 / 169 / math.cos(math.radians(20))) < 0.003
        assert row["alternating"] == "True"
        assert abs(float(row["inclination"]) - 20) < 1
        assert int(row["orders"]) > 100
        assert (orders / f"{folder.name}.csv").exists()
    broken = rows[str(archive[5])]
    assert broken["status"] == "error"
    assert "exp_02.bmp" in broken["error"]

    # Again with the same results: every series is there already, nothing runs or is added.
    again = batch(*archive, "--out", out, "--scheduler", cluster)
    assert again.returncode == 0, again.stderr
    assert len(rows_of(out)) == 6


def test_without_a_scheduler_the_series_run_on_local_workers(archive, tmp_path):
    out = tmp_path / "local.csv"
    done = batch(archive[0], "--out", out, "--workers", "1")
    assert done.returncode == 0, done.stderr
    [row] = rows_of(out)
    assert row["status"] == "ok" and row["series"] == str(archive[0])


def test_usage_mistakes_are_named(tmp_path):
    done = batch(tmp_path / "missing", "--out", tmp_path / "out.csv")
    assert done.returncode == 2 and "is not a folder" in done.stderr
    done = batch(tmp_path, "--out", tmp_path / "out.csv", "--workers", "0")
    assert done.returncode == 2 and "--workers must be 1 or more" in done.stderr
