// Every order at once in Python: fringel.orders and the Orders it returns.
#pragma once

#include <pybind11/pybind11.h>

namespace fringel::python {

void addOrders(pybind11::module_& module);

} // namespace fringel::python
