// The project reader on damaged and extreme files: every value it keeps is the value written,
// and every place where the body stops matching the header is reported.
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "image/bmp_codec.h"
#include "io/project.h"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace fringel;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;
using Kind = ProjectFault::Kind;

namespace {

// The fixture's shape. goodText writes it as the header 2,1,5,4, and it gives the 40 declared
// values that every fault must report.
constexpr int kLayers = 2;
constexpr int kWidth = 5;
constexpr int kHeight = 4;

// Every value of the fixture is a different three-digit number, so each "ddd," is found once.
float fixtureValue(int layer, int x, int y) {
    // Worked example: layer 1, column 2, row 0 gives 100 + 500 + 20 + 0 = 620. Layer 0 spans 100
    // to 143 and layer 1 spans 600 to 643, and with x and y below 10 no two places share a value.
    return static_cast<float>(100 + 500 * layer + 10 * x + y);
}

// The fixture as the program writes it: 2 layers of 5 columns of 4 values (184 bytes; the
// column lines of layer 0 are lines 3 to 7, those of layer 1 lines 9 to 13).
std::string goodText() {
    // The first line is the version and the second the header. Each layer then gets a line with
    // its number, followed by one line per column holding its 4 values, each followed by a comma.
    std::string t = "1\n2,1,5,4\n";
    for (int l = 0; l < kLayers; ++l) {
        t += std::to_string(l) + "\n";
        for (int x = 0; x < kWidth; ++x) {
            for (int y = 0; y < kHeight; ++y)
                t += std::to_string(static_cast<int>(fixtureValue(l, x, y))) + ",";
            t += "\n";
        }
    }
    return t;
}

// Replaces only the first match. A pattern that is absent yields text holding no project at all,
// so a mistyped case fails instead of quietly reading the intact fixture.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? "(not found)" : text.replace(at, from.size(), to);
}

std::string withoutLine(const std::string& text, int line) {
    std::size_t start = 0;
    for (int i = 0; i < line; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(0, start) + text.substr(text.find('\n', start) + 1);
}

// Only \n is rewritten, so the text is otherwise the fixture byte for byte.
std::string everyLineEndAsCrLf(const std::string& text) {
    std::string t;
    for (const char c : text)
        t += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return t;
}

// The first fault the reader reports. A column of -1 places it at a layer's number line rather
// than in a column. valuesNotRead counts every declared value left at 0, including those lost to
// later faults: a nan plus a missing layer 1 gives 1 + 20 = 21.
struct ExpectedFault {
    Kind kind;
    int layer;
    int column;
    int row;
    std::int64_t valuesNotRead;
};

// One value the read document must hold. A value the reader did not keep is expected as 0.
struct ExpectedValue {
    int layer;
    int x;
    int y;
    float value;
};

// An empty fault means the read must succeed. values is a spot check, not the whole document.
struct Case {
    const char* name;
    std::string text;
    std::optional<ExpectedFault> fault;
    std::vector<ExpectedValue> values;
};

// Gives SCOPED_TRACE the case's description, so a failing assertion names its case.
std::string name(const Case& c) {
    return c.name;
}

} // namespace

