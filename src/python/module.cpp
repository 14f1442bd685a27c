// The extension module _fringel: the core's merge, orders and fit for the package `fringel`,
// whose pure-Python part gives them their signatures and docstrings. The core's errors become
// Python's: a file that cannot be used a FileError (an OSError) whose text names it and why, every
// other refusal a ValueError with the command line's sentence.
#include "base/errors.h"
#include "image/picture_formats.h"
#include "python_arrays.h"
#include "python_fit.h"
#include "python_orders.h"
#include "python_project.h"
#include "python_radiance.h"
#include "radiance/exposure_frame.h"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {

// FileError, an OSError whose text is the core's sentence: OSError's own text, once `filename`
// is set, becomes "[Errno None] None: 'name'" and loses the reason.
py::object makeFileErrorType() {
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(R"(
class FileError(OSError):
    """A file that cannot be used: str() is the sentence naming it and why; .filename is the
    file."""

    def __str__(self):
        return str(self.args[0]) if self.args else OSError.__str__(self)
)",
             scope);
    return scope["FileError"];
}

} // namespace

PYBIND11_MODULE(_fringel, m) {
    m.doc() = "The compiled core of fringel; use the package fringel.";
    m.attr("__version__") = FRINGEL_VERSION;
    m.attr("FileError") = makeFileErrorType();
    m.attr("FileError").attr("__module__") = "fringel";
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const fringel::FileError& e) {
            const py::object type = py::module_::import("fringel._fringel").attr("FileError");
            const py::object fileError = type(e.what());
            fileError.attr("filename") = e.fileName();
            PyErr_SetObject(type.ptr(), fileError.ptr());
        } catch (const fringel::OutOfMemoryError& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        } catch (const fringel::FringelError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    m.def("_is_exposure_name", [](const std::string& name) {
        if (fringel::isCameraRawName(name)) return true;
        const auto format = fringel::pictureFormat(fringel::pictureExtension(name));
        return format.has_value() && static_cast<bool>(format->decode);
    });
    m.def("_last_core_seconds", &fringel::python::lastCoreSeconds);
    fringel::python::addRadiance(m);
    fringel::python::addOrders(m);
    fringel::python::addFit(m);
    fringel::python::addProject(m);
}
