/*
 * Converts Python values into the core's inputs and back. Arrays or nested sequences become float
 * Planes and 16-bit ExposureFrames, Planes return as read-only numpy views, and path-like objects
 * become file names. Each conversion checks type, dimensions and size first, and raises TypeError
 * or ValueError with a sentence naming what was given. CoreTimer records how long its scope lasted
 * for lastCoreSeconds, and raisePendingSignals turns a pending Python signal into an exception.
 */
#include "python_arrays.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>

namespace fringel::python {

namespace {

// Sides are capped at the int32 maximum because callers cast them to std::int32_t for the Plane
// and frame sizes.
void requireTwoDimensions(const py::array& a, const char* what) {
    if (a.ndim() != 2)
        throw py::value_error(std::string("the ") + what + " must be a 2-D array, not " +
                              std::to_string(a.ndim()) + "-D");
    if (a.shape(0) == 0 || a.shape(1) == 0)
        throw py::value_error(std::string("the ") + what + " is empty (" +
                              std::to_string(a.shape(0)) + " x " + std::to_string(a.shape(1)) +
                              ")");
    constexpr auto side = std::numeric_limits<std::int32_t>::max();
    if (a.shape(0) > side || a.shape(1) > side)
        throw py::value_error(std::string("the ") + what + " is too large");
}

// Lists and tuples are converted by py::array::ensure; any other non-array is a TypeError naming
// its type.
py::array asArray(const py::handle& value, const char* what) {
    if (!py::isinstance<py::array>(value) && !py::isinstance<py::list>(value) &&
        !py::isinstance<py::tuple>(value))
        throw py::type_error(std::string("the ") + what + " must be a numpy array, not " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    return py::array::ensure(value);
}

} // namespace

Plane planeOf(const py::handle& value, const char* what) {
    const py::array any = asArray(value, what);
    const char kind = any.dtype().kind();
    // Boolean, complex and object dtypes are refused here; forcecast then turns integers and
    // floats into a C-ordered float32 array.
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string("the ") + what + " must hold real numbers, not dtype " +
                             std::string(py::str(any.dtype())));
    requireTwoDimensions(any, what);
    const auto a = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(any);
    if (!a) throw py::error_already_set();
    const auto height = static_cast<std::int32_t>(a.shape(0));
    const auto width = static_cast<std::int32_t>(a.shape(1));
    Plane plane(width, height);
    const float* data = a.data();
    for (std::int32_t y = 0; y < height; ++y)
        std::copy(data + std::int64_t{y} * width, data + std::int64_t{y + 1} * width, plane.row(y));
    return plane;
}

// The plane's memory is wrapped without a copy, with owner as the base that keeps the plane alive.
// The strides assume rows follow each other every width floats from row(0).
py::array viewOf(const Plane& plane, const py::handle& owner) {
    const auto width = static_cast<py::ssize_t>(plane.width());
    const auto height = static_cast<py::ssize_t>(plane.height());
    py::array view(
        py::dtype::of<float>(), {height, width},
        {width * static_cast<py::ssize_t>(sizeof(float)), static_cast<py::ssize_t>(sizeof(float))},
        height > 0 ? plane.row(0) : nullptr, owner);
    // The planes belong to the result they came with: a copy is the way to change them.
    view.attr("setflags")(py::arg("write") = false);
    return view;
}

// Unsigned 16-bit samples are borrowed, with owner keeping the array alive, so the caller must
// hold owner as long as the frame. Every other integer type goes through int64 and is
// range-checked; an int8 array counts as 8-bit, so -1 is refused.
ExposureFrame frameOf(const py::handle& value, const std::string& name, py::object& owner) {
    const py::array any = asArray(value, name.c_str());
    const char kind = any.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::type_error(name + " must hold whole numbers (an integer dtype), not dtype " +
                             std::string(py::str(any.dtype())));
    requireTwoDimensions(any, name.c_str());
    ExposureFrame frame;
    frame.fileName = name;
    frame.height = static_cast<std::int32_t>(any.shape(0));
    frame.width = static_cast<std::int32_t>(any.shape(1));
    frame.eightBit = any.dtype().itemsize() == 1;
    frame.largest = frame.eightBit ? 255 : 65535;
    // 16-bit samples in row order are read where they are (a copy of a 24 MP series would be a
    // quarter of the merge's time); 8-bit ones widened in one pass, wider ones checked against
    // the samples' range.
    if (kind == 'u' && any.dtype().itemsize() == 2) {
        const auto rows = py::array_t<std::uint16_t, py::array::c_style>::ensure(any);
        if (!rows) throw py::error_already_set();
        frame.borrowed = rows.data();
        owner = rows;
        return frame;
    }
    if (kind == 'u' && any.dtype().itemsize() == 1) {
        const auto rows = py::array_t<std::uint8_t, py::array::c_style>::ensure(any);
        if (!rows) throw py::error_already_set();
        frame.values.assign(rows.data(), rows.data() + rows.size());
        return frame;
    }
    frame.values.resize(static_cast<std::size_t>(any.size()));
    const auto a =
        py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(any);
    if (!a) throw py::error_already_set();
    const std::int64_t* data = a.data();
    for (std::size_t i = 0; i < frame.values.size(); ++i) {
        if (data[i] < 0 || data[i] > frame.largest)
            throw py::value_error(name + " holds " + std::to_string(data[i]) +
                                  ", outside the samples' range 0 to " +
                                  std::to_string(frame.largest));
        frame.values[i] = static_cast<std::uint16_t>(data[i]);
    }
    return frame;
}

// os.fspath accepts str, bytes and os.PathLike, and bytes are refused afterwards. A missing file
// sets a FileNotFoundError with errno 2, the sentence and the name as the pending error, and
// error_already_set carries it to Python.
std::string pathOf(const py::handle& path, bool mustExist) {
    const py::module_ os = py::module_::import("os");
    py::object text;
    try {
        text = os.attr("fspath")(path);
    } catch (const py::error_already_set&) {
        throw py::type_error("a file must be given as str or os.PathLike, not " +
                             std::string(py::str(py::type::of(path).attr("__name__"))));
    }
    if (!py::isinstance<py::str>(text))
        throw py::type_error("a file must be given as str or os.PathLike, not bytes");
    const std::string name = text.cast<std::string>();
    if (mustExist && !std::filesystem::exists(name)) {
        const py::object error =
            py::module_::import("builtins")
                .attr("FileNotFoundError")(2, "Cannot use file \"" + name + "\": file not found",
                                           name);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        throw py::error_already_set();
    }
    return name;
}

namespace {

// Holds the duration of the most recently finished CoreTimer scope; when timers overlap, the last
// one to finish wins.
std::atomic<double> lastCore{0};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CoreTimer::CoreTimer() : start_(now()) {}

CoreTimer::~CoreTimer() {
    lastCore = now() - start_;
}

double lastCoreSeconds() {
    return lastCore;
}

// PyErr_CheckSignals runs pending Python signal handlers. If one raises, for example
// KeyboardInterrupt, the error stays set and error_already_set carries it to Python.
void raisePendingSignals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

} // namespace fringel::python
