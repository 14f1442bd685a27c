"""read_project and simulate against the command line."""

import json

import numpy as np
import pytest

import fringel


def test_a_connected_project_reads_as_its_float_tiff(cli, exposures, tmp_path):
    project = tmp_path / "fabric"
    cli("connect", "-o", project, "--float-tiff", tmp_path / "fabric.tif", *exposures)
    read = fringel.read_project(f"{project}.mdt")
    info = json.loads(cli("info", f"{project}.mdt", "--json"))
    assert len(read["layers"]) == info["layers"]
    assert read["layers"][-1].shape == (info["height"], info["width"])
    assert read["layers"][-1].dtype == np.float32
    # The project keeps six significant digits ("%g"), the float TIFF every bit.
    exact = fringel.read_radiance(tmp_path / "fabric.tif").value
    assert np.allclose(read["layers"][-1], exact, rtol=5e-6, atol=0)
    assert read["errors"] == [None] * info["layers"]
    assert read["settings"]["timeIndex"] == 0 and read["fault"] is None


@pytest.mark.parametrize("options, settings", [
    ([], {}),
    (["--channel", "red", "--time-index", "3", "--cutoff", "10,200"],
     {"channel": "red", "time_index": 3, "cutoff": (10, 200)}),
    (["--trim", "40,30,200,150", "--median", "1"], {"trim": (40, 30, 200, 150), "median": 1}),
    (["--channel", "rgb"], {"channel": "rgb"}),  # grey exposures: one channel still
])
def test_connect_equals_the_command_line(cli, exposures, tmp_path, options, settings):
    done = json.loads(cli("connect", "-o", tmp_path / "fabric", "--float-tiff",
                          tmp_path / "fabric.tif", "--json", *options, *exposures))
    mine = fringel.connect(exposures, **settings)
    theirs = fringel.read_radiance(tmp_path / "fabric.tif").value
    layer = mine["layer"]
    assert layer.dtype == np.float32 and done["channels"] == 1
    assert layer.shape == (done["height"], done["width"])
    assert np.array_equal(layer, theirs)
    assert (mine["noSampleAbove"], mine["noSampleBelow"]) == (done["noSampleAbove"],
                                                              done["noSampleBelow"])


@pytest.mark.parametrize("call, error, words", [
    (lambda e: fringel.connect([]), ValueError, "no exposure files given"),
    (lambda e: fringel.connect(e, channel="uv"), ValueError, "unknown channel 'uv'"),
    (lambda e: fringel.connect(e, cutoff=(0, 256)), ValueError, "0 to 255, not 256"),
    (lambda e: fringel.connect(e, median=101), ValueError, "0 to 100, not 101"),
    (lambda e: fringel.connect(e, trim=(1, 2, 3)), ValueError, "(x, y, width, height)"),
    (lambda e: fringel.connect(e, time_index=17), ValueError, ""),
    (lambda e: fringel.connect(["no/such/exposure.bmp"]), FileNotFoundError, "exposure.bmp"),
])
def test_connect_refuses_with_a_sentence(exposures, call, error, words):
    with pytest.raises(error) as caught:
        call(exposures)
    assert words in str(caught.value)


def test_a_damaged_project_is_refused_unless_allowed(cli, exposures, tmp_path):
    project = tmp_path / "fabric"
    cli("connect", "-o", project, *exposures)
    body = (tmp_path / "fabric.mdt").read_bytes()
    (tmp_path / "fabric.mdt").write_bytes(body[: len(body) // 2])
    with pytest.raises(ValueError, match="layer 0"):
        fringel.read_project(tmp_path / "fabric.mdt")
    read = fringel.read_project(tmp_path / "fabric.mdt", allow_incomplete=True)
    assert "layer 0" in read["fault"]
    with pytest.raises(FileNotFoundError):
        fringel.read_project(tmp_path / "none.mdt")


def test_simulate_equals_the_command_line(cli):
    model = fringel.simulate(period=169, diameter=51, angle=20, spacing=20)
    theirs = json.loads(cli("simulate", "--period", "169", "--diameter", "51", "--angle", "20",
                            "--spacing", "20", "--json"))
    for name, value in theirs.items():
        assert np.float32(model[name]) == np.float32(value), name
    grid = model["intensities"]
    assert grid.ndim == 2 and grid.shape[0] == grid.shape[1]
    assert grid.max() <= model["originIntensity"]
    with pytest.raises(ValueError, match=r"the angle 91 is outside 0\.\.90"):
        fringel.simulate(angle=91)
