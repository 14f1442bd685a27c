// Pictures read at the depth their files store, for the measurement-grade merge.
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "core/dng_fixture.h"
#include "core/recording_host.h"
#include "image/decoders/picture_decoders.h"
#include "io/float_tiff.h"
#include "radiance/exposure_frame.h"
#include "radiance/radiance_series.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

namespace fringel {
namespace {

using test::TempFolder;

// At 21 by 18 pixels, the tiled layouts need two 16-pixel tiles across and two down. The right and
// bottom tiles lie only partly inside the picture, so the decoder must drop their padding.
constexpr int kW = 21; // crosses a 16-pixel tile
constexpr int kH = 18;

// Sample c of pixel (x, y) of the test pictures: every value of the range appears somewhere,
// the extremes included.
std::uint16_t sampleAt(int x, int y, int c, std::uint32_t largest) {
    // Pinning pixels (0, 0) and (1, 0) to the largest value and to zero puts both extremes in
    // every picture, whatever the formula below yields. Decoders that clip or scale the top or
    // bottom value then fail at once.
    if (x == 0 && y == 0) return static_cast<std::uint16_t>(largest);
    if (x == 1 && y == 0) return 0;
    // The product is taken in 64 bits, and the modulo by largest + 1 keeps the result within
    // 0..largest. For example, x = 2, y = 0, c = 0 with largest 255 gives 7919 * 2 = 15838, and
    // 15838 % 256 = 222.
    const std::uint64_t v = (std::uint64_t{7919} * (y * kW + x) + 104729u * c) % (largest + 1);
    return static_cast<std::uint16_t>(v);
}

// Compares every sample of a decoded image with sampleAt. With upsideDown, image row kH - 1 - y
// must hold stored row y, as a file marked bottom-left is expected to come back flipped. An ASSERT
// inside this void helper stops at the first mismatch and prints its x, y and channel.
void expectSamples(const SampleImage& image, int channels, std::uint32_t largest,
                   bool upsideDown = false) {
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    ASSERT_EQ(image.channels, channels);
    // The dimensions are asserted because the loops below index by them. A wrong largest value is
    // only reported, so the sample comparison still runs.
    EXPECT_EQ(image.largest, largest);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(image.at(x, upsideDown ? kH - 1 - y : y, c), sampleAt(x, y, c, largest))
                    << x << "," << y << "," << c;
}

// Describes one TIFF layout for the parameterised test. It gives 8 or 16 bits, 1 or 3 channels,
// strips or 16 by 16 tiles, interleaved or separate planes, and whether the orientation tag marks
// the first row as the bottom one. The name becomes the test's suffix.
struct TiffLayoutCase {
    const char* name;
    int bits;
    int channels;
    bool tiled;
    bool separate;
    bool bottomUp;
};

// Writes a deflate-compressed TIFF whose samples come from sampleAt. A positive exposure adds an
// EXIF directory holding that exposure time.
void writeTiff(const std::string& path, const TiffLayoutCase& c, double exposure = 0) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.channels);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 c.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, c.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (c.bottomUp) TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
    const std::uint32_t largest = c.bits == 16 ? 65535 : 255;
    const int bytes = c.bits / 8;
    // In the interleaved layout each pixel of a strip or tile carries all its channels. In the
    // separate layout each plane's buffer holds one sample per pixel.
    const int perPixel = c.separate ? 1 : c.channels;
    const auto fill = [&](std::vector<std::uint8_t>& buffer, int x0, int y0, int w, int h,
                          int plane) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < perPixel; ++s) {
                    const int c2 = c.separate ? plane : s;
                    // Coordinates past the picture are clamped to the last column or row, so the
                    // padding of the edge tiles repeats edge values. For example, the tile at x0 =
                    // 16 fills columns 21..31 with column 20's samples.
                    const int fx = std::min(x0 + x, kW - 1);
                    const int fy = std::min(y0 + y, kH - 1);
                    const std::uint16_t v = sampleAt(fx, fy, c2, largest);
                    // The index counts samples. A 16-bit sample goes to twice that byte offset and
                    // is copied in host byte order, the order libtiff takes in the buffers handed
                    // to it.
                    const std::size_t at = (std::size_t(y) * w + x) * perPixel + s;
                    if (bytes == 2)
                        std::memcpy(&buffer[2 * at], &v, 2);
                    else
                        buffer[at] = static_cast<std::uint8_t>(v);
                }
    };
    // With separate planes each channel is written as its own full picture. The plane number is
    // passed as the last argument of the tile and scanline writers.
    const int planes = c.separate ? c.channels : 1;
    if (c.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // One buffer of a full tile is reused for every tile. With x0 and y0 at 0 and 16, each
        // plane gets four tiles, so separate RGB writes twelve.
        std::vector<std::uint8_t> tile(16 * 16 * perPixel * bytes);
        for (int p = 0; p < planes; ++p)
            for (int y0 = 0; y0 < kH; y0 += 16)
                for (int x0 = 0; x0 < kW; x0 += 16) {
                    fill(tile, x0, y0, 16, 16, p);
                    ASSERT_GE(
                        TIFFWriteTile(t, tile.data(), x0, y0, 0, static_cast<std::uint16_t>(p)), 0);
                }
    } else {
        std::vector<std::uint8_t> row(kW * perPixel * bytes);
        // The plane loop is outermost, so all rows of one plane are written before the next plane
        // begins. libtiff needs that order for separate planes written by scanline.
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < kH; ++y) {
                fill(row, 0, y, kW, 1, p);
                ASSERT_GE(TIFFWriteScanline(t, row.data(), y, static_cast<std::uint16_t>(p)), 0);
            }
    }
    // The main directory is written first. The EXIF directory is then written on its own, which
    // yields its file offset in exif. Only after that can directory 0 be reloaded, given the
    // EXIFIFD tag pointing at the offset, and rewritten.
    if (exposure > 0) {
        ASSERT_TRUE(TIFFWriteDirectory(t));
        std::uint64_t exif = 0;
        ASSERT_EQ(TIFFCreateEXIFDirectory(t), 0);
        TIFFSetField(t, EXIFTAG_EXPOSURETIME, exposure);
        ASSERT_TRUE(TIFFWriteCustomDirectory(t, &exif));
        // Switching back to directory 0 makes the EXIFIFD tag land in the image's own directory
        // rather than in the EXIF one.
        ASSERT_TRUE(TIFFSetDirectory(t, 0));
        TIFFSetField(t, TIFFTAG_EXIFIFD, exif);
        ASSERT_TRUE(TIFFRewriteDirectory(t));
    }
    TIFFClose(t);
}

