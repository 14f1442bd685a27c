// The two report files of a measurement, in plain text with tabs, CR LF line ends and "%g"
// numbers with a point whatever the locale:
// - "energy.txt": emptied when a measurement starts; one line "x<TAB>y<TAB>E" with
//   "Auto Calculate" ("x<TAB>y<TAB>E<TAB>sigma" for a measurement that gives a sigma);
// - "Peak@(x,y).txt": the horizontal and vertical cross sections through the peak.
#pragma once

#include "base/host.h"
#include "base/replacing_file.h"
#include "document/planes.h"
#include "energy/measurement_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fringel {

// "energy.txt" in `folder`, for the length of one measurement: its new content is gathered
// and replaces the file when the measurement closes it, so a measurement that closes it
// without a result line leaves it empty. A file that cannot be written raises FileError (and
// logs it); the earlier file then stays as it was.
class EnergyFile {
public:
    EnergyFile(Host& host, const std::string& folder);
    ~EnergyFile();
    EnergyFile(const EnergyFile&) = delete;
    EnergyFile& operator=(const EnergyFile&) = delete;

    // The result line: peak x, tab, peak y, tab, energy, then tab and sigma where the method
    // gives one ("Aperture"), CR LF.
    void writeResult(std::int32_t x, std::int32_t y, float energy,
                     std::optional<double> sigma = std::nullopt);
    // Puts the new content in place.
    void close();

    static std::string resultLine(std::int32_t x, std::int32_t y, float energy,
                                  std::optional<double> sigma = std::nullopt);

private:
    Host& host_;
    std::unique_ptr<ReplacingFile> file_;
};

// The name of the cross-section file of a peak: "Peak@(x,y).txt".
std::string crossSectionFileName(std::int32_t x, std::int32_t y);

// Draws one segment of a profile: a line from (x1, y1) to (x2, y2), end pixel excluded.
using ProfileSegment = std::function<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t)>;

// Writes "Peak@(x,y).txt" into `folder`: the header lines, then for i = -R..R the line
// "i<TAB>value at (x+i, y)<TAB>value at (x, y+i)". Only offsets whose two points lie inside the
// plane are written. A file that cannot be written raises FileError (and logs it), leaving the
// earlier file as it was.
void writeCrossSections(const MeasurementRecord& record, const Plane& plane,
                        const std::string& folder, Host& host);

// The two profiles of the same cross sections as segments to draw: the horizontal one above
// the outer circle, the vertical one left of it, the peak 50 pixels high. With a peak value of
// 0 or one that is not finite the profiles have no scale and nothing is plotted.
void plotCrossSections(const MeasurementRecord& record, const Plane& plane,
                       const ProfileSegment& segment);

} // namespace fringel
