// Pixels of a merged layer whose value is no light, found after the merge and flagged
// kDefective so that every measurement leaves them out.
//
// No diffraction spot is one pixel wide: even a sharp spot (a Gaussian of 0.7 px) lights its
// nearest neighbours to a third of its peak. A pixel is a lone hot pixel when it stands more
// than 5 standard deviations (its own and its brightest neighbour's) above its brightest
// neighbour, and more than three times as far above it as its eight neighbours span. A pixel
// saturated in every exposure whose neighbours are not is stuck. Near a lattice point (within
// 1.5 px of any whole or half order) no pixel is flagged for either reason, since that is where
// the light is meant to be.
#pragma once

#include "photometry/lattice.h"
#include "radiance/radiance_merge.h"

#include <cstdint>

namespace fringel {

// The pixels' own standard deviations and the span rule in numbers.
inline constexpr double kLoneSigmas = 5;
inline constexpr double kLoneOverSpan = 3;
inline constexpr double kLatticeGuard = 1.5; // px

// Flags the lone hot and stuck pixels of the layer (rows across the cores). The outermost rows
// and columns, which lack neighbours, are left alone.
void flagLonePixels(RadianceLayer& layer);

// Clears kDefective within kLatticeGuard of every whole and half order of `lattice` inside the
// flags plane.
void clearLatticePoints(Plane& flags, const Lattice& lattice);

// The pixels flagged defective.
std::int64_t countDefective(const Plane& flags);

} // namespace fringel
