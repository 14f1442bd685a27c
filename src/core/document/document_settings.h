// What the panels remember for one document, shown again whenever its window becomes the
// active one: the measurement's start point, search settings, radii and last results, the
// maximum values the labels relate to, the first shutter time and the trimming region. The
// document window owns it; a measurement on the command line keeps its own.
#pragma once

#include "document/measurement_parameters.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

// An energy with its standard error, as measured on one layer.
struct LayerEnergy {
    std::int32_t layer = 0;
    double energy = 0;
    double sigma = 0;
    std::string unit;     // "adu/s" on a merged layer, "" on a connected one
    bool flagged = false; // the order is saturated or otherwise flagged
};

struct DocumentSettings {
    // Measurement.
    // Where the next measurement starts: a new document's (100, 100), then the peak that the
    // last measurement found.
    std::int32_t startX = 100;
    std::int32_t startY = 100;
    std::int32_t range = kSearchRangeParameter.initial;
    std::int32_t diodeSize = kDiodeSizeParameter.initial;
    std::int32_t cutLevel = kCutLevelParameter.initial;
    std::int32_t fineTuning = kFineTuningParameter.initial;
    std::int32_t innerRadius = 0;
    std::int32_t outerRadius = 0;
    float energy = 0;
    float energyNoise = 0;
    float diodeReading = 0;
    float maxEnergy = 0;
    float maxDiodeReading = 0;
    // The last energy in full with its sigma, where its method gives one ("Aperture").
    std::optional<LayerEnergy> energyWithSigma;
    // The zero order's energy on one layer, that later energies on that layer are related to:
    // from a measurement on the zero order, or the last energy taken as the maximum energy.
    std::optional<LayerEnergy> zeroOrder;

    // Connecting: the shutter-table index of the first exposure.
    std::int32_t timeIndex = 0;

    // Trimming region.
    std::int32_t trimX = 0;
    std::int32_t trimY = 0;
    std::int32_t trimWidth = 0;
    std::int32_t trimHeight = 0;
};

// Forgets the energies measured on layers from `count` on, once those layers are gone: a layer
// made later in their place holds other light.
inline void forgetMeasuredLayers(DocumentSettings& settings, std::int32_t count) {
    for (std::optional<LayerEnergy>* e : {&settings.energyWithSigma, &settings.zeroOrder})
        if (*e && (*e)->layer >= count) e->reset();
}

} // namespace fringel
