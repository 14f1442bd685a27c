"""merge, orders and fit from Python against the command line on the same input: the merge's
planes bit for bit, the orders' and the fit's texts to the last digit."""

import json
import os
import signal
import threading
import time

import numpy as np
import pytest

import fringel


def write_pgm(path, samples):
    """A 16-bit greymap, as cameras' tools write them."""
    height, width = samples.shape
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n65535\n" % (width, height))
        f.write(samples.astype(">u2").tobytes())


def test_the_version_is_the_command_lines(cli):
    assert cli("--version").startswith("fringel-cli " + fringel.__version__ + " ")


def test_merge_orders_and_fit_equal_the_command_line(cli, exposures, tmp_path):
    merged = fringel.merge(exposures)
    cli("merge", "-o", tmp_path / "merged.tif", *exposures)
    facts = json.loads(cli("merge", "-o", tmp_path / "again.tif", "--json", *exposures))
    assert merged.facts == facts
    back = fringel.read_radiance(tmp_path / "merged.tif")
    for name in ("value", "sigma", "count", "flags"):
        mine, theirs = getattr(merged, name), getattr(back, name)
        assert mine.dtype == np.float32 and mine.shape == theirs.shape
        assert np.array_equal(mine, theirs, equal_nan=True), name

    table = fringel.orders(merged)
    assert table.to_json() == cli("orders", tmp_path / "merged.tif", "--json")
    table.to_csv(tmp_path / "mine.csv")
    cli("orders", tmp_path / "merged.tif", "--csv", tmp_path / "theirs.csv")
    assert (tmp_path / "mine.csv").read_text() == (tmp_path / "theirs.csv").read_text()

    fitted = fringel.fit(table, wavelength=632.8, distance=300, pixel=5)
    assert fitted == json.loads(cli("fit", tmp_path / "theirs.csv", "--json", "--wavelength",
                                    "632.8", "--distance", "300", "--pixel", "5"))
    assert fitted["model"] == "mesh"
    assert fringel.fit(tmp_path / "theirs.csv", model="weave")["model"] == "weave"
    # Every model told in the same terms, the mesh's own family among them.
    assert [m["model"] for m in fitted["models"]] == [
        "mesh", "weave", "trapezium-alternating", "trapezium-aligned"]
    assert fitted["alternating"] is True and fitted["slopeAcross"] in ("x", "y")
    assert abs(fitted["inclination"] - 20) < 1
    forced = fringel.fit(table, model="trapezium-alternating")
    assert forced["model"] == "trapezium-alternating" and len(forced["models"]) == 1
    with pytest.raises(ValueError, match="trapezium-aligned"):
        fringel.fit(table, model="trapezium")


def test_the_planes_are_views_of_the_result_and_cannot_be_changed(exposures):
    merged = fringel.merge(exposures)
    value = merged.value
    assert not value.flags.writeable and not value.flags.owndata
    del merged  # the view keeps the planes alive
    assert np.isfinite(value).all()
    with pytest.raises(ValueError):
        value[0, 0] = 1


@pytest.mark.parametrize("layout", [
    lambda f: f,                               # read in place
    np.asfortranarray,                         # column order
    lambda f: f.astype(">u2"),                 # big-endian
    lambda f: np.tile(f, 2)[:, : f.shape[1]],  # a view with a row stride of its own
    lambda f: f.astype(np.int32),              # wider integers, checked
])
@pytest.mark.parametrize("shift", [0, 4])  # 12-bit samples at the bottom or the top of 16 bits
def test_arrays_merge_as_the_files_that_hold_them(tmp_path, layout, shift):
    rng = np.random.default_rng(3)
    scene = 20 + 3000 * np.exp(-((np.arange(64)[:, None] - 30.0) ** 2 +
                                 (np.arange(80)[None, :] - 41.0) ** 2) / 50)
    times = [1.0, 0.5, 0.25]
    frames = [(np.clip(np.round(64 + rng.poisson(scene * t * 10) / 10), 0, 4095)
               .astype(np.uint16) << shift) for t in times]
    paths = []
    for k, frame in enumerate(frames):
        paths.append(tmp_path / f"exposure{k}.pgm")
        write_pgm(paths[-1], frame)
    given = [layout(f) for f in frames]
    before = [g.copy() for g in given]
    from_arrays = fringel.merge(given, times=times, black=64, saturation=4095)
    from_files = fringel.merge(paths, times=times, black=64, saturation=4095)
    for name in ("value", "sigma", "count", "flags"):
        assert np.array_equal(getattr(from_arrays, name), getattr(from_files, name)), name
    numbers = lambda facts: {k: v for k, v in facts.items() if k not in ("warnings", "assumptions")}
    assert numbers(from_arrays.facts) == numbers(from_files.facts)
    assert from_arrays.facts["packing"] == ("msb" if shift else "lsb")
    # The caller's arrays are read, never changed (the top-packed samples are shifted in a copy).
    assert all(np.array_equal(g, b) for g, b in zip(given, before))


