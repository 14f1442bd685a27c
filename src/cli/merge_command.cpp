// fringel-cli merge: the measurement-grade merge of an exposure series into radiance, its
// standard deviation, the samples used and flags, as a four-page float TIFF (and FITS).
#include "base/errors.h"
#include "base/number_text.h"
#include "base/replacing_file.h"
#include "commands.h"
#include "io/fits_export.h"
#include "io/float_tiff.h"
#include "option_table.h"
#include "radiance/merge_report_json.h"
#include "radiance/radiance_series.h"

#include <charconv>
#include <cstdio>

namespace fringel::cli {

namespace {

// Printed by `--help` above the option list.
constexpr const char* kAbout =
    "Usage: fringel-cli merge [options] -o OUT.tif FILE...\n"
    "\n"
    "Merges the exposures FILE... (in the order given) at their own depth into the radiance\n"
    "in sensor units per second of exposure above black, weighing every unsaturated sample\n"
    "by the inverse of its variance under the sensor's noise model. OUT.tif holds four pages\n"
    "of 32-bit floats: 0 the radiance, 1 its standard deviation, 2 the number of samples\n"
    "used, 3 the flags, the sum of 1: saturated in every exposure, the value is a lower\n"
    "bound; 2: below the noise floor in every exposure: not detected, value + 3 sigma is an\n"
    "upper bound; 4: hot (a lone hot or stuck pixel, hot in the dark frames or dead in the\n"
    "flat field: no light, left out of every measurement); 8: one sample lay more than 5\n"
    "sigma from the pixel's others (a cosmic ray) and was left out.\n"
    "\n"
    "Exposures moved against each other (camera shake) are measured against the exposure\n"
    "with the most well-exposed pixels and resampled onto its grid, keeping their energy.\n"
    "\n"
    "The exposures may be 8 or 16-bit TIFF, PNG or PGM/PPM, camera raw (CR2, NEF, ARW, DNG,\n"
    "... read as the raw sensor values) or any picture 'connect' reads. 12-bit samples\n"
    "shifted to the top of 16 bits are found and divided by 16. Every level not given is\n"
    "taken from the files' metadata or estimated from the series, and said with --verbose.\n"
    "\n";

// Splits the text at commas and checks every field against kExposureTimeRange. "0.5,2" gives the
// fields "0.5" and "2". Because the loop runs while start <= size, a trailing comma, or an empty
// text, still hands an empty field to numberOption.
std::vector<double> timesOption(const std::string& text) {
    std::vector<double> times;
    std::size_t start = 0;
    while (start <= text.size()) {
        // `find` returns npos when no comma is left; taking the minimum turns that into the text's
        // end, so the last field runs to the end.
        const std::size_t end = std::min(text.find(',', start), text.size());
        times.push_back(
            numberOption("--times", text.substr(start, end - start), kExposureTimeRange));
        // Steps past the comma; after the last field `start` exceeds the size and the loop ends.
        start = end + 1;
    }
    return times;
}

} // namespace

int mergeCommand(Arguments& args) {
    CliHost host;
    MergeSettings settings;
    std::string output;
    std::string fits;
    // Exposures are kept in the order given on the command line, which is the order the merge
    // uses.
    std::vector<std::string> files;
    bool json = false;
    // The flags here can only set a bool to true, so "no align" is read into its own variable and
    // inverted into `settings.align` once all options are read.
    bool unaligned = false;
    const CommandOptions table{
        "merge",
        kAbout,
        {
            textOption("-o", "OUT.tif", "the four-page float TIFF to write", output),
            {"--times", "T,T,...",
             "exposure times in seconds (above 0 up to 86400), one\nper file, with a point "
             "(default: the files'\nmetadata, else the shutter table as for connect)",
             [&](const std::string& v) { settings.times = timesOption(v); }},
            intOptionOf("--time-index", "N",
                        "shutter-table index of the first exposure when the\ntimes come from the "
                        "table, 0..18 (default 0; " +
                            shutterTableExample() + ")",
                        0, ImageDocument::kExposureTimeCount - 1, settings.timeIndex),
            numberOptionOf("--black", "B", "black level in sensor units, 0 to 65535",
                           kBlackLevelRange, settings.black),
            {"--dark", "FILE",
             "a dark frame: each pixel's own dark signal (bias +\nrate x time with darks of "
             "several lengths) is\nsubtracted and pixels hot in it flagged; repeat for\n"
             "several (not with --black)",
             [&](const std::string& v) { settings.darkFiles.push_back(v); }},
            textOption("--flat", "FILE",
                       "a flat field (evenly lit white, same lens) every\nexposure is divided "
                       "by, normalised to its centre",
                       settings.flatFile),
            flag("--no-align",
                 "merge the exposures as they lie, without measuring\nand undoing their shifts",
                 unaligned),
            numberOptionOf("--saturation", "S",
                           "the first saturated level, up to 65535 (default:\nmetadata, else "
                           "where the samples pile up, less\na margin)",
                           kSaturationLevelRange, settings.saturation),
            numberOptionOf("--gain", "G",
                           "electrons per sensor unit, above 0 (default:\nestimated)", kGainRange,
                           settings.gain),
            numberOptionOf("--read-noise", "R",
                           "read noise in sensor units, above 0 (default:\nestimated)",
                           kReadNoiseRange, settings.readNoise),
            flag("--fit-times", "merge with the exposure ratios the data gives", settings.fitTimes),
            {"--channel", "C",
             "the channel measured: gray, red, green, blue or\ncfa-sum (default gray: the green "
             "of colour pictures,\nthe 2 x 2 sums of raw files)",
             [&](const std::string& v) {
                 // An unknown channel name yields an empty result and becomes a usage error naming
                 // the word.
                 const auto channel = sampleChannelNamed(v);
                 if (!channel) throw UsageError("option '--channel': unknown channel '" + v + "'");
                 settings.channel = *channel;
             }},
            textOption("--fits", "OUT.fits", "also write the four planes as FITS image extensions",
                       fits),
            flag("--json",
                 "print one JSON object: times, fittedTimes, black,\nsaturation, gain, readNoise, "
                 "packing,\nsaturatedPixels, noSignalPixels, defectivePixels,\nrejectedSamples, "
                 "shifts ([dx, dy] px per file),\nwarnings and assumptions (where each level "
                 "came\nfrom)",
                 json),
            verboseOption(host.verbose),
        },
        26,
        "",
        [&](const std::string& word) { files.push_back(word); }};
    if (!readOptions(args, table)) return 0;
    settings.align = !unaligned;
    if (output.empty()) throw UsageError("merge: no output file given (-o OUT.tif)");
    if (files.empty()) throw UsageError("merge: no exposure files given");
    // `settings.black` is filled only when `--black` is given, even as `--black 0`, so this
    // catches the combination with dark frames however the level is written.
    if (settings.black && !settings.darkFiles.empty())
        throw UsageError("merge: give either --black or --dark, not both");

    // All inputs and both outputs are checked before mergeExposureFiles runs, so a wrong path is
    // reported before the merge is done.
    requireFiles(files);
    requireFiles(settings.darkFiles);
    if (!settings.flatFile.empty()) requireFiles({settings.flatFile});
    requireWritable(output);
    if (!fits.empty()) requireWritable(fits);
    const RadianceMerge merge = mergeExposureFiles(host, files, settings);
    // Warnings go to stderr so that stdout holds nothing but the JSON when `--json` is given.
    for (const std::string& warning : merge.report.warnings)
        std::fprintf(stderr, "fringel-cli: warning: %s\n", warning.c_str());
    const RadianceLayer& l = merge.layer;
    // The plane order matches the pages the help promises: 0 value, 1 sigma, 2 count, 3 flags. The
    // page names are built from the report's facts.
    writeFloatTiffPages(output, {&l.value, &l.sigma, &l.count, &l.flags},
                        radiancePageNames(factsOf(merge.report)));
    // The FITS file gets the value plane together with the per-pixel errors derived from the
    // merge.
    if (!fits.empty()) writeRadianceFits(fits, l.value, pixelErrorsOf(merge));
    // The JSON is printed only after the files are written, so a failed write leaves stdout empty.
    if (json) std::fputs(mergeReportJson(merge.report).c_str(), stdout);
    return 0;
}

} // namespace fringel::cli
