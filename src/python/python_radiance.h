// The merged layer in Python: fringel.merge and fringel.read_radiance, and the Radiance they
// return, whose planes numpy sees without a copy.
#pragma once

#include "document/pixel_errors.h"
#include "document/planes.h"

#include <optional>
#include <pybind11/pybind11.h>
#include <string>

namespace fringel::python {

// A layer and, from a merge, its sigma, count and flags with the merge's facts.
struct Radiance {
    Plane value;
    std::optional<PixelErrors> errors;
    std::string factsJson; // as `merge --json` prints it; "" without errors
};

void addRadiance(pybind11::module_& module);

} // namespace fringel::python
