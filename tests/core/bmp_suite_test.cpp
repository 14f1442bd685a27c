// Runs the BMP reader over the public bmpsuite corpus: good files must load with the right
// format, size and pixels, bad files must be refused with a FileError naming the fault, and
// questionable files must either load or be refused cleanly.
#include "base/errors.h"
#include "image/bitmap.h"
#include "image/bmp_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace fringel {
namespace {

namespace fs = std::filesystem;

// The corpus root, taken from the FRINGEL_TEST_DATA macro given at build time. Its folders g, b, q
// and x hold the good, bad, questionable and extra files.
const fs::path kSuite = fs::path(FRINGEL_TEST_DATA) / "bmpsuite";

std::string suitePath(const std::string& folder, const std::string& file) {
    return (kSuite / folder / file).string();
}

// The .bmp files of one corpus folder, sorted by name.
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    // With an error_code, a missing folder gives an empty range instead of throwing. The listing
    // then comes back empty, CorpusIsPresent reports that, and the suites built from the folder
    // get no cases.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kSuite / folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".bmp")
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting keeps test order and names the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'. For example "pal8-0.bmp" turns into "pal8_0_bmp" and "q/x.bmp" into "q_x_bmp". The
// cast to unsigned char keeps isalnum defined for bytes above 127.
std::string paramName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

bool sameRows(const Bitmap& a, const Bitmap& b) {
    // Pictures that differ in size or format are never equal. Otherwise the first a.stride() bytes
    // of every row are compared, padding included, so both pictures must share a stride.
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format())
        return false;
    for (std::int32_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.stride())) != 0)
            return false;
    return true;
}

// Largest difference of any colour byte between two 24-bit pictures of one size.
int largestDifference(const Bitmap& a, const Bitmap& b) {
    // Reads width * 3 bytes per row and checks neither size nor format, so callers pass two Bgr24
    // pictures of one size. Byte differences widen to int before abs, giving a result from 0 to
    // 255.
    int largest = 0;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width() * 3; ++x)
            largest = std::max(largest, std::abs(a.row(y)[x] - b.row(y)[x]));
    return largest;
}

// What a good file's pixels are checked against.
enum class Reference {
    None,        // only format and size
    Pal1Indices, // the same index bits as pal1.bmp
    Pal4Indices, // the same index nibbles as pal4.bmp
    Pal8Indices, // the same index bytes as pal8.bmp
    Rgb24Exact,  // the same colours as rgb24.bmp
    // A 5-bit channel has 32 levels, one every 256 / 32 = 8 values, which is why the Rgb24Close
    // check allows a difference of up to 8.
    Rgb24Close,  // rgb24.bmp's colours within the rounding of 5 and 6-bit channels
};

// The expected result of loading one file from folder g.
struct Good {
    PixelFormat format;
    std::int32_t width;
    std::int32_t height;
    Reference reference;
};

// Built once, on the first call. A file in g with no entry here stops its test at the ASSERT in
// LoadsWithItsFormatSizeAndPixels. Files with 8-bit palettes are expected as Gray8, not as an
// indexed format.
const std::map<std::string, Good>& goodFiles() {
    using enum PixelFormat;
    using enum Reference;
    // Sizes other than 127 x 64 cannot match pal8.bmp under sameRows, so pal8nonsquare and
    // pal8w124 to pal8w126 use None and are checked only for format and size.
    static const std::map<std::string, Good> table{
        {"pal1.bmp", {Indexed1, 127, 64, Pal1Indices}},
        {"pal1bg.bmp", {Indexed1, 127, 64, Pal1Indices}},
        {"pal1wb.bmp", {Indexed1, 127, 64, None}},
        {"pal4.bmp", {Indexed4, 127, 64, Pal4Indices}},
        {"pal4gs.bmp", {Indexed4, 127, 64, None}},
        {"pal4rle.bmp", {Indexed4, 127, 64, Pal4Indices}},
        {"pal8-0.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8gs.bmp", {Gray8, 127, 64, None}},
        {"pal8nonsquare.bmp", {Gray8, 127, 32, None}},
        {"pal8os2.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8rle.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8topdown.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8v4.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8v5.bmp", {Gray8, 127, 64, Pal8Indices}},
        {"pal8w124.bmp", {Gray8, 124, 61, None}},
        {"pal8w125.bmp", {Gray8, 125, 62, None}},
        {"pal8w126.bmp", {Gray8, 126, 63, None}},
        {"rgb16-565.bmp", {Rgb565, 127, 64, Rgb24Close}},
        {"rgb16-565pal.bmp", {Rgb565, 127, 64, Rgb24Close}},
        {"rgb16.bmp", {Rgb555, 127, 64, Rgb24Close}},
        {"rgb16bfdef.bmp", {Rgb555, 127, 64, Rgb24Close}},
        {"rgb24.bmp", {Bgr24, 127, 64, Rgb24Exact}},
        {"rgb24pal.bmp", {Bgr24, 127, 64, Rgb24Exact}},
        {"rgb32.bmp", {Bgra32, 127, 64, Rgb24Exact}},
        {"rgb32bf.bmp", {Bgra32, 127, 64, Rgb24Exact}},
        {"rgb32bfdef.bmp", {Bgra32, 127, 64, Rgb24Exact}},
    };
    return table;
}

