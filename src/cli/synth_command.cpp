// fringel-cli synth: a synthetic exposure series of a fabric's diffraction pattern with its
// true radiance, for checking connecting and measuring against a known answer.
#include "base/errors.h"
#include "base/number_text.h"
#include "base/replacing_file.h"
#include "commands.h"
#include "image/bmp_codec.h"
#include "io/float_tiff.h"
#include "option_table.h"
#include "trapez/synthetic_series.h"

#include <cstdio>
#include <filesystem>

namespace fringel::cli {

namespace {

// The help above "Options:"; it gives the exposure rule v = min(255, round(L / F(i) + noise)) and
// the files written into DIR.
constexpr const char* kAbout =
    "Usage: fringel-cli synth -o DIR [options]\n"
    "\n"
    "Writes a synthetic exposure series of the diffraction pattern of a woven mesh: one\n"
    "smooth spot per order of the trapezium model on a dim background, taken at N shutter\n"
    "times one stop apart (the longest first) from the table entry --time-index, as\n"
    "DIR/exp_00.bmp, exp_01.bmp, ... and the true radiance as the 32-bit float TIFF\n"
    "DIR/truth.tif, with DIR/orders.txt listing every whole order's place and peak height.\n"
    "Connecting the series with the same time index gives back the truth.\n"
    "Exposure i holds v = min(255, round(L / F(i) + noise)), F(i) the table entry.\n"
    "\n";

// The whole orders inside the picture: "i j x y peak" per line, i down and j right, peak the
// spot's height in the radiance (background excluded), for checking measured energy ratios.
void writeOrderList(const SyntheticSeries& series, const std::string& path) {
    // A tab-separated header followed by one line per whole order inside the picture.
    std::string text = "i\tj\tx\ty\tpeak\n";
    const IntensityGrid& grid = series.model.intensities;
    const double origin = series.model.originIntensity;
    const double peak = series.zeroOrderPeak;
    // Only even grid indices are visited, and each is halved to give the order: grid cell (4, 6)
    // is order i = 2, j = 3.
    for (std::int64_t p = 0; p < grid.length(); p += 2)
        for (std::int64_t q = 0; q < grid[p].length(); q += 2) {
            const int i = static_cast<int>(p / 2);
            const int j = static_cast<int>(q / 2);
            const PixelPoint at = synthOrderCentre(series, i, j);
            // Orders whose centre lies at or beyond the picture's width or height are left out of
            // the list.
            if (at.x >= series.radiance.width() || at.y >= series.radiance.height()) continue;
            // The peak scales the zero order's peak by the order's intensity relative to the
            // origin; a cell holding half the origin intensity gets half the zero order's peak.
            text += std::to_string(i) + "\t" + std::to_string(j) + "\t" + std::to_string(at.x) +
                    "\t" + std::to_string(at.y) + "\t" + formatC6(peak * grid[p][q] / origin) +
                    "\n";
        }
    // The whole text is built first, then written and committed in one go.
    ReplacingFile file(path);
    file.write(text);
    file.commit();
}

} // namespace

// Reads the options, checks that the exposures fit the shutter table, synthesizes the series, then
// writes the exposures, truth.tif and orders.txt into the folder. "--help" returns 0 before
// anything is written.
int synthCommand(Arguments& args) {
    SynthSettings s;
    std::string folder;
    std::string format = "bmp";
    std::int32_t seed = static_cast<std::int32_t>(s.seed);
    const CommandOptions table{
        "synth",
        kAbout,
        {
            textOption("-o", "DIR", "the folder to write (created if needed; required)", folder),
            intOptionOf("--exposures", "N", "number of exposures, 1..19 (default 5)", 1, 19,
                        s.exposures),
            {"--size", "WxH", "picture size (default 320x240)",
             [&](const std::string& v) {
                 // The value splits at the first 'x' or 'X': "640x480" gives width 640 and height
                 // 480, each within 16..kMaxBitmapSide. "640" alone is refused.
                 const std::size_t x = v.find_first_of("xX");
                 if (x == std::string::npos)
                     throw UsageError("option '--size': '" + v + "' is not WIDTHxHEIGHT");
                 s.width = intOption("--size", v.substr(0, x), 16, kMaxBitmapSide);
                 s.height = intOption("--size", v.substr(x + 1), 16, kMaxBitmapSide);
             }},
            numberOptionOf("--period", "B0", "mesh period (default 169)", s.period),
            numberOptionOf("--diameter", "D", "wire diameter 2r (default 51)", s.diameter),
            intOptionOf("--angle", "DEG", "inclination angle in whole degrees, 0..90 (default 20)",
                        0, 90, s.angleDegrees),
            intOptionOf("--time-index", "N", "table entry of the first exposure (default 0)", 0, 18,
                        s.timeIndex),
            {"--noise", "SIGMA", "read noise in grey levels (default 0)",
             [&](const std::string& v) {
                 // Zero noise is allowed; only a negative value is refused.
                 s.noise = numberOption("--noise", v);
                 if (s.noise < 0)
                     throw UsageError("option '--noise': the noise cannot be negative");
             }},
            intOptionOf("--seed", "S", "seed of the noise (default 1)", 0, INT32_MAX, seed),
            {"--format", "bmp|bmp8|tiff",
             "24-bit BMP, 8-bit BMP or 8-bit TIFF exposures (default bmp)",
             [&](const std::string& v) {
                 // The value is stored before it is checked; an unknown format still ends the
                 // command by throwing.
                 format = v;
                 if (format != "bmp" && format != "bmp8" && format != "tiff")
                     throw UsageError("option '--format': unknown format '" + format + "'");
             }},
        },
        25,
        "",
        {}};
    if (!readOptions(args, table)) return 0;
    s.seed = static_cast<std::uint32_t>(seed);
    if (folder.empty()) throw UsageError("synth: no output folder given (-o DIR)");
    // The exposures use table entries timeIndex through timeIndex + exposures - 1, which must stay
    // below 19: index 14 with 5 exposures uses 14..18, while index 15 with 5 is refused.
    if (s.timeIndex + s.exposures > 19)
        throw UsageError("synth: " + std::to_string(s.exposures) + " exposures from time index " +
                         std::to_string(s.timeIndex) + " run past the shutter table");

    // The series is synthesized before the folder is created.
    const SyntheticSeries series = synthesizeSeries(s);
    std::error_code ec;
    // The error_code form lets an existing folder pass and turns any real failure into a FileError
    // naming the folder.
    std::filesystem::create_directories(folder, ec);
    if (ec) throw FileError(folder, "cannot create the folder: " + ec.message());
    for (std::size_t i = 0; i < series.exposures.size(); ++i) {
        char name[32];
        // Two-digit indices are enough because at most 19 exposures are allowed, e.g. "exp_03.tif"
        // for the fourth TIFF.
        std::snprintf(name, sizeof name, "exp_%02zu.%s", i, format == "tiff" ? "tif" : "bmp");
        const std::string path = (std::filesystem::path(folder) / name).string();
        // "bmp8" writes the exposure as it is, while the default "bmp" converts it to 24-bit BGR
        // first.
        if (format == "tiff")
            writePictureTiff(series.exposures[i], path);
        else if (format == "bmp8")
            writeBmp(series.exposures[i], path);
        else
            writeBmp(toBgr24(series.exposures[i]), path);
    }
    // The radiance is written as a single-plane float TIFF.
    writeFloatTiff((std::filesystem::path(folder) / "truth.tif").string(), {&series.radiance});
    writeOrderList(series, (std::filesystem::path(folder) / "orders.txt").string());
    return 0;
}

} // namespace fringel::cli
