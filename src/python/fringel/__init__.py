"""Fringel: laser diffraction patterns measured from exposure series.

The same core as ``fringel-cli``: ``merge`` joins exposures one stop apart into the radiance
with its sigma, ``orders`` measures every diffraction order of the lattice at once, and
``fit`` fits the fabric's models to the orders. Arrays go in and out as numpy arrays; the
long calls let other Python threads run meanwhile.
"""

import json as _json
import numbers as _numbers
import os as _os

from . import _fringel
from ._fringel import FileError, Orders, Radiance

__version__ = _fringel.__version__

__all__ = ["FileError", "merge", "read_radiance", "orders", "fit", "read_project", "connect", "simulate",
           "Radiance", "Orders", "__version__"]


def _type_error(name, expected, value):
    return TypeError(f"{name} must be {expected}, not {type(value).__name__} {value!r}")


def _flag(name, value):
    """True or False (numpy's too); a string or a number is refused, never taken as bool()."""
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return bool(value)
    raise _type_error(name, "True or False", value)


def _whole(name, value, low=-2**31, high=2**31 - 1):
    """A whole number within [low, high]; a float is refused rather than cut to an integer."""
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise _type_error(name, "a whole number", value)
    if not low <= int(value) <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {int(value)}")
    return int(value)


def _real(name, value, none=False):
    """A real number (None too where ``none``); a string is refused, never parsed."""
    if value is None and none:
        return None
    if isinstance(value, bool) or not isinstance(value, _numbers.Real):
        raise _type_error(name, "a number" + (" or None" if none else ""), value)
    return float(value)


def _text(name, value):
    if not isinstance(value, str):
        raise _type_error(name, "a string", value)
    return value


def _pair(name, value, expected):
    """Two items (a tuple, list or array of two), not a string."""
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise _type_error(name, expected, value)
    return value


def _point(name, value):
    """None or (x, y), two real numbers."""
    if value is None:
        return None
    x, y = _pair(name, value, "(x, y) or None")
    return (_real(f"{name}[0]", x), _real(f"{name}[1]", y))


def _as_list(value):
    """A single path or array as a list of one; lists and tuples as lists."""
    if value is None:
        return []
    if isinstance(value, (list, tuple)):
        return list(value)
    return [value]


def merge(files, times=None, time_index=0, black=None, dark=None, saturation=None, gain=None,
          read_noise=None, fit_times=False, channel="gray", flat=None, align=True):
    """Merge exposures one stop apart into the radiance, as ``fringel-cli merge`` does.

    files: the exposures, in order: paths (str or os.PathLike) of 8 or 16-bit TIFF, PNG,
        PGM/PPM or camera raw files, or 2-D integer numpy arrays (uint8 as 8-bit pictures,
        other integer types as samples 0 to 65535), which then need ``times``. uint16 arrays
        are read in place, without a copy: do not change them from another thread meanwhile.
    times: exposure times in seconds, one per file (default: the files' metadata, else the
        shutter table from ``time_index``).
    black, saturation, gain, read_noise: the sensor's levels in its units (gain in electrons
        per unit); None takes each from the files or estimates it from the series.
    dark: dark frames (paths or arrays), instead of ``black``: each pixel's own dark signal
        (bias + rate x time when their files name different times) is subtracted, and pixels
        hot in them are flagged.
    flat: a flat field (path or array): evenly lit white through the same lens; every
        exposure is divided by it, normalised to its centre, and its noise joins sigma.
    align: measure each exposure's shift against the reference and resample it onto the
        reference's grid (``facts["shifts"]``); False merges the exposures as they lie.
    fit_times: merge with the exposure ratios the data gives.
    channel: "gray", "red", "green", "blue" or "cfa-sum".

    Returns a Radiance. Raises ValueError for values that cannot describe a series (with the
    command line's sentence), FileNotFoundError or OSError naming a file that cannot be read,
    and TypeError for arguments of the wrong type.
    """
    files = _as_list(files)
    if times is not None:
        times = [_real("times[%d]" % i, t) for i, t in enumerate(_as_list(times))]
    return _fringel._merge(files, times, _whole("time_index", time_index),
                           _real("black", black, none=True), _as_list(dark),
                           _real("saturation", saturation, none=True),
                           _real("gain", gain, none=True),
                           _real("read_noise", read_noise, none=True),
                           _flag("fit_times", fit_times), _text("channel", channel), flat,
                           _flag("align", align))