class TiffSamples : public ::testing::TestWithParam<TiffLayoutCase> {};

// Each layout is written and decoded at its stored depth. The decoder must return every sample
// unchanged, with a largest value of 65535 or 255, and flip the bottom-up layout.
TEST_P(TiffSamples, KeepEverySampleAsStored) {
    const TempFolder folder;
    const std::string path = folder.file("p.tif");
    writeTiff(path, GetParam());
    expectSamples(decodeTiffSamples(path), GetParam().channels,
                  GetParam().bits == 16 ? 65535u : 255u, GetParam().bottomUp);
}

// The name lambda uses each case's name as the test suffix, so the names must stay unique and
// valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffSamples,
    ::testing::Values(TiffLayoutCase{"Grey16Strips", 16, 1, false, false, false},
                      TiffLayoutCase{"Grey8Strips", 8, 1, false, false, false},
                      TiffLayoutCase{"Grey16Tiles", 16, 1, true, false, false},
                      TiffLayoutCase{"Grey16BottomUp", 16, 1, false, false, true},
                      TiffLayoutCase{"Rgb16Strips", 16, 3, false, false, false},
                      TiffLayoutCase{"Rgb16SeparatePlanes", 16, 3, false, true, false},
                      TiffLayoutCase{"Rgb16SeparateTiles", 16, 3, true, true, false},
                      TiffLayoutCase{"Rgb8Strips", 8, 3, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file with EXIF must report an exposure time of 0.004 s. A file written without EXIF must
// report no exposure time at all, rather than zero.
TEST(TiffSamples, BringTheExifExposureTime) {
    const TempFolder folder;
    const std::string path = folder.file("timed.tif");
    writeTiff(path, {"", 16, 1, false, false, false}, 0.004);
    const SampleImage image = decodeTiffSamples(path);
    ASSERT_TRUE(image.exposureTime.has_value());
    EXPECT_NEAR(*image.exposureTime, 0.004, 1e-9); // libtiff keeps rationals as float
    expectSamples(image, 1, 65535);
    const std::string plain = folder.file("plain.tif");
    writeTiff(plain, {"", 16, 1, false, false, false});
    EXPECT_FALSE(decodeTiffSamples(plain).exposureTime.has_value());
}

// Writes 8 or 16 bits per sample, as given, with Adam7 interlacing, so the decoder has to rebuild
// the picture from the seven interlace passes.
void writePng16(const std::string& path, int channels, int bits) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, kW, kH, bits, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint32_t largest = bits == 16 ? 65535 : 255;
    std::vector<std::vector<png_byte>> rows(kH);
    std::vector<png_bytep> pointers;
    // Each row's pointer is taken only after that row is complete, so later appends cannot move
    // its bytes. The rows vector keeps them alive until png_write_image has read them.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t v = sampleAt(x, y, c, largest);
                if (bits == 16) rows[y].push_back(static_cast<png_byte>(v >> 8)); // high first
                rows[y].push_back(static_cast<png_byte>(v & 0xFF));
            }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Each of the four channel and depth combinations overwrites the same file. The trace names the
// combination that failed.
TEST(PngSamples, KeepEverySampleAsStoredInterlacedToo) {
    const TempFolder folder;
    for (const int channels : {1, 3})
        for (const int bits : {8, 16}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bits) + " bits");
            const std::string path = folder.file("p.png");
            writePng16(path, channels, bits);
            expectSamples(decodePngSamples(path), channels, bits == 16 ? 65535u : 255u);
        }
}

