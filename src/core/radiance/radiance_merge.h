// The measurement-grade merge of an exposure series: for every pixel, the radiance (units per
// second of exposure above black) that best explains its unsaturated samples under the sensor
// model, with its standard deviation, the number of samples used and flags for pixels whose
// light ran out of the sensor's range.
//
// A pixel's unsaturated samples v_i (exposure t_i) each estimate the radiance as
// (v_i - black) / t_i. A first pass takes the maximum-likelihood value of shot noise alone,
// the sum of (v_i - black) over the sum of t_i; the second weighs every estimate by the inverse
// of its variance under the model at that level, t_i^2 / variance(L0 t_i), and σ is
// 1 / sqrt(sum of the weights). The weights come from the pixel's level, never from the noisy
// sample itself, so dim pixels are not pulled up or down by their own noise; samples below the
// noise floor of a pixel that has light elsewhere keep their (small) weight for the same reason.
//
// Outlying samples: when a pixel has three or more unsaturated samples, each is compared with
// the radiance its others give (leave one out), in standard deviations of the model for both;
// the one that disagrees most is left out when that is more than 5. One sample per pixel at
// most: a cosmic ray or a flicker of the laser hits one exposure, and a pixel whose samples
// disagree more widely than that is better described by its mean than by a chosen few.
//
// Calibration: with dark frames, every pixel has its own dark signal, bias + rate t, and its
// estimate's variance joins every sample's; with a flat field f, a pixel collects f times the
// light, so f t takes the place of t (the flat's own noise is added by the caller).
//
// Flags: a pixel saturated in every exposure gets the level of saturation in its shortest
// exposure, a lower bound, and a count of 0 (kSaturatedEverywhere). A pixel with no sample above
// the noise floor is not detected (kNoSignal): it keeps its estimate and σ, and value + 3σ bounds
// its radiance from above; a bound in place of the estimate would lift every background and
// every sum over dark regions. No plane ever holds NaN or infinity.
#pragma once

#include "base/host.h"
#include "document/pixel_errors.h"
#include "document/planes.h"
#include "radiance/sensor_model.h"

#include <cstdint>
#include <vector>

namespace fringel {

// The exposures of one series, all width x height samples row after row, and their times in
// seconds (positive).
// Planes of width x height floats that describe each pixel of the sensor; a null plane is not
// known (the model's black, no dark current, an even response).
struct PixelCalibration {
    const float* bias = nullptr;         // the dark signal of no exposure
    const float* darkRate = nullptr;     // the dark signal per second of exposure
    const float* darkVariance = nullptr; // of bias + rate t as the dark frames measured it
    const float* response = nullptr;     // the flat field, near 1
};

struct ExposureStack {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<const std::uint16_t*> frames;
    std::vector<double> times;
    PixelCalibration calibration;
    // Per exposure: how resampling onto the reference grid scaled its noise's variance, and
    // whether its samples still hold every pixel's own dark signal (false when that was taken
    // out before resampling and the model's black stands in). Empty: 1 and true for all.
    std::vector<double> varianceScales;
    std::vector<bool> ownDark;
    bool rejectOutliers = true;
};

struct RadianceLayer {
    Plane value;
    Plane sigma;
    Plane count;
    Plane flags;
};

// Flag bits are those of document/pixel_errors.h: kSaturatedEverywhere, kNoSignal and
// kSampleRejected come from the merge.
//
// Merges rows [begin, end) of `stack` into `out`, whose planes have the stack's size. Runs on
// the calling thread; allocates only row buffers.
void mergeRadianceRows(const ExposureStack& stack, const SensorModel& model, std::int32_t begin,
                       std::int32_t end, RadianceLayer& out);

// The whole merge across the cores, the progress bar moving and events running meanwhile.
// Raises FringelError for an empty stack, frames of no samples, or a time that is not positive.
RadianceLayer mergeRadiance(Host& host, const ExposureStack& stack, const SensorModel& model);
// The same into planes the caller keeps (resized to the stack's size when they differ), so a
// merge repeated on a series of one size writes into memory it already has.
void mergeRadianceInto(Host& host, const ExposureStack& stack, const SensorModel& model,
                       RadianceLayer& out);

} // namespace fringel
