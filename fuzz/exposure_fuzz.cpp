// The readers of the measurement-grade merge on any bytes: the first byte picks the kind of
// file (16-bit TIFF, PNG, portable any-map, a DNG for LibRaw, or a float TIFF of pages) and
// the channel, the rest is the file.
#include "base/errors.h"
#include "document/pixel_errors.h"
#include "fuzz_support.h"
#include "io/float_tiff.h"
#include "radiance/exposure_frame.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"x.tif", "x.png", "x.pgm", "x.dng", "pages.tif"};
    const int kind = data[0] % 5;
    const auto channel = static_cast<fringel::SampleChannel>((data[0] / 5) % 5);
    const std::string path = fringel::fuzz::scratchFile(kNames[kind], data + 1, size - 1);
    try {
        if (kind == 4) {
            for (const fringel::FloatTiffPage& page : fringel::readFloatTiffPages(path)) {
                fringel::MergeFacts facts;
                (void)fringel::parseMergeFacts(page.notes, facts);
            }
        } else {
            (void)fringel::readExposureFrame(path, channel);
        }
    } catch (const fringel::FileError&) {
    }
    return 0;
}
