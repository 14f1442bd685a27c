// The mesh fit on any order table with any settings. The bytes after a header of options
// (flags, the least significance and the set-up's wavelength, distance and pixel pitch as
// doubles: any double, 1e308, denormals, not-a-number and infinities among them) are read as
// an order table, CSV or JSON, whose numbers may be just as extreme. Settings the fit refuses
// raise FringelError; every other run ends in a fit with a finite chi^2 or a sentence.
#include "base/errors.h"
#include "fabric/mesh_fit.h"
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
    fringel::MeshFitSettings settings;
    settings.minSignificance = take<double>(data, size);
    const auto wavelength = take<double>(data, size);
    const auto distance = take<double>(data, size);
    const auto pixel = take<double>(data, size);
    settings.includeFlagged = (flags & 1) != 0;
    if (flags & 2) settings.geometry = fringel::SetupGeometry{wavelength, distance, pixel};
    settings.bootstrapDraws = flags >> 4; // a few draws keep a run short
    fringel::ReadOrderTable table;
    try {
        table =
            fringel::parseOrderTable(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const fringel::FringelError&) {
        return 0;
    }
    const bool refused = !fringel::meshFitSettingsRefusal(settings).empty();
    std::string why;
    try {
        const auto fit = fringel::fitMesh(table.rows, settings, why);
        if (refused) std::abort(); // fitted with settings the fit refuses
        if (fit && !std::isfinite(fit->chi2)) std::abort();
        if (!fit && why.empty()) std::abort(); // refused without a sentence
    } catch (const fringel::FringelError&) {
        if (!refused) std::abort();
    }
    return 0;
}
