// The portable any-maps (PBM, PGM, PPM, in their binary and plain text forms), decoded here
// with an exact reading of the header: a field is decimal digits only, ended by white space or
// a comment, so "1e3" is refused rather than read as 1. The data must hold every pixel the
// header declares; bytes after the last pixel (a further picture of the file) are not read.
#include "base/errors.h"
#include "base/mapped_file.h"
#include "image/decoders/picture_decoders.h"

#include <cstdint>

namespace fringel {

namespace {

constexpr std::uint32_t kMaxSampleValue = 65535;

bool isSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

class PnmReader {
public:
    PnmReader(std::span<const std::uint8_t> file, const std::string& name)
        : f_(file), name_(name) {}

    [[noreturn]] void fail(const std::string& reason) const { throw FileError(name_, reason); }

    // Skips white space and comments (from '#' to the end of the line).
    void skipSpace() {
        while (at_ < f_.size()) {
            if (f_[at_] == '#') {
                while (at_ < f_.size() && f_[at_] != '\n' && f_[at_] != '\r')
                    ++at_;
            } else if (isSpace(f_[at_])) {
                ++at_;
            } else {
                return;
            }
        }
    }

    // A decimal number of at most `limit`, after white space and comments; it must end at white
    // space, a comment or the end of the file.
    std::uint32_t number(const char* what, std::uint32_t limit) {
        skipSpace();
        if (at_ >= f_.size()) fail("the file ends before the " + std::string(what));
        if (!isDigit(f_[at_])) fail("the " + std::string(what) + " is not a decimal number");
        std::uint64_t value = 0;
        while (at_ < f_.size() && isDigit(f_[at_])) {
            value = value * 10 + (f_[at_++] - '0');
            if (value > limit)
                fail("the " + std::string(what) + " exceeds " + std::to_string(limit));
        }
        if (at_ < f_.size() && !isSpace(f_[at_]) && f_[at_] != '#')
            fail("the " + std::string(what) + " is not a decimal number");
        return static_cast<std::uint32_t>(value);
    }

    // The single white space character that ends the header of a binary map.
    void endOfHeader() {
        if (at_ >= f_.size() || !isSpace(f_[at_])) fail("the header does not end in white space");
        ++at_;
    }

    std::size_t remaining() const { return f_.size() - at_; }
    std::uint8_t byte() { return f_[at_++]; }

    // One digit of a plain bitmap, where pixels need no separation.
    unsigned bit() {
        skipSpace();
        if (at_ >= f_.size()) fail("the file ends before the last pixel");
        const std::uint8_t c = f_[at_++];
        if (c != '0' && c != '1') fail("a plain bitmap pixel is neither 0 nor 1");
        return c - '0';
    }

private:
    std::span<const std::uint8_t> f_;
    const std::string& name_;
    std::size_t at_ = 0;
};

// What the header of a portable any-map declares, read up to its pixels.
struct PnmHeader {
    int kind = 0; // the digit of the signature
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 1;
    bool bitmap() const { return kind == 1 || kind == 4; }
    bool plain() const { return kind <= 3; }
    int channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
};

PnmHeader readPnmHeader(std::span<const std::uint8_t> file, PnmReader& r) {
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '6')
        r.fail("not a portable any-map (no P1 to P6 signature)");
    PnmHeader h;
    h.kind = file[1] - '0';
    r.byte();
    r.byte();
    h.width = r.number("width", kMaxBitmapSide);
    h.height = r.number("height", kMaxBitmapSide);
    h.maxval = h.bitmap() ? 1 : r.number("largest sample value", kMaxSampleValue);
    if (h.width == 0 || h.height == 0)
        r.fail("the picture is empty (" + std::to_string(h.width) + " x " +
               std::to_string(h.height) + " pixels)");
    if (h.maxval == 0) r.fail("the largest sample value is 0");
    if (!bitmapSizeAllowed(h.width, h.height))
        r.fail("the picture is too large (" + std::to_string(h.width) + " x " +
               std::to_string(h.height) + " pixels)");
    if (!h.plain()) r.endOfHeader();