TEST(ReadProjectFaults, EveryValueReadIsRightAndTheFirstFaultIsNamed) {
    const std::string good = goodText();
    // The float limits below are given as decimal text that must read back as exactly these
    // values. 3.5e38 lies past the maximum and is a fault, while 1e-50 lies below the smallest
    // subnormal and reads as 0 without a fault.
    constexpr float kMax = std::numeric_limits<float>::max();
    // Built as a one-character string so the NUL survives the concatenations below; inside a
    // literal it would end the C string.
    const std::string nul(1, '\0');
    // Cut to 40 %, 184 * 4 / 10 = 73 bytes end inside layer 0's column 3 as "130,131,13". The cut
    // "13" is dropped, and 40 - 14 = 26 values stay 0. A line holding more values than its column
    // still needs is a line mismatch at the row where that line starts, and none of its values is
    // kept, even when an inf stands on that line. A value out of range or not finite reads as 0,
    // and reading goes on, so the later 122 and 643 are still read.
    const Case cases[] = {
        {"cut to 40 %: the last number is cut short",
         good.substr(0, good.size() * 4 / 10),
         ExpectedFault{Kind::kNoNumber, 0, 3, 2, 26},
         {{0, 3, 1, 131}, {0, 3, 2, 0}, {1, 0, 0, 0}}},
        {"a column line of layer 0 deleted",
         withoutLine(good, 4),
         ExpectedFault{Kind::kLineMismatch, 0, 4, 1, 23},
         {{0, 1, 0, 120}, {0, 4, 0, 1}, {0, 4, 1, 0}, {1, 0, 0, 0}}},
        {"a column line of the last layer deleted",
         withoutLine(good, 11),
         ExpectedFault{Kind::kNoNumber, 1, 4, 0, 4},
         {{1, 2, 0, 630}, {1, 4, 0, 0}}},
        {"a NUL byte inside a value",
         replaced(good, "121,", "1" + nul + "21,"),
         ExpectedFault{Kind::kStrayText, 0, 2, 1, 31},
         {{0, 2, 0, 120}, {0, 2, 1, 0}, {1, 4, 3, 0}}},
        {"a NUL byte before a value",
         replaced(good, "121,", nul + "121,"),
         ExpectedFault{Kind::kNoNumber, 0, 2, 1, 31},
         {{0, 2, 0, 120}, {0, 2, 1, 0}}},
        {"a plus sign and a minus sign",
         replaced(good, "121,", "+-121,"),
         ExpectedFault{Kind::kNoNumber, 0, 2, 1, 31},
         {{0, 2, 0, 120}, {0, 2, 1, 0}}},
        {"two minus signs",
         replaced(good, "121,", "--121,"),
         ExpectedFault{Kind::kNoNumber, 0, 2, 1, 31},
         {{0, 2, 1, 0}}},
        {"an exponent without digits",
         replaced(good, "121,", "1e,"),
         ExpectedFault{Kind::kStrayText, 0, 2, 1, 31},
         {{0, 2, 0, 120}, {0, 2, 1, 0}}},
        {"a point alone",
         replaced(good, "121,", ".,"),
         ExpectedFault{Kind::kNoNumber, 0, 2, 1, 31},
         {{0, 2, 1, 0}}},
        {"a plus sign and a minus sign before a layer's number",
         replaced(good, "\n1\n", "\n+-1\n"),
         ExpectedFault{Kind::kNoNumber, 1, -1, 0, 20},
         {{0, 4, 3, 143}, {1, 0, 0, 0}}},
        {"one plus sign", replaced(good, "121,", "+121,"), std::nullopt, {{0, 2, 1, 121}}},
        {"a separator inside a value",
         replaced(good, "121,", "1,21,"),
         ExpectedFault{Kind::kLineMismatch, 0, 2, 0, 32},
         {{0, 1, 3, 113}, {0, 2, 0, 0}, {0, 2, 3, 0}}},
        {"stray text after a layer's number",
         replaced(good, "\n1\n", "\n1.5\n"),
         ExpectedFault{Kind::kStrayText, 1, -1, 0, 20},
         {{0, 4, 3, 143}, {1, 0, 0, 0}}},
        {"the largest float",
         replaced(good, "121,", "3.4028235e38,"),
         std::nullopt,
         {{0, 2, 1, kMax}, {0, 2, 2, 122}, {1, 4, 3, 643}}},
        {"the largest float, negative",
         replaced(good, "121,", "-3.4028235e38,"),
         std::nullopt,
         {{0, 2, 1, -kMax}, {1, 4, 3, 643}}},
        {"the smallest normal float",
         replaced(good, "121,", "1.17549435e-38,"),
         std::nullopt,
         {{0, 2, 1, std::numeric_limits<float>::min()}}},
        {"the smallest subnormal float",
         replaced(good, "121,", "1.4e-45,"),
         std::nullopt,
         {{0, 2, 1, std::numeric_limits<float>::denorm_min()}}},
        {"a subnormal float", replaced(good, "121,", "1e-40,"), std::nullopt, {{0, 2, 1, 1e-40f}}},
        {"below the smallest float",
         replaced(good, "121,", "1e-50,"),
         std::nullopt,
         {{0, 2, 1, 0}, {0, 2, 2, 122}}},
        {"beyond the float range",
         replaced(good, "121,", "3.5e38,"),
         ExpectedFault{Kind::kBeyondFloatRange, 0, 2, 1, 1},
         {{0, 2, 1, 0}, {0, 2, 2, 122}, {1, 4, 3, 643}}},
        {"inf",
         replaced(good, "121,", "inf,"),
         ExpectedFault{Kind::kNotFinite, 0, 2, 1, 1},
         {{0, 2, 1, 0}, {1, 4, 3, 643}}},
        {"-Infinity",
         replaced(good, "121,", "-Infinity,"),
         ExpectedFault{Kind::kNotFinite, 0, 2, 1, 1},
         {{0, 2, 1, 0}}},
        {"nan",
         replaced(good, "121,", "nan,"),
         ExpectedFault{Kind::kNotFinite, 0, 2, 1, 1},
         {{0, 2, 1, 0}}},
        {"nan, then the last layer missing",
         replaced(good.substr(0, good.find("\n1\n") + 1), "121,", "NAN,"),
         ExpectedFault{Kind::kNotFinite, 0, 2, 1, 21},
         {{0, 2, 1, 0}, {0, 4, 3, 143}}},
        {"a value after the last one",
         good + "644,\n",
         ExpectedFault{Kind::kExtraValues, 1, 4, 3, 0},
         {{1, 4, 3, 643}}},
        {"a value after the last one on its line",
         replaced(good, "643,\n", "643,644,\n"),
         ExpectedFault{Kind::kLineMismatch, 1, 4, 0, 4},
         {{1, 3, 3, 633}, {1, 4, 0, 0}}},
        {"inf on a line that runs on past its column",
         replaced(good, "121,122,123,", "inf,122,123,124,"),
         ExpectedFault{Kind::kLineMismatch, 0, 2, 0, 32},
         {{0, 1, 3, 113}, {0, 2, 1, 0}}},
        {"CR LF line ends", everyLineEndAsCrLf(good), std::nullopt, {{1, 4, 3, 643}}},
        {"trailing words", good + "written by hand\n", std::nullopt, {{1, 4, 3, 643}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c));
        // Each case gets a fresh folder, so no file from an earlier case is read.
        TempFolder folder;
        const std::string path = folder.file("p.mdt");
        // Binary mode writes the bytes exactly as given: line ends are not translated and the NUL
        // byte is kept.
        std::ofstream(path, std::ios::binary) << c.text;
        // Both layer bitmaps exist at the header's 5 x 4, so every fault comes from the text.
        for (int l = 0; l < kLayers; ++l)
            writeBmp(Bitmap(kWidth, kHeight, PixelFormat::Bgr24),
                     folder.file("p_" + std::to_string(l) + ".bmp"));
        RecordingHost host;
        ImageDocument doc(host);
        NoOpenWindow window(doc);
        // Faults in the body are returned rather than thrown, and the document keeps whatever was
        // read.
        const std::optional<ProjectFault> fault = readProject(doc, window, path);

        // This is an assertion so that a case expecting no fault never dereferences the empty
        // c.fault below.
        ASSERT_EQ(fault.has_value(), c.fault.has_value())
            << (fault ? describeProjectFault(*fault) : "no fault");
        if (fault) {
            EXPECT_EQ(fault->file, path);
            EXPECT_EQ(fault->kind, c.fault->kind) << describeProjectFault(*fault);
            EXPECT_EQ(fault->layer, c.fault->layer);
            EXPECT_EQ(fault->column, c.fault->column);
            EXPECT_EQ(fault->row, c.fault->row);
            EXPECT_EQ(fault->valuesNotRead, c.fault->valuesNotRead);
            // valuesDeclared comes from the header, 2 * 5 * 4 = 40, even when the body is cut
            // short.
            EXPECT_EQ(fault->valuesDeclared, kLayers * kWidth * kHeight);
        }
        // The spot checks include the 0 left at a faulty or unread place.
        for (const ExpectedValue& v : c.values)
            EXPECT_EQ(doc.plane(v.layer, 0).at(v.x, v.y), v.value)
                << "at " << v.layer << "," << v.x << "," << v.y;
        // The values before the first fault are the ones written.
        EXPECT_EQ(doc.plane(0, 0).at(0, 0), fixtureValue(0, 0, 0));
        // The reader logs only its usual lines; the caller reports the fault.
        ASSERT_EQ(host.logLines.size(), 4u);
        EXPECT_EQ(host.logLines[0], "File ver: 1");
        EXPECT_EQ(host.logLines[1], "Project Settings: ( 2 [ 1 | 5,4 ])");
        EXPECT_EQ(host.logLines[2], "Reading: ( 0 [ 1 | 5,4 ])");
        // A fault in the body still leaves the document loaded.
        EXPECT_TRUE(doc.loaded());
    }
}

