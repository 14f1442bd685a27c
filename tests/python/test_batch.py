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
    # Every socket on 127.0.0.1, the HTTP servers too (without an address they take every
    # interface), as the README shows for a real cluster's own interface.
    processes = [subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port",
                                   address.rsplit(":", 1)[1], "--no-dashboard",
                                   "--dashboard-address", "127.0.0.1:0"], **quiet)]
    for _ in range(2):
        processes.append(subprocess.Popen(["dask-worker", address, "--host", "127.0.0.1",
                                           "--nthreads", "1", "--no-dashboard",
                                           "--dashboard-address", "127.0.0.1:0"], **quiet))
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


def listening_addresses():
    """The local addresses of every listening TCP socket on this machine, from /proc."""
    found = set()
    for table, width in (("/proc/net/tcp", 8), ("/proc/net/tcp6", 32)):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if fields[3] != "0A":  # LISTEN
                continue
            address, port = fields[1].split(":")
            found.add((address, int(port, 16)))
    return found


def is_loopback(address):
    """True for 127.0.0.1 (little-endian hex in /proc) and ::1 or ::ffff:127.0.0.1."""
    return address in ("0100007F", "00000000000000000000000001000000",
                       "0000000000000000FFFF00000100007F")


def test_the_local_cluster_listens_on_127_0_0_1_alone():
    from dask.distributed import Client
    from fringel.batch import local_cluster

    before = listening_addresses()
    with local_cluster(2) as cluster, Client(cluster) as client:
        client.wait_for_workers(2, timeout=60)
        opened = listening_addresses() - before
        assert cluster.scheduler_address.startswith("tcp://127.0.0.1:")
        assert all(w.startswith("tcp://127.0.0.1:") for w in client.scheduler_info()["workers"])
    assert opened, "the cluster opened no socket that this test can see"
    assert all(is_loopback(address) for address, _ in opened), sorted(opened)


def test_usage_mistakes_are_named(tmp_path):
    done = batch(tmp_path / "missing", "--out", tmp_path / "out.csv")
    assert done.returncode == 2 and "is not a folder" in done.stderr
    done = batch(tmp_path, "--out", tmp_path / "out.csv", "--workers", "0")
    assert done.returncode == 2 and "--workers must be 1 or more" in done.stderr
