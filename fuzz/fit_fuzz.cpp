// The fabric fit on any order table with any settings. The bytes after a header of options
// (flags with the model asked for, the least significance and the set-up's wavelength, distance and
// pixel pitch as doubles: any double, 1e308, denormals, not-a-number and infinities among them) are
// read as an order table, CSV or JSON, whose numbers may be just as extreme. Settings the fit
// refuses raise FringelError; every other run ends in a fit with a finite chi^2 for every model
// fitted, and its JSON and lines, or a sentence.
#include "base/errors.h"
#include "fabric/fabric_fit_text.h"
#include "photometry/order_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

template <class T> T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto flags = take<std::uint8_t>(data, size);
    fringel::FabricFitSettings fabric;
    fabric.model = static_cast<fringel::FabricModel>((flags >> 2) % 8 % 5);
    fringel::MeshFitSettings& settings = fabric.mesh;
    settings.orders.minSignificance = take<double>(data, size);
    const auto wavelength = take<double>(data, size);
    const auto distance = take<double>(data, size);
    const auto pixel = take<double>(data, size);
    settings.orders.includeFlagged = (flags & 1) != 0;
    if (flags & 2) settings.geometry = fringel::SetupGeometry{wavelength, distance, pixel};
    settings.bootstrapDraws = flags >> 5; // a few draws keep a run short
    fringel::ReadOrderTable table;
    try {
        table =
            fringel::parseOrderTable(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const fringel::FringelError&) {
        return 0;
    }
    const bool refused = !fringel::meshFitSettingsRefusal(settings).empty();
    try {
        const auto fit = fringel::fitFabric(table.rows, fabric);
        if (refused) std::abort(); // fitted with settings the fit refuses
        if (!fit && fit.refusal().message.empty()) std::abort(); // refused without a sentence
        if (fit) {
            if (fit->mesh && !std::isfinite(fit->mesh->chi2)) std::abort();
            if (fit->weave && !std::isfinite(fit->weave->chi2)) std::abort();
            for (const auto* openings : {&fit->alternating, &fit->aligned})
                if (*openings && !std::isfinite((*openings)->chi2)) std::abort();
            if (fringel::fabricFitJson(*fit).empty() || fringel::fabricFitLines(*fit, ',').empty())
                std::abort();
        }
    } catch (const fringel::FringelError&) {
        if (!refused) std::abort();
    }
    return 0;
}
