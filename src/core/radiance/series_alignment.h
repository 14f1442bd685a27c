// Camera shake undone before a merge: every exposure's shift against the reference exposure is
// measured and the exposure resampled onto the reference's grid.
//
// The reference is the exposure with the most pixels well exposed (20 noise floors above black
// and below saturation), the longer one of equals. Every other exposure is measured against its
// neighbour in time towards the reference (they share the most well-exposed pixels) and the
// shifts add up along the chain. The lattice of its bright spots (in the middle of the picture),
// when it has one, gives the order spacing, so the search looks more than one spacing away and a
// shift by one order cannot pass for none. An exposure whose shift is below 0.01 px in both
// directions stays as it is. With a dark signal per pixel, a moved exposure has it taken out
// in the sensor's own pixels before resampling (the dark pattern does not move with the scene),
// and the model's black stands in for it afterwards.
#pragma once

#include "base/host.h"
#include "base/large_buffer_allocator.h"
#include "radiance/dark_frames.h"
#include "radiance/exposure_frame.h"
#include "radiance/exposure_resample.h"
#include "radiance/exposure_shift.h"
#include "radiance/radiance_merge.h"

#include <cstdint>
#include <vector>

namespace fringel {

// A shift smaller than this in both directions is none.
inline constexpr double kNoShift = 0.01; // px

struct SeriesAlignment {
    int reference = 0;
    std::vector<MeasuredShift> shifts;  // per exposure; the reference's is measured as 0, 0
    std::vector<bool> resampled;        // per exposure
    std::vector<double> varianceScales; // per exposure, 1 for those left as they are
    std::vector<bool> ownDark;          // false for the resampled ones when a dark was given
    // The resampled exposures' samples, in huge pages (the faults of fresh small pages would
    // cost more than the resampling), not cleared before the resampling writes them.
    std::vector<std::vector<std::uint16_t, UninitialisedBufferAllocator<std::uint16_t>>> samples;
    double shiftSigma = 0; // the root mean square of the resampled exposures' larger sigma, px
};

// Measures and resamples; `frames` keep their samples, and the stack's frame pointers are
// turned to the resampled samples with their variance scales and dark notes.
SeriesAlignment alignSeries(Host& host, const std::vector<ExposureFrame>& frames,
                            const std::vector<double>& times, const SensorModel& model,
                            const DarkSignal* dark);

// Points the stack at the aligned samples and gives it their variance scales and dark notes.
void useAlignment(const SeriesAlignment& alignment, ExposureStack& stack);

// The shifts' uncertainty in every merged value: sigma^2 += |grad value|^2 shiftSigma^2, the
// gradient by central differences.
void addShiftNoise(RadianceLayer& layer, double shiftSigma);

} // namespace fringel
