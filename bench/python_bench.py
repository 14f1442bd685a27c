"""The Python package's benchmarks, run by `make bench` after the C++ ones:

- the package's own cost per call: a 24 MP merge of five exposures and the orders of the
  merged layer, the whole Python call against the core's part of it (goal: under 5 %);
- an archive of 20 series through `python3 -m fringel.batch` on a local cluster of two workers,
  against a shell loop of the three commands (goal: faster);
- every order of a 24 MP layer at once against photutils (exact circular apertures and a
  sigma-clipped median in each annulus, at the positions fringel found), when it is installed.

Prints rows of the benchmark table and appends them to the results file.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import fringel
from fringel import _fringel

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def lattice_scene(height, width, spacing, rng):
    """A layer of Gaussian spots on a noisy background, about one every `spacing` pixels."""
    layer = rng.normal(20, 1, (height, width)).astype(np.float32)
    cy0, cx0 = height / 2 + 0.3, width / 2 + 0.6
    r = 6
    y, x = np.mgrid[-r:r + 1, -r:r + 1]
    for m in range(-int(cx0 // spacing), int(cx0 // spacing) + 1):
        for n in range(-int(cy0 // spacing), int(cy0 // spacing) + 1):
            cx, cy = cx0 + spacing * m + 0.02 * spacing * n, cy0 + spacing * n
            ix, iy = int(cx), int(cy)
            if r <= ix < width - r - 1 and r <= iy < height - r - 1:
                peak = 4e4 * 0.8 ** (abs(m) + abs(n)) + 200
                layer[iy - r:iy + r + 1, ix - r:ix + r + 1] += peak * np.exp(
                    -((x + ix - cx) ** 2 + (y + iy - cy) ** 2) / 8)
    return layer


def timed(call, repeats):
    """The median wall time of `repeats` calls, and of the core's part of them."""
    totals, cores = [], []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        totals.append(time.perf_counter() - start)
        cores.append(_fringel._last_core_seconds())
    return statistics.median(totals), statistics.median(cores)


def ms(seconds):
    if seconds < 0.1:
        return f"{seconds * 1000:.3g} ms"
    return f"{seconds * 1000:.0f} ms" if seconds < 10 else f"{seconds:.1f} s"


def row(job, size, mine, peer, theirs):
    ratio = f"{theirs / mine:.2f}x" if theirs else ""
    return f"| {job} | {size} | {ms(mine)} | {peer} | {ms(theirs) if theirs else ''} | {ratio} | | |"


def overhead_rows(rng):
    scene = lattice_scene(4000, 6000, 160, rng)
    times = [1.0, 0.5, 0.25, 0.125, 0.0625]
    frames = [np.clip(np.round(64 + scene * t * 0.1 + rng.normal(0, 2, scene.shape)), 0, 4095)
              .astype(np.uint16) for t in times]
    rows = []
    merged = fringel.merge(frames, times=times, black=64, saturation=4095, gain=10, read_noise=2)
    total, core = timed(lambda: fringel.merge(frames, times=times, black=64, saturation=4095,
                                              gain=10, read_noise=2), 3)
    rows.append(row("Python merge, 5 exposures: whole call", "6000 x 4000", total,
                    f"the core's part ({100 * (total - core) / core:.1f} % more)", core))
    total, core = timed(lambda: fringel.orders(merged), 3)
    rows.append(row("Python orders: whole call", "6000 x 4000", total,
                    f"the core's part ({100 * (total - core) / core:.1f} % more)", core))
    return rows


def write_pgm(path, samples):
    """A 16-bit greymap, as cameras' tools write them."""
    height, width = samples.shape
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n65535\n" % (width, height))
        f.write(samples.astype(">u2").tobytes())