// The fault each bad file must be refused for (a fragment of the reason).
const std::map<std::string, std::string>& badFiles() {
    // Each value is matched with find, so the refusal's reason only has to contain it and may
    // carry more text around it.
    static const std::map<std::string, std::string> table{
        {"badbitcount.bmp", "invalid bit count 30000"},
        {"badbitssize.bmp", "declared image data size 2129587950"},
        {"baddens1.bmp", "resolution of 30000000 pixels per metre"},
        {"baddens2.bmp", "resolution of 30000000 pixels per metre"},
        {"badfilesize.bmp", "truncated file"},
        {"badheadersize.bmp", "unsupported header size 66"},
        {"badpalettesize.bmp", "palette of 305402420 entries does not fit"},
        {"badplanes.bmp", "invalid number of planes 30000"},
        {"badrle.bmp", "leaves the picture"},
        {"badrle4.bmp", "leaves the picture"},
        {"badrle4bis.bmp", "leaves the picture"},
        {"badrle4ter.bmp", "leaves the picture"},
        {"badrlebis.bmp", "leaves the picture"},
        {"badrleter.bmp", "leaves the picture"},
        {"badwidth.bmp", "invalid width -127"},
        {"pal8badindex.bmp", "beyond the palette of 101 entries"},
        {"reallybig.bmp", "declared size 3000000 x 2000000 exceeds the limit of 268435456 pixels"},
        {"rgb16-880.bmp", "mask for blue is empty"},
        {"rletopdown.bmp", "top-down bitmap with RLE8"},
        {"shortfile.bmp", "truncated pixel data (needs 1024 bytes, file has 211)"},
    };
    return table;
}

TEST(BmpSuite, CorpusIsPresent) {
    // An empty folder would silently yield zero parameterised cases, so each folder is required to
    // be non-empty.
    for (const char* folder : {"g", "b", "q", "x"})
        EXPECT_FALSE(listFolder(folder).empty()) << "no files in " << (kSuite / folder);
}

class GoodBmp : public testing::TestWithParam<std::string> {};

