// Defective pixels (hot or stuck, as a merge flagged them) carry no light: every sum over a
// layer leaves them out and no peak is ever one of them. Measurements see them as pixels
// without a finite value, which the apertures, rings and the peak search already pass over.
#pragma once

#include "document/pixel_errors.h"

#include <optional>

namespace fringel {

// A copy of `values` with every pixel that `errors` flags defective set to not-a-number;
// nullopt when there is none (or no flags plane of the values' size), so callers keep
// measuring `values` itself.
std::optional<Plane> maskDefects(const Plane& values, const PixelErrors* errors);

// True when `errors` has a flags plane of this size that flags (x, y) defective.
bool flaggedDefective(const PixelErrors* errors, std::int32_t width, std::int32_t height,
                      std::int32_t x, std::int32_t y);

} // namespace fringel
