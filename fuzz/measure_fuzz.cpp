// One measurement ("Find") on a small layer of arbitrary values, from an arbitrary start
// point with arbitrary settings: it ends with a result or a message, never with an index error
// or a hang, and its marks and reports keep to the layer whatever the values (infinities and
// not-a-number values included) and the radii asked for.
//
// The input: width, height, start x and y (16 bits each, signed), method, range, cut level,
// centring level, diode size, frozen radius (flag, then 16 bits, doubled), Auto Calculate;
// the remaining bytes are the layer's values, four bytes each, repeated to fill it.
#include "base/host.h"
#include "document/image_document.h"
#include "energy/measurement.h"
#include "fuzz_support.h"

#include <cstring>
#include <filesystem>

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::int32_t int16() {
        const auto low = byte();
        return static_cast<std::int16_t>(low | byte() << 8);
    }
    const std::uint8_t* rest() const { return data_ + pos_; }
    std::size_t restSize() const { return size_ - std::min(pos_, size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int width = 1 + in.byte() % 64;
    const int height = 1 + in.byte() % 48;
    fringel::MeasurementInput input;
    input.startX = in.int16();
    input.startY = in.int16();
    // none, quick, fine, gauss, aperture
    input.method = static_cast<fringel::PeakMethod>(in.byte() % 5 - 1);
    input.range = 2 + in.byte() % 199;
    input.cutLevel = 1 + in.byte() % 200;
    input.fineTuning = 1 + in.byte() % 99;
    input.diodeSize = 2 + in.byte() % 199;
    input.freezeRadius = in.byte() & 1;
    const int radius = 2 * (in.int16() & 0xFFFF);
    input.innerRadius = radius;
    input.outerRadius = radius + radius / 2;
    input.autoCalculate = in.byte() & 1;
    static const std::string folder =
        std::filesystem::path(fringel::fuzz::scratchFile("unused", nullptr, 0)).parent_path();
    input.reportFolder = folder;

    fringel::SilentHost host;
    fringel::ImageDocument doc(host);
    doc.resizePlanes(1, 1, width, height);
    fringel::Plane& plane = doc.plane(0, 0);
    const std::size_t values = in.restSize() / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            if (values > 0) {
                const std::size_t k = static_cast<std::size_t>(y * width + x) % values;
                std::memcpy(&v, in.rest() + 4 * k, 4);
            }
            plane.at(x, y) = v;
        }
    doc.growByOneLayer();
    doc.bitmaps()[0]->reset(width, height, fringel::PixelFormat::Bgr24);
    fringel::DocumentDisplay display(doc);
    display.showLayer(0);
    fringel::DocumentSettings settings;
    settings.maxEnergy = 1;
    settings.maxDiodeReading = 1;

    fringel::SilentMeasurementView view;
    fringel::runMeasurement(doc, display, settings, input, view);
    return 0;
}
