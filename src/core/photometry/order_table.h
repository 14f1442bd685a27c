// Every order of a pattern measured at once: the lattice, then at every lattice point inside
// the picture (whole orders (m, n) and, on request, the half orders between them) a sub-pixel
// centre and the order's energy with its error bar, relative to the zero order. The lattice
// reported is then fitted again, by least squares, to the centres measured well (unflagged,
// energy above 20 sigma), and orders whose spot was not found are measured at its points.
#pragma once

#include "base/parameter.h"
#include "base/refusal.h"
#include "photometry/lattice.h"
#include "photometry/order_energy.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

// The largest |m| and |n| a table indexes.
inline constexpr int kMaxOrderIndex = 1000;
inline constexpr IntParameter kMaxOrderParameter{
    "--max-order",
    "K",
    "measure orders with |m|, |n| <= K, {low} to {high} (default\n{default})",
    0,
    kMaxOrderIndex,
    10};

struct OrderTableSettings {
    std::optional<Vector2> zero;  // a point next to the zero order; default the brightest
    std::optional<double> radius; // the aperture; default a share of the nearest spacing
    BackgroundMethod background = BackgroundMethod::ClippedMedian;
    int maxOrder = kMaxOrderParameter.initial; // |m| and |n| at most this, 0 to kMaxOrderIndex
    bool halfOrders = true; // (m + 1/2, n), (m, n + 1/2) and (m + 1/2, n + 1/2) too
};

// Why the settings cannot measure the orders of `values`, or "" when they can: a radius given
// must be a number above 0 with which the aperture fits the layer (at most half its shorter
// side), a zero point given must lie on the layer, and maxOrder within 0 to kMaxOrderIndex.
std::string orderSettingsRefusal(const Plane& values, const OrderTableSettings& settings);

// Flags of one order, as they are named in files.
inline constexpr unsigned kFlagSaturated = 1;         // "saturated": such pixels in the aperture
inline constexpr unsigned kFlagApertureEdge = 2;      // "aperture-edge"
inline constexpr unsigned kFlagAnnulusEdge = 4;       // "annulus-edge"
inline constexpr unsigned kFlagFitFailed = 8;         // "fit-failed": the lattice point is used
inline constexpr unsigned kFlagNoSignal = 16;         // "no-signal": such pixels in the aperture
inline constexpr unsigned kFlagAnnulusNeighbour = 32; // "annulus-neighbour": the ring reaches
                                                      // into a neighbouring order's aperture
inline constexpr unsigned kFlagNonFinite = 64; // "non-finite": pixels without a finite value in
                                               // the aperture, counted as background
// "zero-saturated": the zero order is saturated or otherwise flagged, so this order's ratio
// rests on a lower bound of it and is an upper bound. Its energy is measured as any other.
inline constexpr unsigned kFlagZeroSaturated = 128;
std::vector<std::string> orderFlagNames(unsigned flags);

struct OrderRow {
    double m = 0;
    double n = 0;
    double x = 0;
    double y = 0;
    OrderEnergy energy;
    double ratio = 0; // energy over the zero order's
    double ratioSigma = 0;
    unsigned flags = 0;
};

struct OrderTable {
    Lattice lattice;
    OrderGeometry shape;        // radius and ring radii (centre unused)
    std::vector<OrderRow> rows; // the zero order first, then by distance from it
    // The rings together show diffuse light along the lattice's lines, the halo of irregular
    // threads, and every order's sigma holds what its ring shows of it.
    bool halo = false;
};

// Refused when no lattice is found. Settings that orderSettingsRefusal refuses, and errors that
// pixelErrorsRefusal refuses, raise FringelError with its sentence before anything is
// measured.
Refusable<OrderTable> measureOrders(const Plane& values, const PixelErrors* errors,
                                    const OrderTableSettings& settings);

} // namespace fringel