TEST_P(GoodBmp, LoadsWithItsFormatSizeAndPixels) {
    const std::string& file = GetParam();
    const auto it = goodFiles().find(file);
    ASSERT_NE(it, goodFiles().end()) << "no expectation for g/" << file;
    const Good& want = it->second;

    const Bitmap bmp = readBmp(suitePath("g", file));
    EXPECT_EQ(bmp.format(), want.format);
    EXPECT_EQ(bmp.width(), want.width);
    EXPECT_EQ(bmp.height(), want.height);

    // Each reference picture is read again for every file that uses it.
    switch (want.reference) {
    case Reference::None:
        break;
    case Reference::Pal1Indices:
        EXPECT_TRUE(sameRows(bmp, readBmp(suitePath("g", "pal1.bmp"))));
        break;
    case Reference::Pal4Indices:
        EXPECT_TRUE(sameRows(bmp, readBmp(suitePath("g", "pal4.bmp"))));
        break;
    case Reference::Pal8Indices:
        EXPECT_TRUE(sameRows(bmp, readBmp(suitePath("g", "pal8.bmp"))));
        break;
    case Reference::Rgb24Exact:
        // Converting to Bgr24 lets 32-bit files be compared byte for byte with rgb24.bmp.
        EXPECT_TRUE(sameRows(toBgr24(bmp), readBmp(suitePath("g", "rgb24.bmp"))));
        break;
    case Reference::Rgb24Close:
        EXPECT_LE(largestDifference(toBgr24(bmp), readBmp(suitePath("g", "rgb24.bmp"))), 8);
        break;
    }
    // A format of at most 8 bits must carry a palette that is non-empty and no larger than 2^bits
    // entries: 2 for Indexed1, 16 for Indexed4, 256 for Gray8.
    if (bitsPerPixel(bmp.format()) <= 8) {
        EXPECT_FALSE(bmp.palette().empty());
        EXPECT_LE(bmp.palette().size(), std::size_t{1} << bitsPerPixel(bmp.format()));
    }
}

// The folder is listed when cases are registered, before any test runs. A missing folder therefore
// adds no cases instead of failing.
INSTANTIATE_TEST_SUITE_P(Corpus, GoodBmp, testing::ValuesIn(listFolder("g")), paramName);

// Read for the analysis, every good file is 8-bit grey or 24-bit and shows the same picture;
// an 8-bit file keeps its bytes (and palette).
class GoodBmpForAnalysis : public testing::TestWithParam<std::string> {};

TEST_P(GoodBmpForAnalysis, IsGreyOrColourShowingTheSamePicture) {
    const std::string path = suitePath("g", GetParam());
    const Bitmap stored = readBmp(path);
    const Bitmap read = readBmpPicture(path);
    // readBmpPicture must hand back Gray8 and Bgr24 files just as readBmp does, rows and palette
    // alike. Every other format must come back as one of those two and show the same colours once
    // both are converted to Bgr24.
    if (stored.format() == PixelFormat::Gray8 || stored.format() == PixelFormat::Bgr24) {
        EXPECT_TRUE(sameRows(read, stored));
        EXPECT_EQ(read.palette(), stored.palette());
        return;
    }
    ASSERT_TRUE(read.format() == PixelFormat::Gray8 || read.format() == PixelFormat::Bgr24)
        << pixelFormatName(read.format());
    EXPECT_TRUE(sameRows(toBgr24(read), toBgr24(stored)));
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoodBmpForAnalysis, testing::ValuesIn(listFolder("g")), paramName);

class BadBmp : public testing::TestWithParam<std::string> {};

