// The settings of an energy measurement that the user chooses, with their ranges and the values
// a new document starts with: the "Find" panel's controls and `fringel-cli measure` both offer
// them from here.
#pragma once

#include "base/parameter.h"

namespace fringel {

inline constexpr IntParameter kSearchRangeParameter{
    "--range", "N", "search range, {low}..{high} (default {default})", 2, 200, 25};
inline constexpr IntParameter kCutLevelParameter{
    "--cut-level",
    "N",
    "radius level in tenths of a percent of the peak, {low}..{high}\n(default {default})",
    1,
    200,
    1};
inline constexpr IntParameter kFineTuningParameter{
    "--fine-tuning",
    "N",
    "centring level in percent of the peak, {low}..{high} (default {default})",
    1,
    99,
    20};
inline constexpr IntParameter kDiodeSizeParameter{
    "--diode", "N", "diode size, {low}..{high} (default {default})", 2, 200, 10};

// Where the cut-level bar stands while no document is open (a document brings its own level).
inline constexpr int kCutLevelBarAtStart = 20;

} // namespace fringel
