#include "document/layer_commands.h"

#include "base/logged_write.h"
#include "base/number_text.h"
#include "base/replacing_file.h"

namespace fringel {

void writeHorizontalLine(Host& host, const ImageDocument& document, std::int32_t y0,
                         const std::string& folder) {
    writeHorizontalLineTo(host, document, y0, folder.empty() ? "line.txt" : folder + "/line.txt");
}

void writeHorizontalLineTo(Host& host, const ImageDocument& document, std::int32_t y0,
                           const std::string& path) {
    const Plane& plane = document.planes[document.currentLayer][0];
    // The whole text first: a band over the edge raises before the file is touched.
    std::string text;
    for (std::int32_t x = 0; x < plane.width(); ++x) {
        float m = plane.at(x, std::int64_t{y0} - 20);
        for (std::int64_t j = 1; j <= 40; ++j) {
            const float v = plane.at(x, std::int64_t{y0} - 20 + j);
            if (v > m) m = v;
        }
        text += formatC6(m) + "\n";
    }
    loggedWrite(host, [&] {
        ReplacingFile file(path);
        file.write(text);
        file.commit();
    });
}

bool deleteLastLayer(ImageDocument& document) {
    if (document.removeLastLayer()) return true;
    document.host().log("The only layer is kept: close the document to discard it.");
    return false;
}

} // namespace fringel
