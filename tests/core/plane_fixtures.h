// Small planes for the measurement's tests: a plane from a function, a cone, and a record
// that starts a search at a point.
#pragma once

#include "energy/measurement_record.h"

#include <algorithm>
#include <cmath>

namespace fringel::test {

// A w x h plane holding f(x, y).
template <typename F> fringel::Plane makePlane(int w, int h, F f) {
    fringel::Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = static_cast<float>(f(x, y));
    return p;
}

// A cone of height 100 falling by `slope` per pixel of distance from (cx, cy).
inline fringel::Plane cone(int w, int h, int cx, int cy, double slope = 5.0) {
    return makePlane(w, h, [&](int x, int y) {
        return std::max(0.0, 100.0 - slope * std::hypot(x - cx, y - cy));
    });
}

// Adds a Gaussian spot of width s holding `energy` about (cx, cy), drawn over the pixels
// within 10 of the centre's pixel.
inline void addGaussianSpot(fringel::Plane& plane, double cx, double cy, double energy, double s) {
    const double peak = energy / (2 * 3.141592653589793 * s * s);
    for (int y = static_cast<int>(cy) - 10; y <= static_cast<int>(cy) + 10; ++y)
        for (int x = static_cast<int>(cx) - 10; x <= static_cast<int>(cx) + 10; ++x)
            if (plane.contains(x, y))
                plane.at(x, y) += static_cast<float>(
                    peak * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s)));
}

inline MeasurementRecord startAt(int x, int y, int range = 25) {
    MeasurementRecord r;
    r.peakX = x;
    r.peakY = y;
    r.range = range;
    return r;
}

} // namespace fringel::test
