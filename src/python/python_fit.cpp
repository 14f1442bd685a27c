/*
 * Exposes the fabric fit to Python as _fit_json. Keyword values become FabricFitSettings, and the
 * order rows come either from an Orders object or from a file read by path. fitFabric then runs
 * with the interpreter's lock released. Every setting is checked before any rows are read, so a
 * bad model or a partial geometry raises ValueError without touching a file. A refused fit raises
 * ValueError naming where the rows came from; otherwise the fit's JSON text is returned.
 */
#include "python_fit.h"

#include "base/errors.h"
#include "fabric/fabric_fit_text.h"
#include "photometry/order_reader.h"
#include "python_arrays.h"

#include <pybind11/stl.h>

namespace fringel::python {

namespace {

// The JSON text of the fit of `orders` (an Orders, or the path of an orders CSV or JSON).
std::string fitJson(const py::object& orders, const std::string& model,
                    const py::object& wavelength, const py::object& distance,
                    const py::object& pixel, double minSigma, bool includeFlagged) {
    FabricFitSettings settings;
    const std::optional<FabricModel> chosen = fabricModelNamed(model);
    if (!chosen)
        throw py::value_error("fit: unknown model '" + model +
                              "' (auto, mesh, weave, trapezium-alternating or trapezium-aligned)");
    settings.model = *chosen;
    // Booleans add as 0 or 1, so wavelength and pixel given without distance count 2 and are
    // refused.
    const int given = !wavelength.is_none() + !distance.is_none() + !pixel.is_none();
    if (given != 0 && given != 3)
        throw py::value_error("fit: the geometry needs all of wavelength, distance and pixel");
    if (given == 3)
        settings.mesh.geometry =
            SetupGeometry{wavelength.cast<double>(), distance.cast<double>(), pixel.cast<double>()};
    settings.mesh.orders.minSignificance = minSigma;
    settings.mesh.orders.includeFlagged = includeFlagged;
    if (const std::string refusal = meshFitSettingsRefusal(settings.mesh); !refusal.empty())
        throw py::value_error("fit: " + refusal);

    // The refusal message names this text unless a path from the caller replaces it below.
    std::string source = "the orders";
    std::vector<OrderRow> rows;
    if (py::isinstance<OrderTable>(orders)) {
        rows = orders.cast<const OrderTable&>().rows;
    } else {
        source = pathOf(orders, true);
        py::gil_scoped_release free;
        rows = readOrderTableFile(source).rows;
    }
    const Refusable<FabricFit> fit = [&] {
        py::gil_scoped_release free;
        const CoreTimer timer;
        return fitFabric(rows, settings);
    }();
    // Checked once the lock is back, so a Ctrl+C during the fit raises before the fit's result is
    // looked at.
    raisePendingSignals();
    if (!fit) throw py::value_error("no model fitted to " + source + ": " + fit.refusal().message);
    return fabricFitJson(*fit);
}

} // namespace

void addFit(py::module_& m) {
    m.def("_fit_json", &fitJson);
}

} // namespace fringel::python
