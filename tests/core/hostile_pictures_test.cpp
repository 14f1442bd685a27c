// Picture files that are malformed in ways a decoder can miss (header fields that do not parse
// exactly, sizes the data cannot hold, tags that disagree), and valid but less common files
// that must be read: grey and run-length Targa, the plain and 16-bit any-maps, BMPs of 1, 4,
// 16 and 32 bits.
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "image/bmp_codec.h"
#include "image/decoders/picture_decoders.h"
#include "image/picture_formats.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

using namespace fringel;
using fringel::test::readFileBytes;
using fringel::test::TempFolder;

namespace {

// Bytes from a list of small numbers, for hand-made headers.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

std::string le16(int v) {
    return bytes({v & 0xFF, v >> 8 & 0xFF});
}

// An 18-byte Targa header: no image ID; `descriptor` 0x20 puts the first row at the top.
std::string tgaHeader(int type, int width, int height, int bits, int descriptor = 0x20,
                      int mapLength = 0, int mapBits = 0) {
    return bytes({0, mapLength > 0 ? 1 : 0, type}) + le16(0) + le16(mapLength) + bytes({mapBits}) +
           le16(0) + le16(0) + le16(width) + le16(height) + bytes({bits, descriptor});
}

// ---- Files to write for the tests ----

// An RGB TIFF of 4 x 2 pixels whose Photometric tag has the given count (1 is a sound file).
std::string rgbTiffWithPhotometricCount(std::uint32_t count) {
    TempFolder folder;
    const std::string path = folder.file("rgb.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
    const std::uint8_t row[12] = {200, 10, 20, 200, 10, 20, 200, 10, 20, 200, 10, 20};
    for (std::uint32_t y = 0; y < 2; ++y)
        TIFFWriteScanline(t, const_cast<std::uint8_t*>(row), y, 0);
    TIFFClose(t);
    std::string s = readFileBytes(path);
    // Find the Photometric entry in the little-endian first directory and set its count.
    const auto at32 = [&s](std::size_t i) {
        std::uint32_t v = 0;
        std::memcpy(&v, s.data() + i, 4);
        return v;
    };
    const std::uint32_t ifd = at32(4);
    const int entries = static_cast<std::uint8_t>(s[ifd]) | static_cast<std::uint8_t>(s[ifd + 1])
                                                                << 8;
    for (int i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
        if ((static_cast<std::uint8_t>(s[entry]) | static_cast<std::uint8_t>(s[entry + 1]) << 8) ==
            TIFFTAG_PHOTOMETRIC)
            std::memcpy(s.data() + entry + 4, &count, 4);
    }
    return s;
}

// A PNG whose header declares width x height RGBA pixels of 16 bits but whose data stops
// after about `keep` bytes of rows (all zero, so they compress well).
std::string pngCutShort(std::uint32_t width, std::uint32_t height, std::size_t keep) {
    TempFolder folder;
    const std::string path = folder.file("big.png");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t{width} * 8);
    for (std::uint32_t y = 0; y < height && static_cast<std::size_t>(std::ftell(f)) < keep; ++y) {
        png_write_row(png, row.data());
        png_write_flush(png);
    }
    std::fclose(f);
    png_destroy_write_struct(&png, &info);
    return readFileBytes(path);
}

// A grey JPEG of 16 x 16 pixels whose frame header then declares width x height.
std::string jpegDeclaring(std::uint16_t width, std::uint16_t height) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(16, 100);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string s(reinterpret_cast<const char*>(out), size);
    std::free(out);
    const std::size_t frame = s.find("\xFF\xC0");
    s[frame + 5] = static_cast<char>(height >> 8);
    s[frame + 6] = static_cast<char>(height);
    s[frame + 7] = static_cast<char>(width >> 8);
    s[frame + 8] = static_cast<char>(width);
    return s;
}