// A maxval of 4095 checks that the reader keeps the file's own largest value rather than widening
// it to 65535. The loops write binary P5 grey and P6 colour files.
TEST(PnmSamples, KeepTheirOwnLargestValue) {
    const TempFolder folder;
    for (const std::uint32_t largest : {255u, 4095u, 65535u})
        for (const int channels : {1, 3}) {
            SCOPED_TRACE(std::to_string(largest) + ", " + std::to_string(channels));
            const std::string path = folder.file(channels == 1 ? "p.pgm" : "p.ppm");
            std::ofstream out(path, std::ios::binary);
            out << (channels == 1 ? "P5" : "P6") << "\n# made by a test\n"
                << kW << " " << kH << "\n"
                << largest << "\n";
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    for (int c = 0; c < channels; ++c) {
                        const std::uint16_t v = sampleAt(x, y, c, largest);
                        // A maxval above 255 means two bytes per sample, most significant first.
                        // At 255 or below a sample takes one byte.
                        if (largest > 255) out.put(static_cast<char>(v >> 8));
                        out.put(static_cast<char>(v & 0xFF));
                    }
            out.close();
            expectSamples(readPnmSamples(path), channels, largest);
        }
    const std::string bitmap = folder.file("b.pbm");
    // A 2 by 1 P1 bitmap is a PNM kind the sample reader must refuse with FileError.
    std::ofstream(bitmap) << "P1\n2 1\n0 1\n";
    EXPECT_THROW(readPnmSamples(bitmap), FileError);
}

