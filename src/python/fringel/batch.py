"""Measure an archive of exposure series on a Dask cluster: one task per series, merge, orders
and fit, one CSV row per series as it finishes.

    python3 -m fringel.batch SERIES_DIR... --out results.csv [--scheduler tcp://HOST:PORT]
        [--workers N] [--orders-dir DIR]

Each folder holds one series: its exposures (the pictures and camera raw files in it, sorted by
name), their times from the files, else from a ``times.txt`` with one time in seconds a line,
else from the shutter table. A series that cannot be measured becomes a row with status
"error" and the sentence that says why, while the others go on. Rows are written as series
finish, so a run that is killed loses nothing done, and a run with the same ``--out`` skips the
series already there. Without ``--scheduler`` the series run on a local cluster of ``--workers``
processes.
"""

import argparse
import csv
import os
import sys
import time

import fringel
from fringel import _fringel

# The values of a row, after "series", "status" and "error".
FIT_COLUMNS = ["model", "diameterToPeriodX", "diameterToPeriodY", "slope", "inclination",
               "alternating", "irregularityX", "irregularityY", "openArea", "zeroOrderEnergy",
               "chi2PerDof", "bic", "ordersUsed"]
COLUMNS = (["series", "status", "error"] + FIT_COLUMNS +
           ["orders", "saturatedPixels", "noSignalPixels"])


def exposures_of(folder):
    """The exposures of a series folder, sorted by name."""
    names = sorted(name for name in os.listdir(folder)
                   if _fringel._is_exposure_name(name)
                   and os.path.isfile(os.path.join(folder, name)))
    return [os.path.join(folder, name) for name in names]


def times_of(folder):
    """The times of ``times.txt`` in the folder (one a line), or None when there is none."""
    path = os.path.join(folder, "times.txt")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip()]
    try:
        return [float(line) for line in lines]
    except ValueError as error:
        raise ValueError(f"{path}: a time is not a number ({error})") from None


def measure_series(folder, orders_dir=None):
    """One series: merge, orders, fit; the row of the results, "error" with the sentence
    when a step cannot be done."""
    row = dict.fromkeys(COLUMNS, "")
    row["series"] = folder
    try:
        files = exposures_of(folder)
        if not files:
            raise ValueError(f"{folder}: no exposures in the folder")
        merged = fringel.merge(files, times=times_of(folder))
        table = fringel.orders(merged)
        if orders_dir:
            table.to_csv(os.path.join(orders_dir, os.path.basename(os.path.normpath(folder)) +
                                      ".csv"))
        fit = fringel.fit(table)
        row.update({name: fit.get(name, "") for name in FIT_COLUMNS})
        row["orders"] = len(table)
        row["saturatedPixels"] = merged.facts["saturatedPixels"]
        row["noSignalPixels"] = merged.facts["noSignalPixels"]
        row["status"] = "ok"
    except (ValueError, OSError, TypeError) as error:
        row["status"] = "error"
        row["error"] = str(error)
    return row


def done_series(out):
    """The series a results file already holds."""
    if not os.path.exists(out):
        return set()
    with open(out, newline="", encoding="utf-8") as f:
        return {row["series"] for row in csv.DictReader(f)}


def progress(done, total, started):
    """done / total, the rate and the time left, on one line of stderr."""
    elapsed = time.monotonic() - started
    rate = done / elapsed if elapsed > 0 else 0.0
    left = (total - done) / rate if rate > 0 else float("nan")
    sys.stderr.write(f"\r{done} / {total} series, {rate:.2f} per second, "
                     f"{left:.0f} s left   ")
    sys.stderr.flush()


def local_cluster(workers):
    """A cluster of ``workers`` single-threaded processes on this machine, every socket of it
    on 127.0.0.1 alone: the scheduler, the workers and their nannies, and the HTTP servers
    they all start (given no address, those listen on every interface, the scheduler's on
    port 8787). The scheduler's dashboard stays off."""
    from dask.distributed import LocalCluster

    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address="127.0.0.1:0",
                        worker_dashboard_address="127.0.0.1:0",
                        scheduler_kwargs={"dashboard": False})


def run(folders, out, scheduler=None, workers=None, orders_dir=None):
    """Measures every folder not yet in ``out`` and appends its row; returns the rows."""
    from dask.distributed import Client, as_completed

    known = done_series(out)
    todo = [folder for folder in folders if folder not in known]
    if orders_dir:
        os.makedirs(orders_dir, exist_ok=True)
    new_file = not os.path.exists(out)
    rows = []
    if scheduler:
        client, cluster = Client(scheduler), None
    else:
        cluster = local_cluster(workers or os.cpu_count() or 1)
        client = Client(cluster)
    try:
        with open(out, "a", newline="", encoding="utf-8") as f:
            writer = csv.DictWriter(f, fieldnames=COLUMNS)
            if new_file:
                writer.writeheader()
                f.flush()
            started = time.monotonic()
            futures = [client.submit(measure_series, folder, orders_dir, pure=False)
                       for folder in todo]
            for done, future in enumerate(as_completed(futures), 1):
                row = future.result()
                writer.writerow(row)
                f.flush()
                os.fsync(f.fileno())
                rows.append(row)
                progress(done, len(todo), started)
            if todo:
                sys.stderr.write("\n")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return rows


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m fringel.batch",
        description="Measure exposure series, one folder each, on a Dask cluster.")
    parser.add_argument("series", nargs="+", metavar="SERIES_DIR",
                        help="a folder holding one series")
    parser.add_argument("--out", required=True, help="the results CSV, appended to")
    parser.add_argument("--scheduler", help="a Dask scheduler's address, tcp://HOST:PORT")
    parser.add_argument("--workers", type=int, help="local worker processes (default: cores)")
    parser.add_argument("--orders-dir", help="also write each series' orders CSV here")
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be 1 or more")
    for folder in args.series:
        if not os.path.isdir(folder):
            parser.error(f"{folder} is not a folder")
    rows = run(args.series, args.out, args.scheduler, args.workers, args.orders_dir)
    failed = sum(row["status"] != "ok" for row in rows)
    if failed:
        sys.stderr.write(f"{failed} of {len(rows)} series could not be measured; "
                         f"see the error column of {args.out}\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