// An uncompressed grey TIFF whose tags declare width x height pixels but whose one strip
// holds 64 bytes.
std::string tiffDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string s = std::string("II*\0", 4) + bytes({8, 0, 0, 0});
    const int entries = 8;
    const int dataAt = 8 + 2 + entries * 12 + 4;
    s += le16(entries);
    const auto tag = [&s](int id, int type, std::uint32_t value) {
        s += le16(id) + le16(type) + bytes({1, 0, 0, 0});
        s += le16(static_cast<int>(value & 0xFFFF)) + le16(static_cast<int>(value >> 16));
    };
    tag(TIFFTAG_IMAGEWIDTH, TIFF_LONG, width);
    tag(TIFFTAG_IMAGELENGTH, TIFF_LONG, height);
    tag(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8);
    tag(TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_NONE);
    tag(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK);
    tag(TIFFTAG_STRIPOFFSETS, TIFF_LONG, static_cast<std::uint32_t>(dataAt));
    tag(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height);
    tag(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 64);
    s += bytes({0, 0, 0, 0}) + std::string(64, '\x40');
    return s;
}

// 48 rows of 64 blue-green-red pixels under a header whose width field says 65535.
std::string tgaWiderThanItsData() {
    return tgaHeader(2, 65535, 48, 24) + std::string(64 * 48 * 3, '\x30');
}

// ---- Refused files ----

struct Refusal {
    const char* name;
    const char* fileName; // its extension picks the decoder
    std::string bytes;
    const char* reason; // a part of the reason given
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class RefusedPicture : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedPicture, IsRefusedWithTheFileName) {
    const Refusal& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file(c.fileName);
    std::ofstream(path, std::ios::binary) << c.bytes;
    try {
        const Bitmap b = loadPicture(path);
        ADD_FAILURE() << "read as " << b.width() << " x " << b.height() << " "
                      << pixelFormatName(b.format());
    } catch (const FileError& e) {
        EXPECT_EQ(e.fileName(), path);
        EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
    }
}