// On a 16-bit RGB TIFF, Red, Green and Blue take channels 0, 1 and 2. Gray also takes channel 1,
// and it alone leaves a note.
TEST(ExposureFrames, TakeTheChosenChannel) {
    const TempFolder folder;
    const std::string rgb = folder.file("rgb.tif");
    writeTiff(rgb, {"", 16, 3, false, false, false});
    for (const auto& [channel, index] :
         {std::pair{SampleChannel::Red, 0}, std::pair{SampleChannel::Green, 1},
          std::pair{SampleChannel::Blue, 2}, std::pair{SampleChannel::Gray, 1}}) {
        const ExposureFrame frame = readExposureFrame(rgb, channel);
        EXPECT_FALSE(frame.eightBit);
        // Index 5 * kW + 7 = 112 is pixel (7, 5) in row-major order.
        EXPECT_EQ(frame.values[5 * kW + 7], sampleAt(7, 5, index, 65535));
        EXPECT_EQ(frame.note.empty(), channel != SampleChannel::Gray);
    }
    const std::string grey = folder.file("grey.tif");
    writeTiff(grey, {"", 8, 1, false, false, false});
    const ExposureFrame frame = readExposureFrame(grey, SampleChannel::Gray);
    // An 8-bit grey TIFF is marked eightBit, while the 16-bit RGB frames above are not.
    EXPECT_TRUE(frame.eightBit);
    EXPECT_EQ(frame.values[3 * kW + 2], sampleAt(2, 3, 0, 255));
    // A single-channel picture has no red channel. CfaSum needs sensor sites, which a TIFF does
    // not give, so both calls throw FileError.
    EXPECT_THROW(readExposureFrame(grey, SampleChannel::Red), FileError);
    EXPECT_THROW(readExposureFrame(grey, SampleChannel::CfaSum), FileError);
    // Only the names the parser knows are accepted, so "grey" spelt this way yields no channel.
    EXPECT_EQ(sampleChannelNamed("cfa-sum"), SampleChannel::CfaSum);
    EXPECT_FALSE(sampleChannelNamed("grey").has_value());
}

// A text file with a raw file's extension must fail with FileError carrying this wording. FAIL()
// after the call catches a read that wrongly succeeds.
TEST(ExposureFrames, RefuseARawFileLibRawCannotRead) {
    const TempFolder folder;
    const std::string fake = folder.file("fake.nef");
    std::ofstream(fake) << "not a raw file at all";
    try {
        readExposureFrame(fake, SampleChannel::Gray);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("not a readable camera raw file"), std::string::npos)
            << e.what();
    }
}

// Four 21 by 18 float planes, each with its own name, are written as TIFF pages and read back. The
// values are compared as bit patterns, so any rounding or conversion of a sample would count as a
// difference.
TEST(FloatTiffPages, GiveBackEveryPlaneBitForBitWithItsName) {
    const TempFolder folder;
    std::vector<Plane> planes;
    for (int k = 0; k < 4; ++k) {
        planes.emplace_back(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                planes.back().at(x, y) = static_cast<float>(k * 1e6 + x * 0.1 + y / 3.0);
    }
    // 1e-38 lies below the smallest normal float, so it is stored as a subnormal value that must
    // come back unchanged.
    planes[1].at(3, 4) = 1e-38f; // a tiny value survives
    const std::string path = folder.file("planes.tif");
    writeFloatTiffPages(path, {&planes[0], &planes[1], &planes[2], &planes[3]},
                        {"value", "sigma", "count", "flags"});
    const std::vector<FloatTiffPage> pages = readFloatTiffPages(path);
    ASSERT_EQ(pages.size(), 4u);
    const char* names[] = {"value", "sigma", "count", "flags"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pages[k].name, names[k]);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(pages[k].plane.at(x, y)),
                          std::bit_cast<std::uint32_t>(planes[k].at(x, y)));
    }
    // An integer TIFF is no float layer.
    const std::string grey = folder.file("grey.tif");
    writeTiff(grey, {"", 16, 1, false, false, false});
    // A 16-bit integer TIFF is refused by the float page reader with FileError.
    EXPECT_THROW(readFloatTiffPages(grey), FileError);
}