def test_a_stuck_pixel_neither_takes_the_zero_orders_place_nor_hides_an_order(exposures):
    import struct
    clean = fringel.orders(fringel.merge(exposures))
    # The sample's exposures with one pixel at 255 in every exposure, far from every order.
    frames = []
    for path in exposures:
        data = bytearray(path.read_bytes())
        offset, width, height = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from(
            "<ii", data, 18)
        bits = struct.unpack_from("<H", data, 28)[0]
        row = ((width * bits // 8) + 3) // 4 * 4
        pixels = np.frombuffer(bytes(data[offset: offset + row * abs(height)]), np.uint8)
        grey = pixels.reshape(abs(height), row)[:, : width * bits // 8 : bits // 8]
        frames.append(np.ascontiguousarray(grey[::-1] if height > 0 else grey))
    y, x = 5, 7
    stuck = [f.copy() for f in frames]
    for f in stuck:
        f[y, x] = 255
    times = fringel.merge(exposures).facts["times"]
    merged = fringel.merge(stuck, times=times)
    assert int(merged.flags[y, x]) & 4  # flagged hot, left out of every sum
    table = fringel.orders(merged)
    assert len(table) == len(clean)
    assert table.columns()["m"][0] == 0 and table.columns()["n"][0] == 0
    assert abs(table.columns()["x"][0] - clean.columns()["x"][0]) < 0.05


def test_a_flat_field_and_alignment_are_the_merges_own(tmp_path):
    rng = np.random.default_rng(5)
    yy, xx = np.mgrid[0:60, 0:80]
    lens = 1 - 0.2 * ((xx - 40) ** 2 + (yy - 30) ** 2) / 2500
    scene = (20 + 3000 * np.exp(-((yy - 30.0) ** 2 + (xx - 41.0) ** 2) / 20)) * lens
    times = [1.0, 0.5, 0.25]
    frames = [np.clip(np.round(64 + rng.poisson(scene * t * 10) / 10), 0, 4095).astype(np.uint16)
              for t in times]
    flat = np.clip(np.round(64 + rng.poisson(2000 * lens * 10) / 10), 0, 4095).astype(np.uint16)
    merged = fringel.merge(frames, times=times, black=64, saturation=4095, flat=flat)
    assert len(merged.facts["shifts"]) == 3
    assert "Flat field" in " ".join(merged.facts["assumptions"])
    # Divided by the lens's response, the corner holds the scene's background again.
    assert abs(float(np.median(merged.value[:5, :5])) / 20 - 1) < 0.1
    as_they_lie = fringel.merge(frames, times=times, black=64, saturation=4095, align=False)
    assert as_they_lie.facts["shifts"] == []
    with pytest.raises(OSError) as refused:
        fringel.merge(frames, times=times, black=64, flat=flat.T.copy())
    assert "the flat field is 60 x 80 pixels, but the exposures are 80 x 60" in str(
        refused.value)


def test_orders_take_any_real_array_and_its_errors(exposures):
    merged = fringel.merge(exposures)
    plain = fringel.orders(merged.value)
    # Another dtype and strides (a transposed copy turned back) measure the same layer.
    strided = np.asfortranarray(merged.value.astype(np.float64))
    assert fringel.orders(strided).to_json() == plain.to_json()
    with_errors = fringel.orders(merged.value, sigma=merged.sigma, flags=merged.flags)
    assert with_errors.to_json() == fringel.orders(merged).to_json()
    columns = with_errors.columns()
    assert set(columns) == {"m", "n", "x", "y", "energy", "sigma", "background", "ratio",
                            "ratioSigma", "flags"}
    assert len(columns["m"]) == len(with_errors) == len(columns["flags"])
    assert columns["m"][0] == 0 and columns["n"][0] == 0
    frame = with_errors.to_pandas()
    assert list(frame.columns) == list(columns)
    lattice = with_errors.lattice
    assert set(lattice) == {"origin", "a", "b"} and len(lattice["a"]) == 2


@pytest.mark.parametrize("call, error, words", [
    (lambda: fringel.merge([]), ValueError, "no exposure files given"),
    (lambda: fringel.merge(["no/such/exposure.tif"]), FileNotFoundError, "no/such/exposure.tif"),
    (lambda: fringel.merge([np.zeros((4, 4), np.uint16)] * 2), ValueError, "need their times"),
    (lambda: fringel.merge([np.zeros((4, 4), np.uint16)] * 2, times=[1]), ValueError,
     "times"),
    (lambda: fringel.merge([np.zeros((4, 4), np.float32)], times=[1]), TypeError,
     "whole numbers"),
    (lambda: fringel.merge([np.full((4, 4), -1)], times=[1]), ValueError, "outside"),
    (lambda: fringel.merge([np.zeros((4, 4), np.uint16)], times=[0]), ValueError, "above 0"),
    (lambda: fringel.merge([np.zeros((4, 4), np.uint16)], times=[1], channel="uv"), ValueError,
     "unknown channel"),
    (lambda: fringel.orders(np.zeros((0, 0))), ValueError, "empty (0 x 0)"),
    (lambda: fringel.orders(np.zeros(5)), ValueError, "2-D"),
    (lambda: fringel.orders("layer.tif"), TypeError, "numpy array"),
    (lambda: fringel.orders(np.zeros((8, 8), complex)), TypeError, "real numbers"),
    (lambda: fringel.orders(np.zeros((64, 64)), radius=1e9), ValueError, "radius"),
    (lambda: fringel.orders(np.zeros((64, 64)), background="mode"), ValueError,
     "unknown background"),
    (lambda: fringel.orders(np.zeros((64, 64))), ValueError, "no lattice"),
    (lambda: fringel.orders(np.full((64, 64), np.nan)), ValueError, "no lattice"),
    (lambda: fringel.orders(np.full((64, 64), np.inf)), ValueError, "no lattice"),
    (lambda: fringel.fit("no/such/orders.csv"), FileNotFoundError, "no/such/orders.csv"),
    (lambda: fringel.fit(42), TypeError, ""),
    (lambda: fringel.fit("x.csv", wavelength=2e6, distance=300, pixel=5), ValueError,
     "wavelength 2E6 nm is out of range (above 0 up to 100000)"),
    (lambda: fringel.fit("x.csv", min_sigma=-1), ValueError, "0 to 1000"),
    (lambda: fringel.merge([np.zeros((4, 4), np.uint16)], times=[1], gain=1e300), ValueError,
     "above 0 up to 1000000, not 1E300"),
    (lambda: fringel.read_radiance("no/such/merged.tif"), FileNotFoundError, "merged.tif"),
])
def test_refusals_are_python_exceptions_with_a_sentence(call, error, words):
    with pytest.raises(error) as caught:
        call()
    assert words in str(caught.value)


def test_a_fit_that_cannot_be_made_says_why(tmp_path):
    table = tmp_path / "few.csv"
    table.write_text("m,n,x,y,ratio,ratioSigma\n0,0,1,1,1,0\n1,0,2,1,0.1,0.01\n")
    with pytest.raises(ValueError, match="no model fitted to .*few.csv: mesh: "):
        fringel.fit(table)
    with pytest.raises(ValueError, match="all of wavelength, distance and pixel"):
        fringel.fit(table, wavelength=632.8)
    with pytest.raises(ValueError, match="unknown model 'cloth'"):
        fringel.fit(table, model="cloth")


@pytest.fixture(scope="module")
def large_layer():
    """A 4000 x 3000 pattern of some 1,200 orders on a noisy background."""
    rng = np.random.default_rng(1)
    layer = rng.normal(10, 1, (3000, 4000)).astype(np.float32)
    y, x = np.mgrid[0:3000, 0:4000]
    for m in range(-20, 21):
        for n in range(-15, 16):
            cx, cy = 2000.3 + 90 * m, 1500.6 + 90 * n
            if 5 <= cx < 3995 and 5 <= cy < 2995:
                ix, iy = int(cx), int(cy)
                window = (slice(iy - 4, iy + 5), slice(ix - 4, ix + 5))
                layer[window] += 1e5 * 0.6 ** (abs(m) + abs(n)) * np.exp(
                    -((x[window] - cx) ** 2 + (y[window] - cy) ** 2) / 4.5)
    return layer


def test_a_long_orders_call_lets_other_threads_run(large_layer):
    layer = large_layer

    def pace(seconds):
        """Loop turns of plain Python per second."""
        turns, end = 0, time.perf_counter() + seconds
        while time.perf_counter() < end:
            turns += 1
        return turns / seconds

    alone = pace(0.3)
    done = threading.Event()
    worker = threading.Thread(target=lambda: (fringel.orders(layer), done.set()))
    turns, start = 0, time.perf_counter()
    worker.start()
    while not done.is_set():
        turns += 1
    beside = turns / (time.perf_counter() - start)
    worker.join()
    assert beside >= alone / 4


def test_ctrl_c_during_a_long_call_raises_keyboard_interrupt_when_it_returns(large_layer):
    timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        fringel.orders(large_layer)
    timer.join()


@pytest.mark.parametrize("content", [b"not a picture", b"II*\x00\x08\x00\x00\x00\x0a\x00"])
@pytest.mark.parametrize("call", ["read_radiance", "merge"])
def test_a_file_that_cannot_be_used_says_which_and_why(tmp_path, content, call):
    """A file error is an OSError (fringel.FileError) whose text is the sentence: the file and
    the reason, not "[Errno None] None: 'cut.tif'"."""
    cut = tmp_path / "cut.tif"
    cut.write_bytes(content)
    with pytest.raises(fringel.FileError) as refused:
        if call == "merge":
            fringel.merge([str(cut), str(cut)], times=[1.0, 0.5])
        else:
            fringel.read_radiance(str(cut))
    assert isinstance(refused.value, OSError)
    assert refused.value.filename == str(cut)
    text = str(refused.value)
    assert text.startswith(f'Cannot use file "{cut}": ')
    assert "Errno" not in text and "None" not in text
