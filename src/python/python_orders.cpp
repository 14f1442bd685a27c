/*
 * Binds order measurement to Python. _orders turns a layer, either a Radiance or any 2-D real
 * array, with an optional sigma and flags into OrderTable settings and pixel errors, and measures
 * it. The Orders class hands the resulting table back as a lattice dict, numpy columns, JSON, a
 * CSV file and a length. orders() checks every argument and builds the errors before measure()
 * runs. measure() releases the interpreter's lock only around measureOrders and raises pending
 * signals once it is taken back. Refusals from the settings check or from the measurement become
 * ValueError.
 */
#include "python_orders.h"

#include "base/host.h"
#include "base/logged_write.h"
#include "photometry/order_files.h"
#include "photometry/order_table.h"
#include "python_arrays.h"
#include "python_radiance.h"

#include <cmath>

namespace fringel::python {

namespace {

// The orders of a layer with its pixel errors, when it has them.
OrderTable measure(const Plane& values, const PixelErrors* errors,
                   const OrderTableSettings& settings) {
    // The settings are judged against the layer while the lock is still held, so a refusal raises
    // ValueError before any measuring is done.
    if (const std::string refusal = orderSettingsRefusal(values, settings); !refusal.empty())
        throw py::value_error("orders: " + refusal);
    Refusable<OrderTable> table = [&] {
        py::gil_scoped_release free;
        const CoreTimer timer;
        return measureOrders(values, errors, settings);
    }();
    raisePendingSignals();
    if (!table)
        throw py::value_error("no lattice of orders on the layer: " + table.refusal().message);
    // Moves the table out of the Refusable rather than copying its rows.
    return std::move(*table);
}

OrderTable orders(const py::object& layer, const py::object& sigma, const py::object& flags,
                  const py::object& zero, const py::object& radius, const std::string& background,
                  int maxOrder) {
    OrderTableSettings settings;
    if (background == "median")
        settings.background = BackgroundMethod::ClippedMedian;
    else if (background == "mean")
        settings.background = BackgroundMethod::Mean;
    else
        throw py::value_error("orders: unknown background '" + background + "' (median or mean)");
    if (!zero.is_none()) {
        const auto point = zero.cast<std::pair<double, double>>();
        settings.zero = Vector2{point.first, point.second};
    }
    if (!radius.is_none()) settings.radius = radius.cast<double>();
    settings.maxOrder = maxOrder;
    if (!flags.is_none() && sigma.is_none())
        throw py::value_error("orders: flags need the sigma they go with");

    // A merged layer measures with its own sigma and flags unless others are given.
    if (py::isinstance<Radiance>(layer) && sigma.is_none()) {
        const Radiance& r = layer.cast<const Radiance&>();
        return measure(r.value, r.errors ? &*r.errors : nullptr, settings);
    }
    // A Radiance given with its own sigma keeps its value plane, through share(), but is measured
    // against the given sigma and flags instead of its errors. Any other layer is copied by
    // planeOf.
    const Plane values = py::isinstance<Radiance>(layer)
                             ? layer.cast<const Radiance&>().value.share()
                             : planeOf(layer, "layer");
    if (sigma.is_none()) return measure(values, nullptr, settings);
    PixelErrors errors;
    errors.sigma = planeOf(sigma, "sigma");
    // Without flags, the flags plane is a new Plane of the layer's width and height.
    errors.flags =
        flags.is_none() ? Plane(values.width(), values.height()) : planeOf(flags, "flags");
    // Both planes must match the layer. A layer of 4 rows and 3 columns with a sigma of 3 rows and
    // 4 columns raises, quoting the layer's shape as "4 x 3".
    for (const Plane* p : {&errors.sigma, &errors.flags})
        if (p->width() != values.width() || p->height() != values.height())
            throw py::value_error("orders: the sigma and flags must have the layer's shape, " +
                                  std::to_string(values.height()) + " x " +
                                  std::to_string(values.width()));
    return measure(values, &errors, settings);
}

py::dict columns(const OrderTable& table) {
    const std::vector<std::string>& names = orderColumns();
    const auto count = static_cast<py::ssize_t>(table.rows.size());
    py::dict out;
    // The first kOrderNumbers names from orderColumns are numeric columns, each a double array
    // with one entry per row filled by orderNumber(row, c). The name right after them is used for
    // the flags.
    for (std::size_t c = 0; c < kOrderNumbers; ++c) {
        py::array_t<double> column(count);
        double* data = column.mutable_data();
        for (py::ssize_t r = 0; r < count; ++r)
            data[r] = orderNumber(table.rows[static_cast<std::size_t>(r)], c);
        out[py::str(names[c])] = column;
    }
    py::list flags;
    // Each row's flags are the last cell orderCells makes with '.', kept as text in a Python list
    // rather than a numeric array.
    for (const OrderRow& row : table.rows)
        flags.append(orderCells(row, '.').back());
    out[py::str(names[kOrderNumbers])] = flags;
    return out;
}

py::dict lattice(const OrderTable& table) {
    const Lattice& l = table.lattice;
    py::dict out;
    out["origin"] = py::make_tuple(l.origin.x, l.origin.y);
    out["a"] = py::make_tuple(l.a.x, l.a.y);
    out["b"] = py::make_tuple(l.b.x, l.b.y);
    return out;
}

} // namespace

void addOrders(py::module_& m) {
    py::class_<OrderTable>(m, "Orders")
        .def_property_readonly("lattice", &lattice,
                               "The lattice: a dict of origin (the zero order), a and b, each "
                               "(x, y) in pixels.")
        .def("columns", &columns,
             "The table as a dict of numpy arrays m, n, x, y, energy, sigma, background, "
             "ratio, ratioSigma, and flags as a list of the CSV's texts.")
        .def(
            "to_json", [](const OrderTable& t) { return orderTableJson(t); },
            "The text `fringel-cli orders --json` prints for the same layer.")
        .def("_to_csv",
             [](const OrderTable& t, const py::object& path) {
                 // With false, the path need not exist yet, since the file is being written.
                 const std::string name = pathOf(path, false);
                 const std::string text = orderTableCsv(t);
                 // The CSV text is built while the lock is held; only the write to disk runs
                 // without it.
                 py::gil_scoped_release free;
                 SilentHost host;
                 writeTextFileLogged(host, name, text);
             })
        .def(
            "__len__", [](const OrderTable& t) { return t.rows.size(); },
            "The number of orders measured.");
    m.def("_orders", &orders);
    // The range the core declares for max_order, for the package's own check of it.
    m.attr("_max_order_range") =
        py::make_tuple(kMaxOrderParameter.low, kMaxOrderParameter.high);
}

} // namespace fringel::python