// The DNG fixture's sites follow 100 + 10y + x. A frame is built from 2 by 2 blocks: red at (0,
// 0), green at (1, 0) and (0, 1), blue at (1, 1), summed per channel. For example, Green at block
// (5, 3) gives site(11, 6) + site(10, 7) = 171 + 180 = 351.
TEST(RawFrames, TakeTheSensorValuesOfTheChosenSitesWithTheFilesLevels) {
    const TempFolder folder;
    const std::string path = folder.file("shot.dng");
    test::DngPicture picture;
    picture.site = [](int x, int y) {
        // Site (6, 4) is the red site of block (3, 2). It holds 4000, the saturation level the
        // following checks expect per site.
        if (x == 6 && y == 4) return std::uint16_t{4000}; // a clipped red site
        return static_cast<std::uint16_t>(100 + 10 * y + x);
    };
    test::writeDng(path, picture);
    const auto site = [](int x, int y) { return 100 + 10 * y + x; };
    struct Case {
        SampleChannel channel;
        std::vector<std::pair<int, int>> sites; // within a block: (column, row)
    };
    for (const Case& c : {Case{SampleChannel::Red, {{0, 0}}}, Case{SampleChannel::Blue, {{1, 1}}},
                          Case{SampleChannel::Green, {{1, 0}, {0, 1}}},
                          Case{SampleChannel::CfaSum, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                          Case{SampleChannel::Gray, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}}) {
        SCOPED_TRACE(static_cast<int>(c.channel));
        const ExposureFrame frame = readExposureFrame(path, c.channel);
        EXPECT_EQ(frame.width, 16);
        EXPECT_EQ(frame.height, 12);
        const auto n = static_cast<double>(c.sites.size());
        // Black and white levels scale with the number of sites summed. Red gives 64 and 4000,
        // Green gives 128 and 8000, and CfaSum gives 256 and 16000.
        EXPECT_EQ(frame.black, 64 * n);
        EXPECT_EQ(frame.white, 4000 * n);
        ASSERT_TRUE(frame.exposureTime.has_value());
        EXPECT_NEAR(*frame.exposureTime, 0.01, 1e-7);
        EXPECT_EQ(frame.note.empty(), c.channel != SampleChannel::Gray);
        for (const auto& [bx, by] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{15, 11}}) {
            int want = 0;
            for (const auto& [dx, dy] : c.sites)
                want += site(2 * bx + dx, 2 * by + dy);
            EXPECT_EQ(frame.values[static_cast<std::size_t>(by) * 16 + bx], want)
                << bx << "," << by;
        }
        // The block with the clipped site is saturated whatever the others hold.
        const bool clipped = c.channel != SampleChannel::Blue && c.channel != SampleChannel::Green;
        // Index 2 * 16 + 3 is block (3, 2). Only channels that include its red site, namely Red,
        // CfaSum and Gray, must read 65535 there.
        EXPECT_EQ(frame.values[2 * 16 + 3] == 65535, clipped);
    }
}

// Three DNGs halve both the exposure (0.04, 0.02, 0.01 s) and the signal above the 64 black level.
// A merge with default options must then take the times and levels from the files and log where
// they came from.
TEST(RawFrames, MergeWithTheTimesAndLevelsTheirFilesName) {
    const TempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        test::DngPicture picture;
        picture.exposure = 0.04 / (1 << i);
        picture.site = [i](int x, int y) {
            return static_cast<std::uint16_t>(64 + (200 + 20 * x + 10 * y) / (1 << i));
        };
        files.push_back(folder.file("shot" + std::to_string(i) + ".dng"));
        test::writeDng(files.back(), picture);
    }
    test::RecordingHost host;
    const RadianceMerge merge = mergeExposureFiles(host, files, {});
    EXPECT_STREQ(packingName(merge.report.packing), "lsb");
    ASSERT_EQ(merge.report.times.size(), 3u);
    EXPECT_NEAR(merge.report.times[2], 0.01, 1e-7);
    // 256 and the 16000 saturation below are four times the per-site 64 and 4000, the levels of a
    // four-site sum as in the test above.
    EXPECT_EQ(merge.report.model.black, 256);
    const auto said = [&](const std::string& line) {
        return std::find(host.logLines.begin(), host.logLines.end(), line) != host.logLines.end();
    };
    EXPECT_TRUE(said("Exposure times: from the files' metadata"));
    EXPECT_TRUE(said("Black level: 256 (from the file)"));
    EXPECT_TRUE(said("Saturation level: 16000 (from the file)"));
    EXPECT_EQ(merge.layer.flags.at(3, 3), 0);
}

} // namespace
} // namespace fringel
