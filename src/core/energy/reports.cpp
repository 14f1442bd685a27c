#include "energy/reports.h"

#include "base/file_names.h"
#include "base/logged_write.h"
#include "base/number_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

namespace fringel {

EnergyFile::EnergyFile(Host& host, const std::string& folder)
    : host_(host), file_(loggedWrite(host, [&] {
          return std::make_unique<ReplacingFile>(inFolder(folder, "energy.txt"));
      })) {}

EnergyFile::~EnergyFile() = default;

std::string EnergyFile::resultLine(std::int32_t x, std::int32_t y, float energy,
                                   std::optional<double> sigma) {
    std::string line =
        std::to_string(x) + "\t" + std::to_string(y) + "\t" + formatC6(static_cast<double>(energy));
    if (sigma) line += "\t" + formatC6(*sigma);
    return line + "\r\n";
}

void EnergyFile::writeResult(std::int32_t x, std::int32_t y, float energy,
                             std::optional<double> sigma) {
    if (!file_) return;
    loggedWrite(host_, [&] { file_->write(resultLine(x, y, energy, sigma)); });
}

void EnergyFile::close() {
    if (!file_) return;
    loggedWrite(host_, [&] { file_->commit(); });
    file_.reset();
}

std::string crossSectionFileName(std::int32_t x, std::int32_t y) {
    return "Peak@(" + std::to_string(x) + "," + std::to_string(y) + ").txt";
}

namespace {

// The offsets i of the cross sections whose two points (x + i, y) and (x, y + i) both lie in
// the plane: a radius reaching over an edge gives the part of the cross sections that exists.
struct Offsets {
    std::int64_t first;
    std::int64_t last;
};
Offsets crossSectionOffsets(const MeasurementRecord& record, const Plane& plane) {
    const std::int64_t x = record.peakX;
    const std::int64_t y = record.peakY;
    const std::int64_t r = record.outerRadius;
    return {std::max({-r, -x, -y}), std::min({r, plane.width() - 1 - x, plane.height() - 1 - y})};
}

} // namespace

void writeCrossSections(const MeasurementRecord& record, const Plane& plane,
                        const std::string& folder, Host& host) {
    const std::int64_t x = record.peakX;
    const std::int64_t y = record.peakY;
    const std::string path = inFolder(folder, crossSectionFileName(record.peakX, record.peakY));
    ReplacingFile file = loggedWrite(host, [&] { return ReplacingFile(path); });
    const auto write = [&](const std::string& line) {
        loggedWrite(host, [&] { file.write(line); });
    };
    write(kCrossSectionTitle + std::to_string(x) + "," + std::to_string(y) + ")\r\n");
    write("R\tX\tY\r\n");
    const Offsets offsets = crossSectionOffsets(record, plane);
    for (std::int64_t i = offsets.first; i <= offsets.last; ++i)
        write(std::to_string(i) + "\t" + formatC6(plane.at(x + i, y)) + "\t" +
              formatC6(plane.at(x, y + i)) + "\r\n");
    loggedWrite(host, [&] { file.commit(); });
}

void plotCrossSections(const MeasurementRecord& record, const Plane& plane,
                       const ProfileSegment& segment) {
    const std::int64_t x = record.peakX;
    const std::int64_t y = record.peakY;
    const std::int64_t r = record.outerRadius;
    const auto [first, last] = crossSectionOffsets(record, plane);
    const float peak = plane.at(x, y);
    // Without a finite peak value other than 0 the profiles have no scale and are not plotted.
    if (first > last || peak == 0 || !std::isfinite(peak)) return;
    const auto valueOr = [&](std::int64_t px, std::int64_t py, float fallback) {
        return plane.contains(px, py) ? plane.at(px, py) : fallback;
    };
    float hPrev = valueOr(x - r - 1, y, plane.at(x + first, y));
    float vPrev = valueOr(x, y - r - 1, plane.at(x, y + first));
    // A profile point: the base line minus value x 50 / peak, truncated toward zero; a point
    // that is not a number is left out with its segments, one beyond the integers is held at
    // their end (the canvas clips it).
    const auto lift = [peak](std::int64_t base, float value) -> std::optional<std::int32_t> {
        const double d =
            std::trunc(static_cast<double>(base) - static_cast<double>(value) * 50.0 / peak);
        if (std::isnan(d)) return std::nullopt;
        return static_cast<std::int32_t>(std::clamp(d, double{INT32_MIN}, double{INT32_MAX}));
    };
    const auto plotSegment = [&](std::int64_t x1, std::optional<std::int32_t> y1, std::int64_t x2,
                                 std::optional<std::int32_t> y2, bool vertical) {
        if (!y1 || !y2) return;
        if (vertical)
            segment(*y1, static_cast<std::int32_t>(x1), *y2, static_cast<std::int32_t>(x2));
        else
            segment(static_cast<std::int32_t>(x1), *y1, static_cast<std::int32_t>(x2), *y2);
    };
    for (std::int64_t i = first; i <= last; ++i) {
        const float h = plane.at(x + i, y);
        const float v = plane.at(x, y + i);
        plotSegment(x + i - 1, lift(y - r, hPrev), x + i, lift(y - r, h), false);
        plotSegment(y + i - 1, lift(x - r, vPrev), y + i, lift(x - r, v), true);
        hPrev = h;
        vPrev = v;
    }
}

} // namespace fringel
