/*
 * Checks, paints and writes out what a measurement-grade merge records about a layer.
 * pixelErrorsRefusal checks a sigma plane against the values it belongs to. markFlaggedPixels
 * paints flag colours onto a 24-bit picture. mergeFactsText and parseMergeFacts turn MergeFacts
 * into "key=value" lines and back, using the number readers above, which reject any text they do
 * not consume whole.
 */
#include "document/pixel_errors.h"

#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace fringel {

namespace {

// Joined by single spaces with no trailing one; an empty vector gives an empty value, which
// readNumbers reads back as no numbers.
std::string numbers(const std::vector<double>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ' ';
        out += exactNumber(values[i]);
    }
    return out;
}

bool readNumber(const std::string& text, double& value) {
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars does not depend on the locale; leftover text, as in "1.5x", or an empty text
    // fails.
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

bool readNumbers(const std::string& text, std::vector<double>& values) {
    values.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        // Two spaces in a row leave an empty piece, which fails; a single trailing space just ends
        // the loop.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        double v = 0;
        if (!readNumber(text.substr(start, end - start), v)) return false;
        values.push_back(v);
        start = end + 1;
    }
    return true;
}

// A count of pixels or samples; a text outside what a count can be is no such file's.
bool readCount(double n, std::int64_t& count) {
    // Rejects NaN, negatives, fractions such as 3.5 and values above 1e15 before the cast.
    if (!(n >= 0 && n <= 1e15) || n != std::floor(n)) return false;
    count = static_cast<std::int64_t>(n);
    return true;
}

} // namespace

std::string pixelErrorsRefusal(const Plane& values, const PixelErrors& errors) {
    const Plane& sigma = errors.sigma;
    if (sigma.width() != values.width() || sigma.height() != values.height()) return {};
    for (std::int32_t y = 0; y < values.height(); ++y) {
        const float* v = values.row(y);
        const float* s = sigma.row(y);
        // Only pixels with a finite value need a sigma, so a NaN or infinite value is passed over
        // whatever its sigma; a value of 3 with a sigma of -1 at column 2, row 0 is named.
        for (std::int32_t x = 0; x < values.width(); ++x)
            if (std::isfinite(v[x]) && !(std::isfinite(s[x]) && s[x] >= 0))
                return "the sigma at column " + std::to_string(x) + ", row " + std::to_string(y) +
                       " is " + formatGeneral(s[x], 6, '.') +
                       ", where a sigma is a finite number of 0 or more";
    }
    return {};
}

void markFlaggedPixels(Bitmap& picture, const Plane& flags) {
    if (picture.format() != PixelFormat::Bgr24 || picture.width() != flags.width() ||
        picture.height() != flags.height())
        return;
    for (std::int32_t y = 0; y < flags.height(); ++y) {
        const float* f = flags.row(y);
        std::uint8_t* p = picture.row(y);
        for (std::int32_t x = 0; x < flags.width(); ++x) {
            // Flag values outside 0..255 read as 0 and leave the pixel untouched.
            const unsigned bits = pixelFlags(f[x]);
            // One colour per pixel, by precedence: flags 5 (saturated and defective) paint green,
            // and kSampleRejected alone paints nothing.
            const std::uint8_t* mark = bits & kDefective             ? kDefectiveMark
                                       : bits & kSaturatedEverywhere ? kSaturatedMark
                                       : bits & kNoSignal            ? kNoSignalMark
                                                                     : nullptr;
            if (mark) std::copy(mark, mark + 3, p + 3 * x);
        }
    }
}

std::string mergeFactsText(const MergeFacts& f) {
    return "Fringel merge\ntimes=" + numbers(f.times) + "\nfittedTimes=" + numbers(f.fittedTimes) +
           "\nblack=" + exactNumber(f.black) + "\nsaturation=" + exactNumber(f.saturation) +
           "\ngain=" + exactNumber(f.gain) + "\nreadNoise=" + exactNumber(f.readNoise) +
           "\npacking=" + f.packing + "\nsaturatedPixels=" + std::to_string(f.saturatedPixels) +
           "\nnoSignalPixels=" + std::to_string(f.noSignalPixels) +
           "\ndefectivePixels=" + std::to_string(f.defectivePixels) +
           "\nrejectedSamples=" + std::to_string(f.rejectedSamples) +
           (f.shifts.empty() ? std::string() : "\nshifts=" + numbers(f.shifts)) + "\n";
}

bool parseMergeFacts(const std::string& text, MergeFacts& facts) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != "Fringel merge") return false;
    MergeFacts f;
    // Counts every accepted line, known key or not; a key given twice counts twice, and its last
    // value is kept.
    int seen = 0;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        double n = 0;
        bool ok = true;
        // Lists and packing are read as text; every other key must hold one number, so an unknown
        // key with a number is accepted and ignored.
        if (key == "times")
            ok = readNumbers(value, f.times);
        else if (key == "fittedTimes")
            ok = readNumbers(value, f.fittedTimes);
        else if (key == "shifts")
            ok = readNumbers(value, f.shifts) && f.shifts.size() % 2 == 0;
        else if (key == "packing")
            f.packing = value;
        else if (!(ok = readNumber(value, n)))
            return false;
        else if (key == "black")
            f.black = n;
        else if (key == "saturation")
            f.saturation = n;
        else if (key == "gain")
            f.gain = n;
        else if (key == "readNoise")
            f.readNoise = n;
        else if (key == "saturatedPixels")
            ok = readCount(n, f.saturatedPixels);
        else if (key == "noSignalPixels")
            ok = readCount(n, f.noSignalPixels);
        else if (key == "defectivePixels")
            ok = readCount(n, f.defectivePixels);
        else if (key == "rejectedSamples")
            ok = readCount(n, f.rejectedSamples);
        if (!ok) return false;
        ++seen;
    }
    // Fewer than nine accepted lines fail, and facts is written only after the whole text has
    // parsed.
    if (seen < 9) return false;
    facts = f;
    return true;
}

} // namespace fringel
