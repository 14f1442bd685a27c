// The fabric fit in Python: fringel.fit, whose dict is the object `fit --json` prints.
#pragma once

#include <pybind11/pybind11.h>

namespace fringel::python {

void addFit(pybind11::module_& module);

} // namespace fringel::python
