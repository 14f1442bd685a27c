// Targa pictures, decoded here: Qt's reader knows only uncompressed true-colour files, while
// grey and run-length encoded ones are common (image libraries write them by default).
//
// The header is checked against the file before anything is allocated: the image data must
// be long enough for the declared size (for run-length data, long enough for the fewest
// packets that could hold it), so a header that claims more pixels than the file holds is
// refused with the file's name instead of being read as a picture of the wrong shape.
#include "base/errors.h"
#include "base/mapped_file.h"
#include "image/decoders/picture_decoders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace fringel {

namespace {

constexpr std::int64_t kHeaderBytes = 18;
constexpr std::int64_t kMaxRunPixels = 128; // one packet holds 1 to 128 pixels

enum TgaType : std::uint8_t {
    kColourMapped = 1,
    kTrueColour = 2,
    kGrey = 3,
    kRleColourMapped = 9,
    kRleTrueColour = 10,
    kRleGrey = 11,
};

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// 5-bit channel to 8 bits, rounded to nearest.
std::uint8_t expand5(unsigned v) {
    return static_cast<std::uint8_t>((v * 255 + 15) / 31);
}

using Bgr = std::array<std::uint8_t, 3>;

// A true-colour or colour-map value of 15, 16, 24 or 32 bits, alpha dropped.
Bgr colourOf(const std::uint8_t* p, int bits) {
    if (bits == 15 || bits == 16) {
        const unsigned v = get16(p);
        return {expand5(v & 31u), expand5(v >> 5 & 31u), expand5(v >> 10 & 31u)};
    }
    return {p[0], p[1], p[2]};
}

struct TgaHeader {
    int type = 0;
    int width = 0;
    int height = 0;
    int bits = 0; // per pixel in the data
    bool topDown = false;
    bool rightToLeft = false;
    std::int64_t dataOffset = 0;
    std::vector<Bgr> colourMap; // colour-mapped pictures only
    int mapFirst = 0;           // index of the map's first entry
};

bool isRle(int type) {
    return type >= kRleColourMapped;
}

int baseType(int type) {
    return isRle(type) ? type - 8 : type;
}

TgaHeader readHeader(std::span<const std::uint8_t> f, const std::string& name) {
    const auto fileSize = static_cast<std::int64_t>(f.size());
    if (fileSize < kHeaderBytes)
        throw FileError(name,
                        "too short to be a Targa file (" + std::to_string(fileSize) + " bytes)");
    TgaHeader h;
    const int idLength = f[0];
    const int mapType = f[1];
    h.type = f[2];
    h.mapFirst = get16(&f[3]);
    const int mapLength = get16(&f[5]);
    const int mapBits = f[7];
    h.width = get16(&f[12]);
    h.height = get16(&f[14]);
    h.bits = f[16];
    h.rightToLeft = (f[17] & 0x10) != 0;
    h.topDown = (f[17] & 0x20) != 0;

    const int base = baseType(h.type);
    if (base != kColourMapped && base != kTrueColour && base != kGrey)
        throw FileError(name, "unsupported Targa image type " + std::to_string(h.type));
    if (mapType > 1) throw FileError(name, "invalid colour map type " + std::to_string(mapType));
    const bool bitsFit = base == kColourMapped ? h.bits == 8
                         : base == kGrey
                             ? h.bits == 8 || h.bits == 16
                             : h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    if (!bitsFit)
        throw FileError(name, "a Targa picture of type " + std::to_string(h.type) + " with " +
                                  std::to_string(h.bits) + " bits per pixel is not supported");
    if (h.width == 0 || h.height == 0)
        throw FileError(name, "the picture is empty (" + std::to_string(h.width) + " x " +
                                  std::to_string(h.height) + " pixels)");
    if (!bitmapSizeAllowed(h.width, h.height))
        throw FileError(name, "the picture is too large (" + std::to_string(h.width) + " x " +
                                  std::to_string(h.height) + " pixels)");

    // The colour map follows the image ID; it is read for colour-mapped pictures and skipped
    // by the others.
    std::int64_t at = kHeaderBytes + idLength;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            throw FileError(name,
                            "unsupported colour map entry of " + std::to_string(mapBits) + " bits");
        const std::int64_t entryBytes = (mapBits + 7) / 8;
        const std::int64_t mapEnd = at + mapLength * entryBytes;
        if (mapEnd > fileSize)
            throw FileError(name, "the colour map of " + std::to_string(mapLength) +
                                      " entries does not fit in the file");
        if (base == kColourMapped)
            for (std::int64_t i = 0; i < mapLength; ++i)
                h.colourMap.push_back(
                    colourOf(&f[static_cast<std::size_t>(at + i * entryBytes)], mapBits));
        at = mapEnd;
    }
    if (base == kColourMapped && h.colourMap.empty())
        throw FileError(name, "the colour-mapped picture has no colour map");
    h.dataOffset = at;

