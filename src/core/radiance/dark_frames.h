// Each pixel's own dark signal, from dark frames (exposures with the lens capped).
//
// With dark frames of two or more lengths (their files name the exposure times), the dark
// signal of a pixel is a line in the exposure time, bias + rate t, fitted by least squares to
// its samples. Otherwise all darks count as one length and the pixel's mean is its dark signal
// in every exposure. The variance of that estimate is the dark samples' own (read noise and
// the dark signal's shot noise under the sensor model) over their number, and grows with the
// distance of an exposure's time from the darks' mean time as a fitted line's does.
//
// A pixel whose dark signal at the series' longest exposure stands out from the others (more
// than 10 of their standard deviations, from the median absolute deviation, and at least 3
// units above their median) is hot: subtracted, and flagged all the same.
#pragma once

#include "document/planes.h"
#include "radiance/exposure_frame.h"
#include "radiance/sensor_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fringel {

struct DarkSignal {
    Plane bias;
    Plane rate;                    // per second; all 0 for darks of one length
    bool fitted = false;           // the darks had two lengths or more
    double black = 0;              // the mean of the bias: the black level of the whole sensor
    std::vector<double> times;     // the darks' times, where their files name them
    std::vector<std::int64_t> hot; // sample indices of the hot pixels, row after row
};

// Raises FileError naming a dark frame of another size or depth than `reference`, or one that is
// saturated (more than one sample in a thousand at the largest value its file can hold).
DarkSignal darkSignalOf(const std::vector<ExposureFrame>& darks, const ExposureFrame& reference,
                        double longestTime);

// The variance of the dark signal's estimate for every pixel, at the exposure time of the
// series furthest from the darks' mean time.
Plane darkVarianceOf(const DarkSignal& dark, std::size_t darkCount, const SensorModel& model,
                     const std::vector<double>& seriesTimes);

// Checks shared by dark and flat frames: the size and depth of `reference`, and not saturated.
// `what` names the kind of frame in the sentence ("dark frame", "flat field").
void checkCalibrationFrame(const ExposureFrame& frame, const ExposureFrame& reference,
                           const char* what);

} // namespace fringel