def batch_rows(cli, workdir, rng):
    """20 series of five 3000 x 2000 exposures (one series, linked into 20 folders, so the
    disk holds it once), with their times in times.txt."""
    scene = lattice_scene(2000, 3000, 120, rng)
    times = [1.0, 0.5, 0.25, 0.125, 0.0625]
    first = os.path.join(workdir, "exposures")
    os.makedirs(first)
    for k, t in enumerate(times):
        write_pgm(os.path.join(first, f"exp_{k}.pgm"),
                  np.clip(np.round(64 + scene * t * 0.1 + rng.normal(0, 2, scene.shape)), 0,
                          4095).astype(np.uint16))
    folders = []
    for k in range(20):
        folder = os.path.join(workdir, f"series{k:02d}")
        os.makedirs(folder)
        for j in range(len(times)):
            os.symlink(os.path.join(first, f"exp_{j}.pgm"), os.path.join(folder, f"exp_{j}.pgm"))
        with open(os.path.join(folder, "times.txt"), "w") as f:
            f.write("\n".join(str(t) for t in times) + "\n")
        folders.append(folder)
    start = time.perf_counter()
    subprocess.run([sys.executable, "-m", "fringel.batch", *folders, "--out",
                    os.path.join(workdir, "results.csv"), "--workers", "2"], check=True,
                   stderr=subprocess.DEVNULL)
    mine = time.perf_counter() - start
    loop = ("set -e; for d in \"$@\"; do "
            f"{cli} merge -o \"$d/merged.tif\" --times {','.join(map(str, times))} "
            "\"$d\"/exp_*.pgm 2>/dev/null; "
            f"{cli} orders \"$d/merged.tif\" --csv \"$d/orders.csv\" >/dev/null; "
            f"{cli} fit \"$d/orders.csv\" --json >/dev/null 2>&1; done")
    start = time.perf_counter()
    subprocess.run(["bash", "-c", loop, "loop", *folders], check=True)
    theirs = time.perf_counter() - start
    return [row("archive: merge, orders, fit per series, 2 local workers",
                "20 series of 5 x 3000 x 2000", mine, "shell loop of fringel-cli", theirs)]


def photutils_rows(rng):
    try:
        from astropy.stats import SigmaClip
        from photutils.aperture import (ApertureStats, CircularAnnulus, CircularAperture,
                                        aperture_photometry)
    except ImportError:
        return [], "photutils is not installed (python3-photutils): its row is left out"
    layer = lattice_scene(4000, 6000, 160, rng)
    table = fringel.orders(layer, max_order=40)
    mine, _ = timed(lambda: fringel.orders(layer, max_order=40), 3)
    columns = table.columns()
    positions = np.column_stack([columns["x"], columns["y"]])
    radius = 0.35 * 160 / 2  # fringel's default with the half orders measured

    def peer():
        apertures = CircularAperture(positions, r=radius)
        annuli = CircularAnnulus(positions, r_in=1.2 * radius, r_out=160 / 2 - radius - 1)
        background = ApertureStats(layer, annuli, sigma_clip=SigmaClip(sigma=3.0)).median
        sums = aperture_photometry(layer, apertures, method="exact")["aperture_sum"]
        return np.asarray(sums) - background * apertures.area

    start = time.perf_counter()
    peer()
    theirs = time.perf_counter() - start
    return [row(f"every order: lattice, rings, exact apertures ({len(table)} points)",
                "6000 x 4000", mine, "photutils (same positions)", theirs)], ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", help="append the rows to this markdown file")
    parser.add_argument("--cli", required=True, help="the fringel-cli to loop over")
    args = parser.parse_args()
    rng = np.random.default_rng(7)
    rows = overhead_rows(rng)
    with tempfile.TemporaryDirectory() as workdir:
        rows += batch_rows(os.path.abspath(args.cli), workdir, rng)
    more, note = photutils_rows(rng)
    rows += more
    text = ["", f"Python package ({platform.python_implementation()} {platform.python_version()},"
            f" numpy {np.__version__}):", "",
            "| job | size | Fringel | peer | peer time | peer / Fringel | | |",
            "|---|---|---|---|---|---|---|---|", *rows]
    if note:
        text += ["", note]
    print("\n".join(text))
    if args.results:
        with open(args.results, "a", encoding="utf-8") as f:
            f.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
