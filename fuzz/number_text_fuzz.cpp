// The number texts on any bytes: the user's numbers and the numeric check never fail in other
// ways than a ConversionError, the project's fast float text agrees with the standard
// functions bit for bit, and a value rounded to its sigma reads back within half its last
// digit.
#include "base/errors.h"
#include "base/float_text.h"
#include "base/number_text.h"
#include "base/shutter_text.h"
#include "base/uncertain_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto converting = [](auto&& f) {
        try {
            f();
        } catch (const fringel::ConversionError&) {
        }
    };
    converting([&] { (void)fringel::parseFloat(text); });
    converting([&] { (void)fringel::parseInt(text); });
    converting([&] { (void)fringel::checkedInt(text); });
    converting([&] { (void)fringel::checkedFloat(text); });
    (void)fringel::validate_fun(text);

    // The fast reader against from_chars: the same end and the same bits for every finite
    // float; the texts from_chars finds out of range or not finite told apart, never read.
    float fast = 0;
    float standard = 0;
    const fringel::FloatTextRead read =
        fringel::readFloatText(text.data(), text.data() + text.size(), fast);
    const auto res = std::from_chars(text.data(), text.data() + text.size(), standard);
    using Status = fringel::FloatTextStatus;
    if (res.ec == std::errc() && std::isfinite(standard)) {
        if (read.status != Status::kValue || read.end != res.ptr ||
            std::memcmp(&fast, &standard, sizeof fast) != 0)
            std::abort();
    } else if (res.ec == std::errc()) {
        if (read.status != Status::kNotFinite || read.end != res.ptr) std::abort();
    } else if (res.ec == std::errc::result_out_of_range) {
        const bool tiny = read.status == Status::kValue && fast == 0;
        if ((!tiny && read.status != Status::kBeyondRange) || read.end != res.ptr) std::abort();
    } else if (read.status != Status::kNone) {
        std::abort();
    }

    // The fast writer against printf, on the float the first four bytes spell.
    if (size >= 4) {
        float v;
        std::memcpy(&v, data, sizeof v);
        char mine[fringel::kFloatC6MaxChars + 1];
        char theirs[64];
        const auto n = fringel::writeFloatC6(mine, v) - mine;
        const int m = std::snprintf(theirs, sizeof theirs, "%g", static_cast<double>(v));
        if (n != m || std::memcmp(mine, theirs, static_cast<std::size_t>(n)) != 0) std::abort();
    }

    // A value and a sigma from the first sixteen bytes: the rounded texts are numbers, the
    // value within half a unit of the sigma's last digit of what it was.
    if (size >= 16) {
        double value, sigma;
        std::memcpy(&value, data, sizeof value);
        std::memcpy(&sigma, data + 8, sizeof sigma);
        const fringel::ValueWithSigma texts = fringel::formatValueSigma(value, sigma);
        (void)fringel::shutterTimeText(sigma);
        // Texts at the ends of the double range may not read back (rounding up past the largest
        // double, or below the smallest normal one); those are left out.
        const bool readable = std::fabs(value) < 1e300 && sigma < 1e300 && sigma > 1e-300;
        if (std::isfinite(value) && std::isfinite(sigma) && readable) {
            const double shownValue = fringel::parseFloat(texts.value);
            const double shownSigma = fringel::parseFloat(texts.sigma);
            // The last digit kept is a tenth of the sigma's leading one: at most sigma / 10. The
            // text's reading back adds at most one step of the double next to the value.
            const double step = std::fabs(std::nextafter(value, INFINITY) - value);
            if (!(std::fabs(shownValue - value) <= shownSigma / 10 * 0.5000001 + step) ||
                !(std::fabs(shownSigma - sigma) <= sigma * 0.0500001))
                std::abort();
        }
    }
    return 0;
}
