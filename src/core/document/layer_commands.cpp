/*
 * Writes the horizontal profile of a layer and removes the last layer, logging a refusal when that
 * layer is the only one. The profile goes from a folder to writeHorizontalLineTo, which finds the
 * layer's first channel and checks the 41-row band. It then builds the whole text and only after
 * that writes it.
 */
#include "document/layer_commands.h"

#include "base/logged_write.h"
#include "base/number_text.h"

namespace fringel {

std::string horizontalLineRowsProblem(std::int32_t y0, std::int32_t height) {
    // Computed in 64 bits so that y0 - 20 and y0 + 20 cannot overflow; y0 = 5 with 60 rows gives
    // first = -15 and a refusal.
    const std::int64_t first = std::int64_t{y0} - 20;
    const std::int64_t last = std::int64_t{y0} + 20;
    if (first >= 0 && last < height) return {};
    return "row " + std::to_string(y0) + " needs rows " + std::to_string(first) + " .. " +
           std::to_string(last) + ", the layer has rows 0 .. " + std::to_string(height - 1);
}

std::optional<Refusal> writeHorizontalLine(Host& host, const ImageDocument& document,
                                           std::int32_t layer, std::int32_t y0,
                                           const std::string& folder) {
    // An empty folder gives the relative name line.txt.
    return writeHorizontalLineTo(host, document, layer, y0,
                                 folder.empty() ? "line.txt" : folder + "/line.txt");
}

std::optional<Refusal> writeHorizontalLineTo(Host& host, const ImageDocument& document,
                                             std::int32_t layer, std::int32_t y0,
                                             const std::string& path) {
    const Plane* values = document.layerValues(layer);
    if (!values) return Refusal{"No line written: the document has no connected layer"};
    const Plane& plane = *values;
    if (const std::string problem = horizontalLineRowsProblem(y0, plane.height()); !problem.empty())
        return Refusal{"No line written: " + problem};
    // The whole text first: a band over the edge raises before the file is touched.
    std::string text;
    for (std::int32_t x = 0; x < plane.width(); ++x) {
        // Each column starts from row y0 - 20 and takes the maximum over the next 40 rows, 41
        // values in all.
        float m = plane.at(x, std::int64_t{y0} - 20);
        for (std::int64_t j = 1; j <= 40; ++j) {
            const float v = plane.at(x, std::int64_t{y0} - 20 + j);
            if (v > m) m = v;
        }
        text += formatC6(m) + "\n";
    }
    writeTextFileLogged(host, path, text);
    return std::nullopt;
}

bool deleteLastLayer(ImageDocument& document) {
    if (document.removeLastLayer()) return true;
    document.host().log("The only layer is kept: close the document to discard it.");
    return false;
}

} // namespace fringel