def read_radiance(path, allow_incomplete=False):
    """Read a merged layer back from the float TIFF ``merge`` writes (or any float TIFF).

    With the four pages of a merge the Radiance has its sigma, count, flags and facts;
    otherwise only its value. A file whose pages cannot all be read raises ValueError unless
    ``allow_incomplete``, which takes the pages before the damage.
    """
    return _fringel._read_radiance(path, _flag("allow_incomplete", allow_incomplete))


def _radiance_facts(self):
    """The merge's facts as ``merge --json`` prints them: times, levels, packing, counts of
    saturated and undetected pixels, warnings and assumptions (None for a plain layer)."""
    text = self._facts_json
    return _json.loads(text) if text else None


def _radiance_save_tiff(self, path):
    """Write the layer as the four-page float TIFF ``merge -o`` writes: value, sigma, count,
    flags, with the merge's facts in the first page's description."""
    self._save_tiff(path)


def _radiance_save_fits(self, path):
    """Write the four planes as FITS image extensions, as ``merge --fits`` does."""
    self._save_fits(path)


Radiance.facts = property(_radiance_facts)
Radiance.save_tiff = _radiance_save_tiff
Radiance.save_fits = _radiance_save_fits
Radiance.__doc__ = """A merged layer: ``value`` (radiance in sensor units per second above black),
``sigma``, ``count`` (samples used) and ``flags`` (1 saturated in every exposure, 2 below the
noise floor) as read-only float32 arrays (height, width) that share the core's memory, and
``facts``. A layer read from a plain float TIFF has only ``value``; the others are None."""


def orders(layer, sigma=None, flags=None, zero=None, radius=None, background="median",
           max_order=10):
    """Measure every diffraction order of the lattice at once, as ``fringel-cli orders``.

    layer: a Radiance (its sigma and flags give the error bars) or a 2-D array of real numbers
        of any dtype and strides.
    sigma, flags: the layer's per-pixel sigma and merge flags, when the layer is an array.
    zero: (x, y) next to the zero order (default: the brightest spot).
    radius: the aperture's radius in pixels (default: 0.35 of the orders' nearest spacing).
    background: "median" (3-sigma-clipped median of the ring) or "mean".
    max_order: measure orders with |m|, |n| up to this, 0 to 1000.

    Returns Orders. Raises ValueError when the settings cannot fit the layer or no lattice is
    found, with the command line's sentence.
    """
    low, high = _fringel._max_order_range
    return _fringel._orders(layer, sigma, flags, _point("zero", zero),
                            _real("radius", radius, none=True), _text("background", background),
                            _whole("max_order", max_order, low, high))


def _orders_to_csv(self, path):
    """Write the table as ``orders --csv`` does."""
    self._to_csv(path)


def _orders_to_pandas(self):
    """The table as a pandas DataFrame, one row per order (needs pandas)."""
    import pandas
    return pandas.DataFrame(self.columns())


Orders.to_csv = _orders_to_csv
Orders.to_pandas = _orders_to_pandas
Orders.__doc__ = """The orders of a layer: ``lattice`` (dict of origin, a, b as (x, y)),
``columns()`` (dict of numpy arrays m, n, x, y, energy, sigma, background, ratio, ratioSigma
and the flags as the CSV's text), ``to_json()`` (the text ``orders --json`` prints),
``to_csv(path)`` and ``to_pandas()``."""


