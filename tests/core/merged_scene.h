// A scene photographed one stop apart by the camera model and merged as a user of that camera
// would merge it: the times, black level, saturation, gain and read noise given.
#pragma once

#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "radiance/radiance_series.h"

#include <cmath>
#include <vector>

namespace fringel::test {

// `exposures` exposures of `scene` (units per second), 1 s first.
inline RadianceMerge photographAndMerge(const Plane& scene, int exposures,
                                        const Camera& camera = {}) {
    MergeSettings settings;
    settings.times = std::vector<double>();
    for (int k = 0; k < exposures; ++k)
        settings.times->push_back(std::ldexp(1.0, -k));
    settings.black = camera.black;
    // Given: the few pixels a 12-bit camera clips do not pile up enough for the merge to tell
    // the level from the data.
    settings.saturation = camera.top();
    settings.gain = camera.gain;
    settings.readNoise = camera.readNoise;
    RecordingHost host;
    return mergeExposureFrames(host, photographSeries(scene, exposures, 1.0, camera), {}, settings);
}

} // namespace fringel::test