// Each fault field shows up in the sentence. Column -1 is worded as the layer's number, and an
// extra-values fault names the last place with no count. A damaged planes file gives its own
// detail text and the layer instead of a place.
TEST(ReadProjectFaults, TheSentenceNamesFileFaultPlaceAndWhatWasLost) {
    struct Case {
        ProjectFault fault;
        std::string sentence;
    };
    // Fields in order: file, kind, layer, column, row, values not read, values declared, detail.
    const Case cases[] = {
        {{"p.mdt", Kind::kNoNumber, 0, 3, 2, 26, 40, {}},
         "p.mdt: no number at layer 0, column 3, row 2 (the file ends early or holds text "
         "there); 26 of 40 values were not read and are 0"},
        {{"p.mdt", Kind::kStrayText, 1, -1, 0, 20, 40, {}},
         "p.mdt: stray text after the number at the number of layer 1; 20 of 40 values were not "
         "read and are 0"},
        {{"p.mdt", Kind::kLineMismatch, 0, 4, 1, 23, 40, {}},
         "p.mdt: a line that holds more values than the rest of the column at layer 0, column 4, "
         "row 1 (a column line is missing or split); 23 of 40 values were not read and are 0"},
        {{"p.mdt", Kind::kBeyondFloatRange, 0, 2, 1, 1, 40, {}},
         "p.mdt: a number beyond the float range at layer 0, column 2, row 1; 1 of 40 values "
         "were not read and are 0"},
        {{"p.mdt", Kind::kNotFinite, 0, 2, 1, 1, 40, {}},
         "p.mdt: a value that is not finite at layer 0, column 2, row 1; 1 of 40 values were not "
         "read and are 0"},
        {{"p.mdt", Kind::kExtraValues, 1, 4, 3, 0, 40, {}},
         "p.mdt: more values than the header declares after layer 1, column 4, row 3"},
        {{"p_1_planes.tif", Kind::kDamagedPlanesFile, 1, -1, 0, 0, 0, "page 2 cannot be read"},
         "p_1_planes.tif: page 2 cannot be read; layer 1 keeps the project's six-digit values, "
         "without its sigma, count and flags"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeProjectFault(c.fault), c.sentence);
}

// projectHeaderRefusal returns an empty string when a header may be read, and otherwise a sentence
// saying the project is not read.
TEST(ReadProjectFaults, HeaderRefusalIsSharedWithInfo) {
    struct Case {
        // Header fields run version, layer count, then three sizes. fileBytes is the file's
        // length.
        ProjectHeader header;
        std::uint64_t fileBytes;
        bool refused;
    };
    // A file too short for its declared values still opens: 40 values in 10 bytes. Yet 16 * 8000 *
    // 8000 = 1 024 000 000 values are refused for a file of 1 << 20 = 1 048 576 bytes. 2147483647
    // * 2147483647 * 2 * 2 exceeds 64 bits. A layer count of 0 and a negative size are refused
    // too.
    const Case cases[] = {
        {{1, 2, 1, 5, 4}, 184, false},
        {{1, 2, 1, 5, 4}, 10, false}, // incomplete, but it opens
        {{1, 2147483647, 2147483647, 2, 2}, 30, true},
        {{1, 1000, 100000, 100000, 1}, 30, true},
        {{1, 1, 1000, 100000, 100000}, 30, true},
        {{1, 16, 1, 8000, 8000}, 1 << 20, true},
        {{1, 0, 1, 2, 3}, 30, true},
        {{1, 1, 1, -2, 3}, 30, true},
    };
    for (const Case& c : cases) {
        const std::string refusal = projectHeaderRefusal(c.header, c.fileBytes);
        // Only emptiness decides the outcome. The message is printed when the outcome is wrong.
        EXPECT_EQ(refusal.empty(), !c.refused) << refusal;
        if (c.refused) {
            EXPECT_NE(refusal.find("the project is not read"), std::string::npos);
        }
    }
}