const std::string kPgmPixels(3000, '\x10');

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedPicture,
    testing::Values(
        // Header fields that do not parse exactly.
        Refusal{"PgmWidthInExponentForm", "a.pgm", "P5\n1e3\n255\n" + kPgmPixels,
                "the width is not a decimal number"},
        Refusal{"PlainPgmWidthInExponentForm", "a.pgm", "P2 1e3 1 255 1 2 3",
                "the width is not a decimal number"},
        Refusal{"PgmNegativeHeight", "a.pgm", "P5 3 -1 255\n" + kPgmPixels,
                "the height is not a decimal number"},
        Refusal{"PgmHeightWithSuffix", "a.pgm", "P5 3 2x 255\n" + kPgmPixels,
                "the height is not a decimal number"},
        Refusal{"PgmDecimalPointInMaxval", "a.pgm", "P5 3 2 255.0\n" + kPgmPixels,
                "the largest sample value is not a decimal number"},
        Refusal{"PgmMaxvalZero", "a.pgm", "P5 3 2 0\n" + kPgmPixels,
                "the largest sample value is 0"},
        Refusal{"PgmMaxvalBeyond16Bits", "a.pgm", "P5 3 2 65536\n" + kPgmPixels,
                "the largest sample value exceeds 65535"},
        Refusal{"PgmNoSpaceAfterHeader", "a.pgm", "P5 3 2 255", "the header does not end"},
        Refusal{"PpmWithoutSignature", "a.ppm", "P7 3 2 255\n" + kPgmPixels, "not a portable"},
        Refusal{"PbmPixelNotABit", "a.pbm", "P1 2 1 0 2", "neither 0 nor 1"},
        Refusal{"PlainPgmSampleAboveMaxval", "a.pgm", "P2 2 1 15 3 16",
                "sample value 16 exceeds the largest sample value 15"},
        Refusal{"PlainPgmSampleWithGarbage", "a.pgm", "P2 2 1 255 3 4x",
                "the pixel data is not a decimal number"},
        // Header fields that disagree with the data's size.
        Refusal{"PgmDataShorterThanDeclared", "a.pgm", "P5 64 48 255\n" + kPgmPixels,
                "need at least 3072 bytes of data; the file holds 3000"},
        Refusal{"SixteenBitPpmDataShort", "a.ppm", "P6 30 30 65535\n" + kPgmPixels,
                "need at least 5400 bytes"},
        Refusal{"PlainPgmEndsEarly", "a.pgm", "P2 3 1 255 1 2", "the file ends before"},
        Refusal{"TgaWidthBeyondItsData", "a.tga", tgaWiderThanItsData(),
                "declares 65535 x 48 pixels"},
        Refusal{"RleTgaEndsEarly", "a.tga",
                tgaHeader(11, 4, 4, 8) + bytes({0x87, 7}) + bytes({0x81, 9}) + bytes({0x00}),
                "the run-length data ends early"},
        Refusal{"RleTgaRunsPastTheLastPixel", "a.tga",
                tgaHeader(11, 2, 2, 8) + bytes({0x84, 7, 0, 0}), "more pixels than the header"},
        Refusal{"TgaIndexOutsideItsMap", "a.tga",
                tgaHeader(1, 2, 1, 8, 0x20, 2, 24) + bytes({1, 2, 3, 4, 5, 6}) + bytes({1, 2}),
                "colour index 2 outside the colour map"},
        Refusal{"TgaTypeUnknown", "a.tga", tgaHeader(32, 2, 1, 8) + bytes({1, 2}),
                "unsupported Targa image type 32"},
        Refusal{"TgaTooShort", "a.tga", bytes({0, 0, 2}), "too short to be a Targa file"},
        Refusal{"RgbTiffWithPhotometricCountZero", "a.tif", rgbTiffWithPhotometricCount(0),
                "Photometric"},
        // Small files declaring huge pictures: refused before the bitmap is allocated.
        Refusal{"PngDeclaring16384Squared16BitRgba", "a.png", pngCutShort(16384, 16384, 10000),
                "too short to hold the 16384 x 16384 pixels"},
        Refusal{"JpegDeclaring16384Squared", "a.jpg", jpegDeclaring(16384, 16384),
                "too short to hold the 16384 x 16384 pixels"},
        Refusal{"TiffDeclaring16384Squared", "a.tif", tiffDeclaring(16384, 16384),
                "too short to hold the 16384 x 16384 pixels"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The huge declared pictures are refused without allocating their pixels: a child process
// whose address space is capped well below the bitmap's 800 MB must still get the FileError.
// AddressSanitizer reserves terabytes of address space, so the cap cannot be set under it.
#if defined(__SANITIZE_ADDRESS__)
#define FRINGEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRINGEL_ADDRESS_SANITIZER 1
#endif
#endif

TEST(HostilePictures, HugeDeclaredSizesAreRefusedBeforeAllocating) {
#ifdef FRINGEL_ADDRESS_SANITIZER
    GTEST_SKIP() << "address space caps do not work under AddressSanitizer";
#else
    TempFolder folder;
    const std::pair<const char*, std::string> files[] = {
        {"a.png", pngCutShort(16384, 16384, 10000)},
        {"a.jpg", jpegDeclaring(16384, 16384)},
        {"a.tif", tiffDeclaring(16384, 16384)},
        {"a.tga", tgaHeader(2, 16384, 16384, 24) + std::string(10000, '\0')},
        {"a.pgm", "P5 16384 16384 255\n" + std::string(10000, '\0')},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary) << content;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 256 MB more than the test program holds now: the bitmap alone would need 800.
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256 << 20);
            const rlimit limit{cap, cap};
            if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            try {
                loadPicture(path);
                _exit(1);
            } catch (const FileError&) {
                _exit(0);
            } catch (...) {
                _exit(2); // std::bad_alloc: the decoder tried to allocate the picture
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, 2: out of memory, 3: no cap";
    }
#endif
}

// ---- Valid files ----

struct Readable {
    const char* name;
    const char* fileName;
    std::string bytes;
    PixelFormat format;
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> rows; // the pixel bytes of every row, without padding
};

void PrintTo(const Readable& c, std::ostream* out) {
    *out << c.name;
}

class ReadablePicture : public testing::TestWithParam<Readable> {};

TEST_P(ReadablePicture, IsReadExactly) {
    const Readable& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file(c.fileName);
    std::ofstream(path, std::ios::binary) << c.bytes;
    const Bitmap b = loadPicture(path);
    ASSERT_EQ(b.format(), c.format) << pixelFormatName(b.format());
    ASSERT_EQ(b.width(), c.width);
    ASSERT_EQ(b.height(), c.height);
    const std::size_t rowBytes =
        static_cast<std::size_t>(c.width) * (c.format == PixelFormat::Gray8 ? 1 : 3);
    std::vector<std::uint8_t> got;
    for (std::int32_t y = 0; y < b.height(); ++y)
        got.insert(got.end(), b.row(y), b.row(y) + rowBytes);
    EXPECT_EQ(got, c.rows);
}

using Gray = std::vector<std::uint8_t>;
constexpr PixelFormat kGray = PixelFormat::Gray8;
constexpr PixelFormat kBgr = PixelFormat::Bgr24;

INSTANTIATE_TEST_SUITE_P(
    Valid, ReadablePicture,
    testing::Values(
        // Targa as image libraries write it: grey (type 3) rows from the bottom, run-length
        // grey (11) and colour (10) with packets running on over the end of a row.
        Readable{"GreyTgaBottomUp", "a.tga", tgaHeader(3, 3, 2, 8, 0) + bytes({1, 2, 3, 4, 5, 6}),
                 kGray, 3, 2, Gray{4, 5, 6, 1, 2, 3}},
        Readable{"GreyTgaTopDown", "a.TGA", tgaHeader(3, 3, 2, 8) + bytes({1, 2, 3, 4, 5, 6}),
                 kGray, 3, 2, Gray{1, 2, 3, 4, 5, 6}},
        Readable{"GreyTgaWithAlpha", "a.tga", tgaHeader(3, 2, 1, 16, 0x28) + bytes({9, 255, 8, 0}),
                 kGray, 2, 1, Gray{9, 8}},
        Readable{"RleGreyTga", "a.tga",
                 tgaHeader(11, 3, 2, 8) + bytes({0x83, 7}) + bytes({0x01, 1, 2}), kGray, 3, 2,
                 Gray{7, 7, 7, 7, 1, 2}},
        Readable{"RleColourTga", "a.tga",
                 tgaHeader(10, 2, 2, 24, 0) + bytes({0x82, 1, 2, 3}) + bytes({0x00, 4, 5, 6}), kBgr,
                 2, 2, Gray{1, 2, 3, 4, 5, 6, 1, 2, 3, 1, 2, 3}},
        Readable{"ColourTgaWithAlphaAndAFooter", "a.tga",
                 tgaHeader(2, 2, 1, 32, 0x28) + bytes({1, 2, 3, 0, 4, 5, 6, 255}) +
                     std::string(8, '\0') + "TRUEVISION-XFILE." + '\0',
                 kBgr, 2, 1, Gray{1, 2, 3, 4, 5, 6}},
        Readable{"FifteenBitTgaRightToLeft", "a.tga",
                 tgaHeader(2, 2, 1, 16, 0x30) + le16(0x7C00) + le16(0x001F), kBgr, 2, 1,
                 Gray{255, 0, 0, 0, 0, 255}},
        Readable{"ColourMappedTga", "a.tga",
                 tgaHeader(1, 2, 1, 8, 0x20, 2, 24) + bytes({1, 2, 3, 9, 9, 9}) + bytes({1, 0}),
                 kBgr, 2, 1, Gray{9, 9, 9, 1, 2, 3}},
        Readable{"GreyMappedTga", "a.tga",
                 tgaHeader(9, 2, 1, 8, 0x20, 2, 24) + bytes({5, 5, 5, 9, 9, 9}) + bytes({0x81, 1}),
                 kGray, 2, 1, Gray{9, 9}},
        // The any-maps, exactly: comments, plain forms, other largest values, 16 bits.
        Readable{"PgmWithComments", "a.pgm",
                 "P5 # made by hand\n3 # width\n2\n255\n" + bytes({0, 1, 2, 3, 4, 255}), kGray, 3,
                 2, Gray{0, 1, 2, 3, 4, 255}},
        Readable{"PlainPgmOfLargest1000", "a.PGM", "P2\n2 2\n1000\n0 500\n1000 2\n", kGray, 2, 2,
                 Gray{0, 128, 255, 1}},
        Readable{"SixteenBitPpm", "a.ppm",
                 "P6 1 1 65535\n" + bytes({0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80}), kBgr, 1, 1,
                 Gray{0, 128, 255}},
        Readable{"PlainPpm", "a.ppm", "P3 1 1 15 15 0 5", kBgr, 1, 1, Gray{85, 0, 255}},
        Readable{"PlainPbmWithoutSeparators", "a.pbm", "P1 3 2\n010\n1 1 0", kGray, 3, 2,
                 Gray{255, 0, 255, 0, 0, 255}},
        Readable{"BinaryPbm", "a.pbm", "P4 10 1\n" + bytes({0xA0, 0x40}), kGray, 10, 1,
                 Gray{0, 255, 0, 255, 255, 255, 255, 255, 255, 0}},
        Readable{"PgmFollowedByAnotherPicture", "a.pgm", "P5 1 1 255\n" + bytes({7}) + "P5 1 1",
                 kGray, 1, 1, Gray{7}},
        Readable{"SoundRgbTiff", "a.tif", rgbTiffWithPhotometricCount(1), kBgr, 4, 2,
                 Gray{20, 10, 200, 20, 10, 200, 20, 10, 200, 20, 10, 200,
                      20, 10, 200, 20, 10, 200, 20, 10, 200, 20, 10, 200}}),
    [](const testing::TestParamInfo<Readable>& info) { return std::string(info.param.name); });

// BMPs of 1, 4, 16 and 32 bits are read as the pictures they show: a grey palette gives
// 8-bit grey, a coloured one and every direct colour 24 bits; an 8-bit file keeps its bytes.
TEST(HostilePictures, BmpsOfEveryDepthAreReadInAnAnalysisFormat) {
    struct Case {
        const char* name;
        PixelFormat stored;
        std::vector<std::uint32_t> palette;
        std::vector<std::uint8_t> row; // the stored bytes of the one row
        PixelFormat read;
        std::vector<std::uint8_t> want; // the read row's pixel bytes
    };
    const Case cases[] = {
        {"1-bit grey palette",
         PixelFormat::Indexed1,
         {0xFF000000u, 0xFFC8C8C8u},
         {0xA0},
         PixelFormat::Gray8,
         {200, 0, 200}},
        {"1-bit colour palette",
         PixelFormat::Indexed1,
         {0xFF000000u, 0xFF102030u},
         {0x40},
         PixelFormat::Bgr24,
         {0, 0, 0, 0x30, 0x20, 0x10, 0, 0, 0}},
        {"4-bit grey palette",
         PixelFormat::Indexed4,
         {0xFF000000u, 0xFF111111u, 0xFF222222u},
         {0x12, 0x00},
         PixelFormat::Gray8,
         {0x11, 0x22, 0}},
        {"32-bit with alpha",
         PixelFormat::Bgra32,
         {},
         {1, 2, 3, 128, 4, 5, 6, 0, 7, 8, 9, 255},
         PixelFormat::Bgr24,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"16-bit 5-5-5",
         PixelFormat::Rgb555,
         {},
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00},
         PixelFormat::Bgr24,
         {0, 0, 255, 0, 255, 0, 255, 0, 0}},
        {"16-bit 5-6-5",
         PixelFormat::Rgb565,
         {},
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00},
         PixelFormat::Bgr24,
         {0, 0, 255, 0, 255, 0, 255, 0, 0}},
        {"8-bit colour palette, bytes kept",
         PixelFormat::Gray8,
         {0xFF0000FFu, 0xFF00FF00u},
         {1, 0, 1},
         PixelFormat::Gray8,
         {1, 0, 1}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap stored(3, 1, c.stored);
        stored.setPalette(c.palette);
        std::copy(c.row.begin(), c.row.end(), stored.row(0));
        const std::string path = folder.file("p.bmp");
        writeBmp(stored, path);
        for (const Bitmap& read : {loadPicture(path), readBmpPicture(path)}) {
            ASSERT_EQ(read.format(), c.read) << pixelFormatName(read.format());
            const std::size_t bytes = c.read == PixelFormat::Gray8 ? 3 : 9;
            EXPECT_EQ(std::vector<std::uint8_t>(read.row(0), read.row(0) + bytes), c.want);
        }
    }
}

} // namespace
