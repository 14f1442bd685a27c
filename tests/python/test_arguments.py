"""Arguments of the wrong type or out of range end in an exception whose text names the
argument, the type or range expected and the value given; nothing is taken with bool() of a
string or by cutting a float to an integer."""

import numpy as np
import pytest

import fringel

LAYER = np.zeros((16, 16), dtype=np.float32)

CASES = [
    ("merge black as text", lambda: fringel.merge(["a.tif"], black="64"), TypeError,
     "black must be a number or None, not str '64'"),
    ("merge time index 1.5", lambda: fringel.merge(["a.tif"], time_index=1.5), TypeError,
     "time_index must be a whole number, not float 1.5"),
    ("merge fit_times 'no'", lambda: fringel.merge(["a.tif"], fit_times="no"), TypeError,
     "fit_times must be True or False, not str 'no'"),
    ("merge a time as text", lambda: fringel.merge(["a.tif"], times=["1", 0.5]), TypeError,
     "times[0] must be a number, not str '1'"),
    ("orders zero 5", lambda: fringel.orders(LAYER, zero=5), TypeError,
     "zero must be (x, y) or None, not int 5"),
    ("orders max_order 2.9", lambda: fringel.orders(LAYER, max_order=2.9), TypeError,
     "max_order must be a whole number, not float 2.9"),
    ("orders max_order 10**20", lambda: fringel.orders(LAYER, max_order=10**20), ValueError,
     "max_order must be 0 to 1000, not 100000000000000000000"),
    ("orders background 1", lambda: fringel.orders(LAYER, background=1), TypeError,
     "background must be a string, not int 1"),
    ("fit wavelength as text",
     lambda: fringel.fit("o.csv", wavelength="632.8", distance=500, pixel=5), TypeError,
     "wavelength must be a number or None, not str '632.8'"),
    ("fit include_flagged 'no'", lambda: fringel.fit("o.csv", include_flagged="no"), TypeError,
     "include_flagged must be True or False, not str 'no'"),
    ("read_project allow_incomplete 1", lambda: fringel.read_project("p.mdt", 1), TypeError,
     "allow_incomplete must be True or False, not int 1"),
    ("connect cutoff 5", lambda: fringel.connect(["a.bmp"], cutoff=5), TypeError,
     "cutoff must be (low, top), not int 5"),
    ("simulate angle 20.5", lambda: fringel.simulate(angle=20.5), TypeError,
     "angle must be a whole number, not float 20.5"),
    ("simulate period as text", lambda: fringel.simulate(period="169"), TypeError,
     "period must be a number, not str '169'"),
]


# A mesh the model cannot describe is refused with the command line's sentence.
CASES += [
    ("simulate period nan", lambda: fringel.simulate(period=float("nan")), ValueError,
     "simulate: the mesh period NAN is not a finite number above 0"),
    ("simulate period -169", lambda: fringel.simulate(period=-169), ValueError,
     "simulate: the mesh period -169 is not a finite number above 0"),
    ("simulate diameter 200", lambda: fringel.simulate(diameter=200), ValueError,
     "simulate: the wire diameter 200 is not below the mesh period 169: the openings would "
     "have no size"),
    ("simulate angle 91", lambda: fringel.simulate(angle=91), ValueError,
     "simulate: the angle 91 is outside 0..90"),
]


@pytest.mark.parametrize("name,call,kind,text", CASES, ids=[c[0] for c in CASES])
def test_a_wrong_argument_is_named(name, call, kind, text):
    with pytest.raises(kind) as refused:
        call()
    assert str(refused.value) == text


def test_numpy_scalars_are_numbers_and_flags():
    given = fringel.simulate(period=np.float32(169), diameter=np.float64(51),
                             angle=np.int64(20), spacing=np.int32(20))
    assert np.array_equal(given["intensities"], fringel.simulate()["intensities"])
    with pytest.raises(TypeError, match="allow_incomplete must be True or False"):
        fringel.read_radiance("r.tif", allow_incomplete=np.int8(1))


def test_a_file_that_is_no_project_is_refused(tmp_path):
    """read_project of another text (here a README, named .md or .mdt) raises the command
    line's sentence instead of returning an empty project."""
    for name in ("README.md", "notes.mdt"):
        text = tmp_path / name
        text.write_text("# Fringel\n\nA program for diffraction patterns.\n")
        with pytest.raises(fringel.FileError) as refused:
            fringel.read_project(str(text))
        assert str(refused.value) == f'Cannot use file "{text}": the project holds no layers'


@pytest.mark.parametrize("bad,says", [(np.nan, "NAN"), (-1.0, "-1")])
def test_a_sigma_that_is_no_sigma_is_refused(exposures, bad, says):
    """NaN sigmas once gave the error bars of sigma 0, and a negative one counted as its size."""
    merged = fringel.merge(exposures)
    sigma = np.array(merged.sigma)
    sigma[:] = bad
    with pytest.raises(ValueError) as refused:
        fringel.orders(merged.value, sigma=sigma)
    assert str(refused.value) == (f"Cannot measure the orders: the sigma at column 0, row 0 is "
                                  f"{says}, where a sigma is a finite number of 0 or more")
