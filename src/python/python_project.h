// What is thin to give Python of the older program: a project's layers and settings, and the
// trapezium simulation of a mesh.
#pragma once

#include <pybind11/pybind11.h>

namespace fringel::python {

void addProject(pybind11::module_& module);

} // namespace fringel::python