def fit(orders, model="auto", wavelength=None, distance=None, pixel=None, min_sigma=3,
        include_flagged=False):
    """Fit the fabric's models to measured orders, as ``fringel-cli fit --json``.

    orders: an Orders, or the path of an orders CSV or JSON file.
    model: "auto" (every model, the lowest BIC kept), "mesh", "weave",
        "trapezium-alternating" (two diameters and a slope alternating as in a plain weave) or
        "trapezium-aligned" (the same, every opening leaning one way).
    wavelength, distance, pixel: the set-up's geometry in nm, mm and um (all three or none);
        with it the fit also gives each direction's period and threads per centimetre.
    min_sigma: keep orders whose energy exceeds this many sigma.
    include_flagged: keep flagged orders too.

    Returns the dict ``fit --json`` prints. Raises ValueError when no model can be fitted.
    """
    if not isinstance(orders, Orders):
        orders = _os.fspath(orders)
    return _json.loads(_fringel._fit_json(orders, _text("model", model),
                                          _real("wavelength", wavelength, none=True),
                                          _real("distance", distance, none=True),
                                          _real("pixel", pixel, none=True),
                                          _real("min_sigma", min_sigma),
                                          _flag("include_flagged", include_flagged)))


def read_project(path, allow_incomplete=False):
    """Read a project (``.mdt`` with its layer bitmaps) as ``fringel-cli`` and the window do.

    Returns a dict: "layers" (one float32 array per layer, (height, width), or (height, width,
    channels) for a colour layer), "errors" (per layer None, or a merged layer's "sigma",
    "count" and "flags" arrays), "settings" (the measurement's, connecting's and trimming's
    settings by name) and "fault" (None, or what an incomplete project lacks). A project whose
    values do not match its header raises ValueError naming layer, column and row unless
    ``allow_incomplete``; a missing file raises FileNotFoundError.
    """
    return _fringel._read_project(path, _flag("allow_incomplete", allow_incomplete))


def connect(files, channel="green", time_index=0, cutoff=(0, 190), trim=None, median=None):
    """Connect 8-bit exposures one stop apart into one float layer: the older merge of the
    "Connect" button and ``fringel-cli connect``, without writing a project.

    files: the exposures (str or os.PathLike), BMP, TIFF, PNG, JPEG, PPM/PGM/PBM, TGA or ICO,
        connected in the order given (sort them by name as the command line does).
    channel: "red", "green", "blue" or "rgb" (the three channels) of colour pictures.
    time_index: the shutter table's index of the first exposure, 0 to 18 (0: 30 s, 5: 1 s).
    cutoff: the band (low, top) of 8-bit values that count, each 0 to 255.
    trim: (x, y, width, height), the region to connect; None for the whole exposures.
    median: a median filter's radius (0 to 100) applied to every exposure first, or None.

    Returns a dict: "layer", a float32 array (height, width), or (height, width, 3) for "rgb";
    "noSampleAbove" and "noSampleBelow", the pixels without a sample inside the band (above
    it: given the lower bound of their shortest exposure; below it: left 0). Raises
    ValueError with the command line's sentence for settings or series it refuses,
    FileNotFoundError or OSError naming a file that cannot be read.
    """
    low, top = _pair("cutoff", cutoff, "(low, top)")
    median = None if median is None else _whole("median", median)
    return _fringel._connect(_as_list(files), _text("channel", channel),
                             _whole("time_index", time_index), _whole("cutoff[0]", low),
                             _whole("cutoff[1]", top), trim, median)


def simulate(period=169, diameter=51, angle=20, spacing=20):
    """The trapezium model of a mesh's diffraction image, as ``fringel-cli simulate``.

    period: the mesh period b0; diameter: the wire diameter 2r (in the period's units);
    angle: the inclination in whole degrees, 0 to 90; spacing: pixels between neighbouring
    orders, 1 to 100. Returns a dict of the trapezium's f, g, b0, a0, c, the zero order's
    intensity "originIntensity" and "intensities", the grid of every order's intensity
    (both indices counting half orders) as a float32 array.
    """
    return _fringel._simulate(_real("period", period), _real("diameter", diameter),
                              _whole("angle", angle), _whole("spacing", spacing))
