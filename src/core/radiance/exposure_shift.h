// How far camera shake moved one exposure of a series against another, and that exposure
// resampled onto the other's grid, so the merge compares samples of the same point of the scene.
//
// A shift (dx, dy) says that moving(x + dx, y + dy) shows what reference(x, y) shows; x grows to
// the right and y downwards, in pixels, and a sample stands for its pixel's centre.
//
// The measurement compares radiance estimates (v - black) / time, so exposures of different
// times compare directly; their ratio is fitted too, since the times are rarely exact. It works
// on the reference's well-exposed pixels (20 noise floors above black, below saturation) where
// the moving exposure is expected to be well exposed too; a saturated sample carries no
// information and is never used.
//   1. Coarse: both frames are summed in square blocks (4 px or more, so a wide search stays
//      cheap), and every whole-block shift within the search range is scored by the residual
//      left after fitting the ratio, relative to the reference's sum of squares, over windows
//      of 2 x 2 blocks (so light narrower than a block still matches between the grid's steps).
//   2. Whole pixels: the lowest valleys of the coarse scores, up to nine, are searched pixel by
//      pixel within a block, and ranked by the bottom of a parabola through the best whole
//      shift's log correlation and its neighbours (about the score of the sub-pixel shift).
//   3. Sub-pixel: Gauss-Newton on (dx, dy, ratio), the moving frame interpolated by the cubic
//      spline through its samples (cut to six taps), each pixel weighted by the inverse variance
//      of the difference under the sensor model. σ comes from the fit's covariance, scaled up
//      by the reduced chi^2 when the residuals scatter more than the model says.
// Refusals (measured = false, with the reason in `failure`):
//   - fewer than 200 pixels well exposed in both (in either frame alone, or in common);
//   - no structure: on either axis, a step of one pixel from the best whole shift must at least
//     double the score, which a flat scene or stripes along one axis never do;
//   - a pattern that repeats: diffraction orders lie on a lattice, so a shift by one order
//     spacing looks almost like none. The search covers 1.25 spacings when the spacing is known
//     (at most 128 px), which brings the orders one spacing away into it, and the best rival
//     at least half a spacing (and two blocks) from the best is fitted as well unless its
//     valley lies ten times higher; the winner's weighted residual per pixel must be at least
//     1.5 times smaller than the rival's, which the different brightness of the orders
//     normally makes it by far.
#pragma once

#include "radiance/sensor_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

// One exposure as the shift measurement sees it: width x height 16-bit samples row after row.
struct ShiftView {
    std::int32_t width = 0, height = 0;
    const std::uint16_t* samples = nullptr;
    double time = 1; // seconds: (v - black) / time estimates the same radiance in every exposure
};

struct ShiftSettings {
    double black = 0;          // samples' black level
    double saturation = 65535; // a sample >= this is saturated and carries no information
    double noiseFloor = 1; // a sample must stand 20 noise floors above black to be "well exposed"
    SensorModel model;     // its gain and read noise give each sample's variance (the weights)
    double maxShift = 8;   // px: the search covers at least this far in x and y
    std::optional<double> latticeSpacing; // px, between neighbouring diffraction orders, if known
};

struct MeasuredShift {
    bool measured = false;
    double dx = 0, dy = 0;         // moving(x + dx, y + dy) shows what reference(x, y) shows
    double sigmaX = 0, sigmaY = 0; // 1-sigma uncertainty, px
    std::int64_t pixels = 0;       // well-exposed pixels in common that the fine fit used
    std::string failure;           // why it could not be measured, a sentence fragment
};

// Raises FringelError for frames of no samples or of different sizes, a time that is not
// positive, a saturation not above black, a noise floor, maximum shift or lattice spacing that
// is not a positive (or, for the shift, non-negative) finite number. The search range is capped
// at a quarter of the frame's smaller side.
MeasuredShift measureShift(const ShiftView& reference, const ShiftView& moving,
                           const ShiftSettings& settings);

} // namespace fringel