    // The fewest bytes the declared pixels take: a plain form needs a character per sample.
    const std::uint64_t samples = std::uint64_t{h.width} * h.height * h.channels();
    const std::uint64_t needed = h.kind == 4      ? std::uint64_t{(h.width + 7) / 8} * h.height
                                 : h.plain()      ? samples
                                 : h.maxval > 255 ? 2 * samples
                                                  : samples;
    if (r.remaining() < needed)
        r.fail("the header declares " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " pixels, which need at least " + std::to_string(needed) +
               " bytes of data; the file holds " + std::to_string(r.remaining()));
    return h;
}

// Reads the next sample of a greymap or pixmap as stored, checked against the largest value.
std::uint32_t nextSample(PnmReader& r, const PnmHeader& h) {
    std::uint32_t v = 0;
    if (h.plain()) {
        v = r.number("pixel data", kMaxSampleValue);
    } else if (h.maxval <= 255) {
        v = r.byte();
    } else {
        const std::uint32_t high = r.byte();
        v = high << 8 | r.byte();
    }
    if (v > h.maxval)
        r.fail("sample value " + std::to_string(v) + " exceeds the largest sample value " +
               std::to_string(h.maxval));
    return v;
}

} // namespace

Bitmap decodePnm(std::span<const std::uint8_t> file, const std::string& name) {
    PnmReader r(file, name);
    const PnmHeader h = readPnmHeader(file, r);
    const auto sample = [&]() -> std::uint8_t {
        const std::uint32_t v = nextSample(r, h);
        return static_cast<std::uint8_t>((2 * std::uint64_t{v} * 255 + h.maxval) / (2 * h.maxval));
    };

    Bitmap out(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
               h.channels() == 1 ? PixelFormat::Gray8 : PixelFormat::Bgr24);
    for (std::int32_t y = 0; y < out.height(); ++y) {
        std::uint8_t* row = out.row(y);
        if (h.kind == 4) {
            std::uint8_t bits = 0;
            for (std::int32_t x = 0; x < out.width(); ++x) {
                if (x % 8 == 0) bits = r.byte();
                row[x] = bits & (0x80 >> (x % 8)) ? 0 : 255; // 1 is black
            }
        } else if (h.kind == 1) {
            for (std::int32_t x = 0; x < out.width(); ++x)
                row[x] = r.bit() ? 0 : 255;
        } else if (h.channels() == 1) {
            for (std::int32_t x = 0; x < out.width(); ++x)
                row[x] = sample();
        } else {
            for (std::int32_t x = 0; x < out.width(); ++x) {
                row[3 * x + 2] = sample(); // red, green, blue in the file
                row[3 * x + 1] = sample();
                row[3 * x] = sample();
            }
        }
    }
    return out;
}

SampleImage decodePnmSamples(std::span<const std::uint8_t> file, const std::string& name) {
    PnmReader r(file, name);
    const PnmHeader h = readPnmHeader(file, r);
    if (h.bitmap()) r.fail("a bitmap (P1, P4) holds no levels to measure");
    SampleImage out;
    out.allocate(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height),
                 h.channels());
    out.largest = h.maxval;
    for (std::uint16_t& v : out.samples)
        v = static_cast<std::uint16_t>(nextSample(r, h));
    return out;
}

Bitmap readPnm(const std::string& fileName) {
    const MappedFile file(fileName);
    return decodePnm({reinterpret_cast<const std::uint8_t*>(file.begin()), file.size()}, fileName);
}

SampleImage readPnmSamples(const std::string& fileName) {
    const MappedFile file(fileName);
    return decodePnmSamples({reinterpret_cast<const std::uint8_t*>(file.begin()), file.size()},
                            fileName);
}

} // namespace fringel
