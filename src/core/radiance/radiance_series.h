// The measurement-grade merge of a series of exposure files, from reading the files to the
// merged planes: it undoes a 12-bit packing, settles the exposure times and the sensor model
// (each level given, from the files' metadata, or estimated from the data), checks the times
// against the data, merges, and reports everything it assumed.
#pragma once

#include "base/host.h"
#include "base/number_range.h"
#include "document/image_document.h"
#include "radiance/exposure_frame.h"
#include "radiance/radiance_merge.h"
#include "radiance/sensor_estimates.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

// What a sensor of up to 16 bits can have, and exposures up to a day.
inline constexpr NumberRange kBlackLevelRange{0, 65535};
inline constexpr NumberRange kSaturationLevelRange{0, 65535, true};
inline constexpr NumberRange kGainRange{0, 1e6, true}; // electrons per unit
inline constexpr NumberRange kReadNoiseRange{0, 65535, true};
inline constexpr NumberRange kExposureTimeRange{0, 86400, true}; // seconds

struct MergeSettings {
    SampleChannel channel = SampleChannel::Gray;
    std::optional<std::vector<double>> times; // seconds, one per file in the files' order
    std::optional<double> black;
    // Dark frames: each pixel's own dark signal, subtracted from its samples; their mean is the
    // black level when it is not given.
    std::vector<std::string> darkFiles;
    std::string flatFile;             // a flat field every exposure is divided by, or empty
    std::optional<double> saturation; // the first saturated level
    std::optional<double> gain;       // electrons per unit
    std::optional<double> readNoise;  // units
    bool fitTimes = false;            // merge with the times the data gives
    // When neither the user nor the files give the times, they come from the shutter table
    // as for "Connect": exposure k took 1 / table[timeIndex + k] seconds.
    int timeIndex = 0;
    // The saturation level from the data even when the files name a white level.
    bool saturationFromData = false;
    // Measure every exposure's shift against the reference and resample it onto its grid.
    bool align = true;
};

// How 12-bit samples sat in their 16-bit container, or that the files had 8 bits.
enum class Packing { EightBit, Lsb, Msb };
const char* packingName(Packing packing); // "8bit", "lsb", "msb"

struct MergeReport {
    std::vector<double> times;       // the times assumed, in the files' order
    std::string timesSource;         // where they came from: "as given", "from the files", ...
    std::vector<double> fittedTimes; // the times the data gives, the longest kept
    std::vector<RatioFit> ratios;
    SensorModel model; // as used by the merge
    Packing packing = Packing::EightBit;
    std::int64_t saturatedPixels = 0;
    std::int64_t noSignalPixels = 0;
    std::int64_t defectivePixels = 0;
    std::int64_t rejectedSamples = 0;
    // Each exposure's shift against the reference, dx and dy in px after one another in the
    // files' order (the reference 0, 0); empty when not aligned.
    std::vector<double> shifts;
    int reference = -1;              // the exposure the others were aligned on, in the files' order
    std::vector<bool> shiftMeasured; // per exposure; an unmeasured one lies as it was taken
    std::vector<std::string> assumptions; // where every level came from, as logged
    std::vector<std::string> warnings;
};

struct RadianceMerge {
    RadianceLayer layer;
    MergeReport report;
};

// The facts a document keeps with a merged layer, and the layer's errors from a merge (their
// planes shared with the merge's).
MergeFacts factsOf(const MergeReport& report);
PixelErrors pixelErrorsOf(const RadianceMerge& merge);

// Appends the merge's value as a new last layer of the document (as appendFloatLayer does),
// with its sigma, count and flag planes and its facts; the document then holds unsaved work.
// Returns the layer's index.
std::int32_t appendMergedLayer(ImageDocument& document, const RadianceMerge& merge);

// Reads the files (and dark frames) and merges them. Raises FileError for a file that cannot
// be read, FringelError for files of different sizes, a wrong number of times, or a level that
// is not a finite number. Logs every assumption and warning through the host.
RadianceMerge mergeExposureFiles(Host& host, const std::vector<std::string>& files,
                                 const MergeSettings& settings);

// The same for frames already read; `flat` stands in for settings.flatFile. A dark frame or
// flat field of another size or depth than the exposures, saturated, or (a flat) without light
// raises FileError naming it before anything is merged.
RadianceMerge mergeExposureFrames(Host& host, std::vector<ExposureFrame> frames,
                                  std::vector<ExposureFrame> darks, const MergeSettings& settings,
                                  std::optional<ExposureFrame> flat = std::nullopt);

} // namespace fringel
