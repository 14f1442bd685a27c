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
struct ExposureStack {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<const std::uint16_t*> frames;
    std::vector<double> times;
};

struct RadianceLayer {
    Plane value;
    Plane sigma;
    Plane count;
    Plane flags;
};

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
