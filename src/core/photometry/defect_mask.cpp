/*
 * Blanks the pixels that a flags plane marks defective, so measurements pass over them as
 * non-finite values. Both entry points first check that the flags plane exists and has the values'
 * size. maskDefects then scans the flags in parallel and copies the values only when some pixel is
 * defective.
 */
#include "photometry/defect_mask.h"

#include "base/parallel.h"

#include <atomic>
#include <limits>

namespace fringel {

namespace {

// False for null errors or a flags plane of another size, so a mismatched plane is never indexed.
bool flagsFit(const PixelErrors* errors, std::int32_t width, std::int32_t height) {
    return errors && errors->flags.width() == width && errors->flags.height() == height;
}

} // namespace

bool flaggedDefective(const PixelErrors* errors, std::int32_t width, std::int32_t height,
                      std::int32_t x, std::int32_t y) {
    return flagsFit(errors, width, height) && isDefective(errors->flags.at(x, y));
}

std::optional<Plane> maskDefects(const Plane& values, const PixelErrors* errors) {
    if (!flagsFit(errors, values.width(), values.height())) return std::nullopt;
    const Plane& flags = errors->flags;
    // Set by whichever row chunk meets a defective flag first; every chunk then stops at its next
    // row. Relaxed order suffices because the flag is read only after the pass.
    std::atomic<bool> any{false};
    parallelRows(0, flags.height(), 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end && !any.load(std::memory_order_relaxed); ++y) {
            const float* f = flags.row(static_cast<std::int32_t>(y));
            for (std::int32_t x = 0; x < flags.width(); ++x)
                if (isDefective(f[x])) {
                    any.store(true, std::memory_order_relaxed);
                    break;
                }
        }
    });
    if (!any) return std::nullopt;
    Plane masked = values.copy();
    constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
    parallelRows(0, flags.height(), 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end; ++y) {
            const float* f = flags.row(static_cast<std::int32_t>(y));
            float* v = masked.row(static_cast<std::int32_t>(y));
            for (std::int32_t x = 0; x < flags.width(); ++x)
                if (isDefective(f[x])) v[x] = kMissing;
        }
    });
    return masked;
}

} // namespace fringel
