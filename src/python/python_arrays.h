// Between numpy and the core: planes from arrays of any real dtype and strides, read-only array
// views of planes that keep their owner alive, exposure frames from integer arrays, and the
// file names Python passes.
#pragma once

#include "document/planes.h"
#include "radiance/exposure_frame.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <string>

namespace fringel::python {

namespace py = pybind11;

// A copy of a 2-D array of real numbers as a float plane. Raises TypeError for an array of
// anything else (complex, bool, objects) and ValueError for one that is not 2-D or is empty;
// `what` names it in the message ("layer", "sigma").
Plane planeOf(const py::handle& array, const char* what);

// A read-only (height, width) float32 view of `plane`, which `owner` keeps alive.
py::array viewOf(const Plane& plane, const py::handle& owner);

// An exposure from a 2-D array of whole numbers 0 to 65535 (uint8 as an 8-bit picture, other
// integer types as 16-bit samples); `name` names it ("exposure 2"). A uint16 array's samples
// are borrowed, not copied: `owner` is set to the array that holds them, which the caller
// keeps (with the interpreter's lock held when it lets go) until the merge is done.
ExposureFrame frameOf(const py::handle& array, const std::string& name, py::object& owner);

// A path for the core from str or os.PathLike; FileNotFoundError naming it when
// `mustExist` and there is no such file.
std::string pathOf(const py::handle& path, bool mustExist);

// Times a call into the core, from its making to its end: the benchmark of the package's own
// cost per call reads the last one back (fringel._fringel._last_core_seconds).
class CoreTimer {
public:
    CoreTimer();
    ~CoreTimer();
    CoreTimer(const CoreTimer&) = delete;
    CoreTimer& operator=(const CoreTimer&) = delete;

private:
    double start_;
};
double lastCoreSeconds();

// Raises KeyboardInterrupt (or whatever a signal handler raised) when Ctrl+C came during a
// call that let the interpreter go.
void raisePendingSignals();

} // namespace fringel::python