TEST_P(BadBmp, IsRefusedWithTheFault) {
    const std::string& file = GetParam();
    const auto it = badFiles().find(file);
    ASSERT_NE(it, badFiles().end()) << "no expected fault for b/" << file;
    const std::string path = suitePath("b", file);
    // An exception other than FileError is not caught here, and gtest records it as a failure.
    try {
        readBmp(path);
        FAIL() << "b/" << file << " was loaded";
    } catch (const FileError& e) {
        // The error must carry the full path as its file name, include it in what(), and hold the
        // expected fragment in its reason.
        EXPECT_EQ(e.fileName(), path);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(e.reason().find(it->second), std::string::npos) << e.reason();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadBmp, testing::ValuesIn(listFolder("b")), paramName);

// Questionable and unusual files: either a sound picture or a FileError, nothing else.
class OddBmp : public testing::TestWithParam<std::string> {};

TEST_P(OddBmp, LoadsOrIsRefusedCleanly) {
    // The parameter already holds its folder, such as "q/name.bmp", so it is joined to the corpus
    // root directly.
    const std::string path = (kSuite / GetParam()).string();
    try {
        const Bitmap bmp = readBmp(path);
        // Every questionable file that loads is expected to be 127 x 64. A refusal only has to
        // name the path and give some reason.
        EXPECT_EQ(bmp.width(), 127);
        EXPECT_EQ(bmp.height(), 64);
    } catch (const FileError& e) {
        EXPECT_EQ(e.fileName(), path);
        EXPECT_FALSE(e.reason().empty());
    }
}

std::vector<std::string> oddFiles() {
    std::vector<std::string> paths;
    // Names are prefixed with their folder so that OddBmp can tell q files from x files and their
    // test names stay distinct.
    for (const char* folder : {"q", "x"})
        for (const std::string& file : listFolder(folder))
            paths.push_back(std::string(folder) + "/" + file);
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Corpus, OddBmp, testing::ValuesIn(oddFiles()), paramName);

TEST(BmpSuite, TwentyFourAndThirtyTwoBitFilesHoldTheSamePicture) {
    const Bitmap rgb24 = readBmp(suitePath("g", "rgb24.bmp"));
    const Bitmap rgb32 = readBmp(suitePath("g", "rgb32.bmp"));
    ASSERT_EQ(rgb32.width(), rgb24.width());
    ASSERT_EQ(rgb32.height(), rgb24.height());
    // Each Bgra32 pixel is 4 bytes and each Bgr24 pixel 3 bytes. The first three bytes of every
    // 32-bit pixel must equal the 24-bit ones in the same order.
    for (std::int32_t y = 0; y < rgb24.height(); ++y)
        for (std::int32_t x = 0; x < rgb24.width(); ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgb32.row(y)[4 * x + c], rgb24.row(y)[3 * x + c])
                    << "pixel (" << x << ", " << y << ") channel " << c;
}

// BMP files with a positive height store their bottom row first. The reader must flip them so that
// row(0) is the top: pixel (0, 0) is blue 0, green 0, red 255, and row 63 starts with black.
TEST(BmpSuite, TwentyFourBitPixelsAreReadTopRowFirst) {
    const Bitmap bmp = readBmp(suitePath("g", "rgb24.bmp"));
    struct Known {
        std::int32_t x, y;
        std::uint8_t b, g, r;
    };
    for (const Known& k :
         {Known{0, 0, 0, 0, 255}, Known{126, 0, 189, 159, 159}, Known{63, 32, 255, 255, 255},
          Known{0, 63, 0, 0, 0}, Known{10, 50, 82, 82, 53}}) {
        const std::uint8_t* p = bmp.row(k.y) + 3 * k.x;
        EXPECT_EQ(p[0], k.b) << k.x << ", " << k.y;
        EXPECT_EQ(p[1], k.g) << k.x << ", " << k.y;
        EXPECT_EQ(p[2], k.r) << k.x << ", " << k.y;
    }
}

TEST(BmpSuite, EightBitPaletteFileKeepsRawIndices) {
    const Bitmap pal8 = readBmp(suitePath("g", "pal8.bmp"));
    const Bitmap rgb24 = readBmp(suitePath("g", "rgb24.bmp"));
    ASSERT_EQ(pal8.format(), PixelFormat::Gray8);
    // The palette keeps all 252 entries of the file.
    ASSERT_EQ(pal8.palette().size(), 252u);
    // The byte is the index into the palette, not a grey level made from its colour.
    EXPECT_EQ(pal8.row(0)[0], 5);
    EXPECT_EQ(pal8.row(32)[63], 251);
    EXPECT_EQ(pal8.row(63)[0], 0);

    // Through its palette the picture is a 252-colour version of the 24-bit one.
    double total = 0;
    for (std::int32_t y = 0; y < pal8.height(); ++y)
        for (std::int32_t x = 0; x < pal8.width(); ++x) {
            // Palette entries are ARGB words: blue in bits 0-7, green in 8-15 and red in 16-23,
            // compared here with the B, G, R bytes of rgb24.bmp.
            const std::uint32_t argb = pal8.palette()[pal8.row(y)[x]];
            const std::uint8_t* want = rgb24.row(y) + 3 * x;
            total += std::abs(int(argb & 0xFF) - want[0]) +
                     std::abs(int(argb >> 8 & 0xFF) - want[1]) +
                     std::abs(int(argb >> 16 & 0xFF) - want[2]);
        }
    // The sum is divided by 127 * 64 * 3 channel samples, and the average absolute error per
    // channel must stay below 20.
    EXPECT_LT(total / (pal8.width() * pal8.height() * 3.0), 20.0);
}

} // namespace
} // namespace fringel
