// The measurement-grade merge with everything real photographs bring, on any bytes: the first
// bytes choose the frames' size, how many exposures and dark frames there are, whether a flat
// field is given and whether the exposures are aligned; the rest are their samples (12-bit,
// little-endian pairs, repeated when short). Whatever the samples, the merge either refuses
// with a sentence or gives planes of finite numbers and whole flags.
#include "base/errors.h"
#include "base/host.h"
#include "document/pixel_errors.h"
#include "radiance/radiance_series.h"

#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 40;
    const int exposures = 1 + data[2] % 5, darks = data[3] % 3;
    const bool flat = data[4] & 1, align = data[4] & 2, darkTimes = data[4] & 4;
    const std::uint8_t* samples = data + 5;
    const std::size_t available = (size - 5) / 2;
    std::size_t next = 0;
    const auto frame = [&](const std::string& name) {
        fringel::ExposureFrame f;
        f.fileName = name;
        f.width = width;
        f.height = height;
        f.eightBit = false;
        f.largest = 65535;
        f.values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::uint16_t& v : f.values) {
            const std::size_t at = available ? next++ % available : 0;
            v = available ? static_cast<std::uint16_t>(
                                (samples[2 * at] | samples[2 * at + 1] << 8) & 0xFFF)
                          : 0;
        }
        return f;
    };
    std::vector<fringel::ExposureFrame> frames, darkFrames;
    fringel::MergeSettings settings;
    settings.times.emplace();
    for (int i = 0; i < exposures; ++i) {
        frames.push_back(frame("e" + std::to_string(i)));
        settings.times->push_back(std::ldexp(1.0, -i));
    }
    for (int i = 0; i < darks; ++i) {
        darkFrames.push_back(frame("d" + std::to_string(i)));
        if (darkTimes) darkFrames.back().exposureTime = 0.1 * (i + 1);
    }
    std::optional<fringel::ExposureFrame> flatFrame;
    if (flat) flatFrame = frame("flat");
    settings.align = align;
    fringel::SilentHost host;
    try {
        const fringel::RadianceMerge merge = fringel::mergeExposureFrames(
            host, std::move(frames), std::move(darkFrames), settings, std::move(flatFrame));
        const fringel::RadianceLayer& l = merge.layer;
        for (const fringel::Plane* p : {&l.value, &l.sigma, &l.count, &l.flags})
            for (std::int32_t y = 0; y < p->height(); ++y)
                for (std::int32_t x = 0; x < p->width(); ++x)
                    if (!std::isfinite(p->at(x, y))) std::abort();
        for (std::int32_t y = 0; y < l.flags.height(); ++y)
            for (std::int32_t x = 0; x < l.flags.width(); ++x)
                if (l.flags.at(x, y) != static_cast<float>(fringel::pixelFlags(l.flags.at(x, y))))
                    std::abort();
    } catch (const fringel::FringelError&) {
    }
    return 0;
}