    // The data must be able to hold the declared pixels.
    const std::int64_t pixels = std::int64_t{h.width} * h.height;
    const std::int64_t pixelBytes = (h.bits + 7) / 8;
    const std::int64_t available = fileSize - at;
    const std::int64_t needed =
        isRle(h.type) ? (pixels + kMaxRunPixels - 1) / kMaxRunPixels * (1 + pixelBytes)
                      : pixels * pixelBytes;
    if (available < needed)
        throw FileError(name, "the header declares " + std::to_string(h.width) + " x " +
                                  std::to_string(h.height) + " pixels, which need at least " +
                                  std::to_string(needed) + " bytes of image data; the file holds " +
                                  std::to_string(std::max<std::int64_t>(available, 0)));
    return h;
}

// Run-length packets expanded into the pixels in file order, each `pixelBytes` bytes.
// Raises FileError when the data ends before the last pixel or runs past it.
std::vector<std::uint8_t> unpackRuns(std::span<const std::uint8_t> f, const TgaHeader& h,
                                     const std::string& name) {
    const std::size_t pixelBytes = static_cast<std::size_t>((h.bits + 7) / 8);
    const std::size_t total = std::size_t(h.width) * std::size_t(h.height) * pixelBytes;
    const auto start = static_cast<std::size_t>(h.dataOffset);
    std::vector<std::uint8_t> out;
    out.reserve(total);
    std::size_t at = start;
    while (out.size() < total) {
        if (at >= f.size()) throw FileError(name, "the run-length data ends early");
        const std::uint8_t packet = f[at++];
        const std::size_t count = (packet & 0x7Fu) + 1u;
        const std::size_t take = packet & 0x80u ? pixelBytes : count * pixelBytes;
        if (f.size() - at < take) throw FileError(name, "the run-length data ends early");
        // Packets may run on past the end of a row, but not past the last pixel.
        if (out.size() + count * pixelBytes > total)
            throw FileError(name, "the run-length data holds more pixels than the header "
                                  "declares");
        if (packet & 0x80u)
            for (std::size_t i = 0; i < count; ++i)
                out.insert(out.end(), f.begin() + at, f.begin() + at + take);
        else
            out.insert(out.end(), f.begin() + at, f.begin() + at + take);
        at += take;
    }
    return out;
}

} // namespace

Bitmap decodeTga(std::span<const std::uint8_t> file, const std::string& name) {
    const TgaHeader h = readHeader(file, name);
    std::vector<std::uint8_t> unpacked;
    if (isRle(h.type)) unpacked = unpackRuns(file, h, name);
    const std::uint8_t* data =
        isRle(h.type) ? unpacked.data() : file.data() + static_cast<std::size_t>(h.dataOffset);
    const int base = baseType(h.type);
    const std::size_t pixelBytes = static_cast<std::size_t>((h.bits + 7) / 8);

    const bool greyMap = std::all_of(h.colourMap.begin(), h.colourMap.end(),
                                     [](const Bgr& c) { return c[0] == c[1] && c[1] == c[2]; });
    const bool grey = base == kGrey || (base == kColourMapped && greyMap);
    Bitmap bitmap(h.width, h.height, grey ? PixelFormat::Gray8 : PixelFormat::Bgr24);
    const std::size_t outBytes = grey ? 1 : 3;
    for (int row = 0; row < h.height; ++row) {
        const int y = h.topDown ? row : h.height - 1 - row;
        const std::uint8_t* in = data + std::size_t(row) * std::size_t(h.width) * pixelBytes;
        for (int i = 0; i < h.width; ++i, in += pixelBytes) {
            const int x = h.rightToLeft ? h.width - 1 - i : i;
            std::uint8_t* out = bitmap.row(y) + std::size_t(x) * outBytes;
            if (base == kGrey) {
                out[0] = in[0]; // a second byte, if any, is alpha
                continue;
            }
            Bgr colour{};
            if (base == kColourMapped) {
                const int index = in[0] - h.mapFirst;
                if (index < 0 || index >= static_cast<int>(h.colourMap.size()))
                    throw FileError(name, "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                              ") uses colour index " + std::to_string(in[0]) +
                                              " outside the colour map");
                colour = h.colourMap[static_cast<std::size_t>(index)];
            } else {
                colour = colourOf(in, h.bits);
            }
            std::memcpy(out, colour.data(), outBytes);
        }
    }
    return bitmap;
}

Bitmap readTga(const std::string& fileName) {
    const MappedFile file(fileName);
    return decodeTga({reinterpret_cast<const std::uint8_t*>(file.begin()), file.size()}, fileName);
}

} // namespace fringel
