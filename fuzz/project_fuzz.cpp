// The project reader on any text: it reads, or refuses with FileError; a header beyond the
// limits is refused before anything is allocated. Projects of one or two layers find their
// bitmaps, so a read that gets through returns, and then every value it kept is finite and
// the fault it reports lies inside the declared layers.
#include "base/errors.h"
#include "base/host.h"
#include "document/image_document.h"
#include "fuzz_support.h"
#include "image/bmp_codec.h"
#include "io/open_series.h"
#include "io/project.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool bitmaps = [] {
        for (const char* name : {"p_0.bmp", "p_1.bmp"}) {
            const std::string path = fringel::fuzz::scratchFile(name, nullptr, 0);
            fringel::writeBmp(fringel::Bitmap(1, 1, fringel::PixelFormat::Gray8), path);
        }
        return true;
    }();
    (void)bitmaps;
    const std::string path = fringel::fuzz::scratchFile("p.mdt", data, size);
    fringel::SilentHost host;
    fringel::ImageDocument doc(host);
    fringel::NoOpenWindow window(doc);
    try {
        const auto fault = fringel::readProject(doc, window, path);
        if (doc.planes().length() == 0) return 0;
        const fringel::Plane& first = doc.planes()[0][0];
        const std::int64_t layers = doc.planes().length();
        for (std::int64_t l = 0; l < layers; ++l)
            for (std::int32_t y = 0; y < first.height(); ++y)
                for (std::int32_t x = 0; x < first.width(); ++x)
                    if (!std::isfinite(doc.planes()[l][0].at(x, y))) std::abort();
        if (fault) {
            const std::int64_t declared = layers * first.width() * first.height();
            if (fault->layer < 0 || fault->layer >= layers || fault->column < -1 ||
                fault->column >= first.width() || fault->row < 0 || fault->row >= first.height() ||
                fault->valuesNotRead < 0 || fault->valuesNotRead > declared ||
                fault->valuesDeclared != declared)
                std::abort();
            (void)fringel::describeProjectFault(*fault);
        }
    } catch (const fringel::FileError&) {
    }
    return 0;
}
