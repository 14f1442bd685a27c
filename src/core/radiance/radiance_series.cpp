/*
 * Reads an exposure series with its optional dark frames and flat field, and merges it into one
 * radiance layer with a report of how every level was settled. mergeExposureFiles reads the files
 * and hands them to mergeExposureFrames. That function checks sizes and settings, undoes a 12-bit
 * packing, then settles the times, the black level, the saturation level, the dark signal and the
 * flat in that order, building the report's sensor model step by step. It then aligns the series,
 * fits the exposure ratios, estimates the noise and merges, and last adds the flat and shift
 * noise, flags defects and counts the flags. Every remark goes through say, which logs it with a
 * decimal comma and stores it in the report with a point; factsOf, pixelErrorsOf and
 * appendMergedLayer carry the result into a document.
 */
#include "radiance/radiance_series.h"

#include "base/background.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "document/float_layer.h"
#include "photometry/defect_mask.h"
#include "radiance/dark_frames.h"
#include "radiance/defective_pixels.h"
#include "radiance/flat_field.h"
#include "radiance/series_alignment.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace fringel {

namespace {

// A remark made once and shown twice: in the log with the screen's decimal comma, and in the
// report with a point, as files and other programs expect.
using Remark = std::function<std::string(char separator)>;

// Six significant digits, with the separator the caller chooses for the log or for the report.
std::string number(double value, char separator) {
    return formatGeneral(value, 6, separator);
}

// The remark is called twice, so it must give the same text both times apart from the separator
// and must have no side effects; lambdas that capture locals by reference are safe here because
// both calls happen before say returns.
void say(Host& host, std::vector<std::string>& into, const Remark& remark) {
    host.log(remark(','));
    into.push_back(remark('.'));
}

// Runs a scan over every sample of the series on a thread of its own while the window's events
// run, and returns its result.
template <typename Scan> auto whileEventsRun(Host& host, Scan scan) {
    // The result is value-initialised first and assigned inside the worker, so the scan's type
    // must be default-constructible and assignable; it is read only once runWithEvents has
    // returned.
    decltype(scan()) result{};
    runWithEvents(host, [&] { result = scan(); });
    return result;
}

// An absent setting passes; only a given value that is NaN or infinite is refused.
void checkFinite(const std::optional<double>& value, const char* what) {
    if (value && !std::isfinite(*value))
        throw FringelError(std::string("The ") + what + " must be a finite number");
}

// A level given outside what a sensor can have: "The gain must be a number of electrons per unit
// above 0 up to 1000000, not 0".
void checkRange(const std::optional<double>& value, const NumberRange& range, const char* what,
                const char* kind) {
    // An absent setting passes; the refused value is printed with a point because the text ends up
    // in an exception, not in the log.
    if (value && !range.contains(*value))
        throw FringelError(std::string("The ") + what + " must be " + kind + " " +
                           rangeText(range) + ", not " + number(*value, '.'));
}

// Undoes a 12-bit packing shifted to the top of 16-bit samples (the low four bits always 0).
Packing undoPacking(std::vector<ExposureFrame>& frames, std::vector<ExposureFrame>& darks,
                    std::optional<ExposureFrame>& flat) {
    // eightBit stays true only if every exposure is 8-bit, raw turns true if any exposure carries
    // a black level in its metadata, lowBits ORs every sample and top keeps the largest; only the
    // exposures are scanned, not the darks or the flat.
    bool eightBit = true;
    bool raw = false;
    std::uint16_t lowBits = 0;
    std::uint16_t top = 0;
    for (const ExposureFrame& frame : frames) {
        eightBit = eightBit && frame.eightBit;
        raw = raw || frame.black.has_value();
        const std::uint16_t* v = frame.samples();
        for (std::size_t i = 0, n = frame.sampleCount(); i < n; ++i) {
            lowBits |= v[i];
            top = std::max(top, v[i]);
        }
    }
    if (eightBit) return Packing::EightBit;
    // Samples are taken as stored when the file is raw, when any sample has a low bit set, or when
    // every sample is 0. For example, samples 0x0FF0 and 0x1230 set no low bit and are not all 0,
    // so the series counts as shifted and they become 0x00FF and 0x0123.
    if (raw || (lowBits & 0xF) != 0 || top == 0) return Packing::Lsb;
    // The darks and the flat are shifted along with the exposures, so that every calibration frame
    // stays in the exposures' units.
    std::vector<ExposureFrame*> all;
    for (auto* set : {&frames, &darks})
        for (ExposureFrame& frame : *set)
            all.push_back(&frame);
    if (flat) all.push_back(&*flat);
    for (ExposureFrame* each : all) {
        ExposureFrame& frame = *each;
        // The shift below writes only into values, so borrowed samples are copied into values
        // first and the pointer is cleared.
        if (frame.borrowed) {
            frame.values.assign(frame.borrowed, frame.borrowed + frame.sampleCount());
            frame.borrowed = nullptr;
        }
        for (std::uint16_t& v : frame.values)
            v = static_cast<std::uint16_t>(v >> 4);
        // The frame's largest value is shifted too (65535 becomes 4095), so that largestValue and
        // the level checks work in the unpacked units.
        frame.largest >>= 4;
    }
    return Packing::Msb;
}

// Times come from the first source that has them: the settings, then the files' metadata when
// every frame has it, then the shutter table starting at settings.timeIndex in series order. Each
// path also records its source in report.timesSource.
std::vector<double> settleTimes(Host& host, MergeReport& report,
                                const std::vector<ExposureFrame>& frames,
                                const MergeSettings& settings) {
    const std::size_t n = frames.size();
    if (settings.times) {
        if (settings.times->size() != n)
            throw FringelError("There are " + std::to_string(n) + " exposures but " +
                               std::to_string(settings.times->size()) + " exposure times");
        // Given times must match the number of exposures, and each must lie in kExposureTimeRange;
        // the first one outside it is refused.
        for (const double t : *settings.times)
            if (!kExposureTimeRange.contains(t))
                throw FringelError("Every exposure time must be a number of seconds " +
                                   rangeText(kExposureTimeRange) + ", not " + number(t, '.'));
        say(host, report.assumptions, [](char) { return std::string("Exposure times: as given"); });
        report.timesSource = "as given";
        return *settings.times;
    }
    // A single frame without a time sends the whole series to the shutter table, even when the
    // others name theirs.
    const bool allKnown = std::all_of(frames.begin(), frames.end(),
                                      [](const ExposureFrame& f) { return f.exposureTime; });
    std::vector<double> times(n);
    if (allKnown) {
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = *frames[i].exposureTime;
            // Written as !(t > 0) so that NaN is refused along with zero and negative times.
            if (!(times[i] > 0) || !std::isfinite(times[i]))
                throw FringelError("The exposure time of " + baseName(frames[i].fileName) + " (" +
                                   number(times[i], '.') +
                                   " s, from the file) is not a positive number of seconds; "
                                   "give the times instead");
        }
        say(host, report.assumptions,
            [](char) { return std::string("Exposure times: from the files' metadata"); });
        report.timesSource = "from the files' metadata";
        return times;
    }
    const auto count = static_cast<std::int64_t>(n);
    // An empty refusal means the table can supply the count of times asked for, starting at that
    // index; otherwise its text finishes the message.
    if (const std::string refusal = shutterTableRefusal(count, settings.timeIndex);
        !refusal.empty())
        throw FringelError("The files name no exposure times, and " + refusal);
    const auto& table = ImageDocument::exposureTable();
    for (std::size_t i = 0; i < n; ++i) {
        // The table holds floats: 1/30 comes back as 29.9999984 s, which six digits make 30.
        const double t = 1.0 / table[static_cast<std::size_t>(settings.timeIndex) + i];
        // Rounds to six significant digits. For t = 0.0333333343, log10 t ≈ -1.48 and its floor is
        // -2, so scale is 10^7; t·scale = 333333.343, which rounds to 333333, giving 0.0333333.
        const double scale = std::pow(10.0, 5 - std::floor(std::log10(t)));
        times[i] = std::round(t * scale) / scale;
    }
    // Only the first time is quoted, since the rest follow from the table in order.
    say(host, report.assumptions, [&](char sep) {
        return "Exposure times: from the series order, the shutter table from " +
               number(times.front(), sep) + " s (the files name no times)";
    });
    report.timesSource = "from the shutter table, in the series' order (the files name no times)";
    return times;
}

// A sensor level and where it came from, for the sentence that refuses it.
struct Level {
    double value = 0;
    // Every Level is built with a string literal here, so the pointer stays valid however the
    // Level is copied.
    const char* source = "";
};

// Precedence: a given black, then the mean of the dark frames, then the first exposure's metadata,
// then 0. The dark branch can only be reached when no black is given, because the dark signal is
// computed only then.
Level settleBlack(Host& host, MergeReport& report, const std::vector<ExposureFrame>& frames,
                  const std::vector<ExposureFrame>& darks, const std::optional<DarkSignal>& dark,
                  const MergeSettings& settings) {
    if (settings.black) {
        const double black = *settings.black;
        say(host, report.assumptions,
            [&](char sep) { return "Black level: " + number(black, sep) + " (given)"; });
        return {black, "given"};
    }
    if (dark) {
        const double black = dark->black;
        say(host, report.assumptions, [&](char sep) {
            return "Black level: " + number(black, sep) + " (the mean of " +
                   std::to_string(darks.size()) + " dark frames)";
        });
        return {black, "from the dark frames"};
    }
    if (frames.front().black) {
        const double black = *frames.front().black;
        say(host, report.assumptions,
            [&](char sep) { return "Black level: " + number(black, sep) + " (from the file)"; });
        return {black, "from the file"};
    }
    say(host, report.assumptions,
        [](char) { return std::string("Black level: 0 assumed (no metadata, no dark frame)"); });
    return {0, "assumed"};
}

// Precedence: a given saturation, then the file's white level unless the samples pile up below it,
// then the pile-up level, then the largest value the first frame can hold. saturationFromData
// ignores the file's white level.
Level settleSaturation(Host& host, MergeReport& report, const ExposureStack& stack,
                       const std::vector<ExposureFrame>& frames, double black,
                       const MergeSettings& settings) {
    if (settings.saturation) {
        say(host, report.assumptions, [&](char sep) {
            return "Saturation level: " + number(*settings.saturation, sep) + " (given)";
        });
        return {*settings.saturation, "given"};
    }
    // The pile-up scan runs whenever no saturation is given, even when the file names a white
    // level, because it may override that level. For example, white 4095 with a pile-up at 3900
    // gives 3900 and a warning.
    const std::optional<double> pile =
        whileEventsRun(host, [&] { return saturationFromPileUp(stack, black); });
    const std::optional<double> white =
        settings.saturationFromData ? std::nullopt : frames.front().white;
    if (white) {
        if (pile && *pile < *white) {
            say(host, report.warnings, [&](char sep) {
                return "The samples pile up below the white level the file names (" +
                       number(*white, sep) + "): saturation taken at " + number(*pile, sep);
            });
            return {*pile, "estimated from where the samples pile up"};
        }
        say(host, report.assumptions, [&](char sep) {
            return "Saturation level: " + number(*white, sep) + " (from the file)";
        });
        return {*white, "from the file"};
    }
    if (pile) {
        say(host, report.assumptions, [&](char sep) {
            return "Saturation level: " + number(*pile, sep) +
                   " (where the samples pile up, less a margin)";
        });
        return {*pile, "estimated from where the samples pile up"};
    }
    // This is the first frame's largest value after any packing has been undone.
    const double top = frames.front().largest;
    say(host, report.assumptions, [&](char sep) {
        return "Saturation level: " + number(top, sep) +
               " (the largest value the files can hold; the samples do not pile up)";
    });
    return {top, "the largest value the files can hold"};
}

// The largest value any of the frames can hold, in their units (a packing undone).
double largestValue(const std::vector<ExposureFrame>& frames) {
    // The largest value over all exposures, returned as a double for the checks below.
    std::uint32_t largest = 0;
    for (const ExposureFrame& frame : frames)
        largest = std::max(largest, frame.largest);
    return largest;
}

// Levels that cannot describe the sensor that took these frames are refused before anything
// is merged: a black level outside the samples' range, a saturation level above it, or one
// that does not lie above black (no sample could then count as light).
void checkBlack(const Level& black, double largest) {
    // Black must be finite, at least 0 and strictly below the largest value. With a largest value
    // of 4095, a black of 4095 is refused.
    if (!std::isfinite(black.value) || black.value < 0 || black.value >= largest)
        throw FringelError("The black level " + number(black.value, '.') + " (" + black.source +
                           ") lies outside the samples' range of 0 to " + number(largest, '.') +
                           "; no sample could be light");
}
void checkSaturation(const Level& saturation, const Level& black, double largest) {
    // Saturation may equal the largest value but not exceed it. Above that it must lie strictly
    // above black, and the first test that fails gives the message.
    if (!std::isfinite(saturation.value) || saturation.value > largest)
        throw FringelError("The saturation level " + number(saturation.value, '.') + " (" +
                           saturation.source + ") lies above " + number(largest, '.') +
                           ", the largest value the files can hold");
    if (!(saturation.value > black.value))
        throw FringelError("The saturation level " + number(saturation.value, '.') + " (" +
                           saturation.source + ") does not lie above the black level " +
                           number(black.value, '.') + " (" + black.source +
                           "); no sample could be light");
}

// Each fit compares a shorter exposure with a longer one. A fitted ratio of 0 or less means there
// were too few pixels to fit; otherwise a deviation above 2% is warned. With an assumed ratio of
// 2, a fitted 2.05 (2.5%) is warned, while 2.03 (1.5%) is not.
void checkRatios(Host& host, MergeReport& report, const std::vector<ExposureFrame>& frames) {
    for (const RatioFit& fit : report.ratios) {
        const std::string shorter =
            baseName(frames[static_cast<std::size_t>(fit.shorter)].fileName);
        const std::string longer = baseName(frames[static_cast<std::size_t>(fit.longer)].fileName);
        if (fit.fitted <= 0) {
            say(host, report.warnings, [&](char) {
                return "Exposure " + shorter + ": too few pixels well exposed in it and in " +
                       longer + " to check its time";
            });
        } else if (std::fabs(fit.fitted / fit.assumed - 1) > 0.02) {
            say(host, report.warnings, [&](char sep) {
                return "Exposure " + shorter + ": its ratio to " + longer + " is " +
                       number(fit.fitted, sep) + " by the data but " + number(fit.assumed, sep) +
                       " by the times";
            });
        }
    }
}

// The stack holds pointers into the frames' samples, so it is valid only while frames lives
// unchanged; this is why every stack is built after undoPacking. The calibration is left empty.
ExposureStack stackOf(const std::vector<ExposureFrame>& frames, const std::vector<double>& times) {
    ExposureStack stack;
    stack.width = frames.front().width;
    stack.height = frames.front().height;
    for (const ExposureFrame& frame : frames)
        stack.frames.push_back(frame.samples());
    stack.times = times;
    return stack;
}

// Every frame is compared with the first, and the first mismatch is refused with both sizes named.
void checkSizes(const std::vector<ExposureFrame>& frames) {
    const ExposureFrame& first = frames.front();
    for (const ExposureFrame& frame : frames)
        if (frame.width != first.width || frame.height != first.height)
            throw FringelError(frame.fileName + " is " + std::to_string(frame.width) + " x " +
                               std::to_string(frame.height) + " pixels, but " + first.fileName +
                               " is " + std::to_string(first.width) + " x " +
                               std::to_string(first.height));
}

// Every exposure's shift, and a warning for each that moved more than half a pixel or could
// not be measured.
void sayShifts(Host& host, MergeReport& report, const SeriesAlignment& alignment,
               const std::vector<ExposureFrame>& frames) {
    // Shifts are stored as dx, dy pairs one after another, with 0, 0 for an exposure whose shift
    // could not be measured; moved counts the exposures that alignment resampled.
    report.reference = alignment.reference;
    const std::string reference =
        baseName(frames[static_cast<std::size_t>(alignment.reference)].fileName);
    int moved = 0;
    std::vector<std::size_t> unmeasured;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const MeasuredShift& s = alignment.shifts[i];
        report.shifts.push_back(s.measured ? s.dx : 0.0);
        report.shifts.push_back(s.measured ? s.dy : 0.0);
        report.shiftMeasured.push_back(s.measured);
        if (!s.measured) unmeasured.push_back(i);
        // The threshold applies to the length of the shift: dx = dy = 0.4 gives 0.57 px and is
        // warned.
        if (s.measured && std::hypot(s.dx, s.dy) > 0.5) {
            const std::string name = baseName(frames[i].fileName);
            say(host, report.warnings, [&](char sep) {
                return "Exposure " + name + " moved by " + number(s.dx, sep) + ", " +
                       number(s.dy, sep) + " px against " + reference +
                       " (camera shake?); resampled onto its grid";
            });
        }
        moved += alignment.resampled[i];
    }
    // The exposures whose shift could not be measured, each with its reason, in one warning.
    if (!unmeasured.empty()) {
        say(host, report.warnings, [&](char) {
            std::string text =
                unmeasured.size() == 1 ? "The shift of exposure " : "The shifts of exposures ";
            for (std::size_t k = 0; k < unmeasured.size(); ++k) {
                const std::size_t i = unmeasured[k];
                // Joins the names as a list: nothing before the first, " and " before the last, ",
                // " between the others, so three give "a (why), b (why) and c (why)".
                text += (k == 0                       ? ""
                         : k + 1 == unmeasured.size() ? " and "
                                                      : ", ") +
                        baseName(frames[i].fileName) + " (" + alignment.shifts[i].failure + ")";
            }
            return text + " against " + reference + " could not be measured; " +
                   (unmeasured.size() == 1 ? "it is" : "they are") + " merged as " +
                   (unmeasured.size() == 1 ? "it lies" : "they lie");
        });
    }
    say(host, report.assumptions, [&](char sep) {
        return "Aligned on " + reference + ": " + std::to_string(moved) +
               " exposures resampled onto its grid (shift sigma " +
               number(alignment.shiftSigma, sep) + " px)";
    });
}

// What the dark frames gave, in one sentence.
void sayDarkSignal(Host& host, MergeReport& report, const DarkSignal& dark, std::size_t count) {
    // fitted tells apart a bias + rate fit over darks of several lengths from a plain mean over
    // darks of one length.
    say(host, report.assumptions, [&](char) {
        return std::string("Dark signal: each pixel's own, ") +
               (dark.fitted ? "fitted as bias + rate x time to " + std::to_string(count) +
                                  " dark frames of different lengths"
                            : "the mean of its " + std::to_string(count) +
                                  " dark frames (one length: the same in every exposure)") +
               ", subtracted from every sample; " + std::to_string(dark.hot.size()) +
               " pixels hot in the darks flagged";
    });
}

// The flat's noise is the same relative error in every sample of a pixel: it adds to the
// merged value's variance as value^2 times the flat's relative variance.
void addFlatNoise(RadianceLayer& layer, const Plane& relativeVariance) {
    // Rows are independent, so they run in parallel. For example, sigma 3, value 400 and relative
    // variance 0.0001 add 16 to 9, giving sigma 5.
    parallelRows(0, layer.value.height(), 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t yy = begin; yy < end; ++yy) {
            const auto y = static_cast<std::int32_t>(yy);
            const float* value = layer.value.row(y);
            const float* relative = relativeVariance.row(y);
            float* sigma = layer.sigma.row(y);
            for (std::int32_t x = 0; x < layer.value.width(); ++x)
                sigma[x] = std::sqrt(sigma[x] * sigma[x] + value[x] * value[x] * relative[x]);
        }
    });
}

// Flags the pixels whose value is no light: lone hot and stuck pixels, pixels hot in the dark
// frames and pixels the flat field shows dead; then clears the flags near the lattice's points,
// found on the layer with the flagged pixels masked.
void flagDefects(Host& host, RadianceLayer& layer, const std::vector<std::int64_t>* hot,
                 const std::vector<std::int64_t>* dead) {
    // Lone pixels are flagged first. hot and dead hold pixel indices counted row after row over
    // the whole plane, addressed from the start of the first row.
    runWithEvents(host, [&] { flagLonePixels(layer); });
    float* flags = layer.flags.row(0);
    for (const auto* list : {hot, dead})
        if (list)
            for (const std::int64_t i : *list)
                flags[i] = static_cast<float>(pixelFlags(flags[i]) | kDefective);
    // With no defect flagged there is nothing to clear, so the lattice search is skipped.
    if (countDefective(layer.flags) == 0) return;
    PixelErrors errors{layer.sigma.share(), layer.count.share(), layer.flags.share(), {}};
    // When maskDefects gives nothing, the lattice is looked for on the unmasked values.
    const std::optional<Plane> masked = maskDefects(layer.value, &errors);
    const std::optional<Lattice> lattice = whileEventsRun(host, [&]() -> std::optional<Lattice> {
        const Refusable<Lattice> found = latticeOfLayer(masked ? *masked : layer.value, {});
        return found ? std::optional(*found) : std::nullopt;
    });
    // When no lattice is found, every defect flag stays.
    if (lattice) clearLatticePoints(layer.flags, *lattice);
}

// Each pixel adds 1 to each count whose bit it carries, so rejectedSamples counts pixels with a
// left-out sample; the counts are added to the report's fields.
void countFlags(Host& host, MergeReport& report, const Plane& flags) {
    for (std::int32_t y = 0; y < flags.height(); ++y) {
        const float* row = flags.row(y);
        for (std::int32_t x = 0; x < flags.width(); ++x) {
            const unsigned bits = pixelFlags(row[x]);
            report.saturatedPixels += (bits & kSaturatedEverywhere) != 0;
            report.noSignalPixels += (bits & kNoSignal) != 0;
            report.defectivePixels += (bits & kDefective) != 0;
            report.rejectedSamples += (bits & kSampleRejected) != 0;
        }
    }
    say(host, report.assumptions, [&](char) {
        return "Saturated in every exposure: " + std::to_string(report.saturatedPixels) +
               " pixels; below the noise floor in every exposure: " +
               std::to_string(report.noSignalPixels) + " pixels";
    });
    say(host, report.assumptions, [&](char) {
        return "Defective (lone hot or stuck, hot in the darks, dead in the flat): " +
               std::to_string(report.defectivePixels) + " pixels, left out of every sum; " +
               "outlying samples left out: " + std::to_string(report.rejectedSamples) +
               " (more than 5 sigma from the pixel's others)";
    });
}

} // namespace

// Any packing other than EightBit and Msb is named "lsb".
const char* packingName(Packing packing) {
    switch (packing) {
    case Packing::EightBit:
        return "8bit";
    case Packing::Msb:
        return "msb";
    default:
        return "lsb";
    }
}

// The frames are taken by value because undoPacking may rewrite their samples. Every check that
// can refuse the input runs before any scan of the samples.
RadianceMerge mergeExposureFrames(Host& host, std::vector<ExposureFrame> frames,
                                  std::vector<ExposureFrame> darks, const MergeSettings& settings,
                                  std::optional<ExposureFrame> flat) {
    if (frames.empty()) throw FringelError("There are no exposures to merge");
    checkSizes(frames);
    for (const ExposureFrame& dark : darks)
        checkCalibrationFrame(dark, frames.front(), "dark frame");
    if (flat) checkCalibrationFrame(*flat, frames.front(), "flat field");
    checkFinite(settings.black, "black level");
    checkFinite(settings.saturation, "saturation level");
    checkRange(settings.gain, kGainRange, "gain", "a number of electrons per unit");
    checkRange(settings.readNoise, kReadNoiseRange, "read noise", "a number of units");

    RadianceMerge result;
    MergeReport& report = result.report;
    // How the channel was chosen, said once for the series (the files are alike).
    const auto noted = std::find_if(frames.begin(), frames.end(),
                                    [](const ExposureFrame& f) { return !f.note.empty(); });
    if (noted != frames.end()) {
        const auto others = std::count_if(noted + 1, frames.end(),
                                          [](const ExposureFrame& f) { return !f.note.empty(); });
        say(host, report.assumptions, [&](char) {
            return noted->note + (others > 0
                                      ? " (and alike for " + std::to_string(others) + " more files)"
                                      : std::string());
        });
    }
    // Packing must be undone before anything reads sample values or the largest value, and before
    // any stack takes pointers to the samples.
    report.packing = undoPacking(frames, darks, flat);
    if (report.packing == Packing::Msb)
        say(host, report.assumptions, [](char) {
            return std::string("Packing: 12-bit samples shifted to the top of 16 bits (the low "
                               "four bits are always 0); divided by 16");
        });
    else if (report.packing == Packing::Lsb)
        say(host, report.assumptions, [](char) {
            return std::string("Packing: samples as stored (aligned to the lowest bit)");
        });

    report.times = settleTimes(host, report, frames, settings);
    SensorModel& model = report.model;
    const double largest = largestValue(frames);
    std::optional<DarkSignal> dark;
    // The dark signal is computed only when no black is given, and it is passed the longest
    // exposure time.
    if (!darks.empty() && !settings.black) {
        const double longest = *std::max_element(report.times.begin(), report.times.end());
        dark = whileEventsRun(host, [&] { return darkSignalOf(darks, frames.front(), longest); });
    }
    const Level black = settleBlack(host, report, frames, darks, dark, settings);
    // Black is checked before the saturation search uses it as its floor.
    checkBlack(black, largest);
    model.black = black.value;
    // The saturation search sees the frames as they lie, with the times as settled and no
    // calibration.
    const ExposureStack asTaken = stackOf(frames, report.times);
    const Level saturation = settleSaturation(host, report, asTaken, frames, model.black, settings);
    checkSaturation(saturation, black, largest);
    model.saturation = saturation.value;
    // Gain and read noise are 1 until estimated. This provisional model serves the flat, the
    // alignment and the ratio fit.
    model.gain = settings.gain.value_or(1);
    model.readNoise = settings.readNoise.value_or(1);
    if (dark) sayDarkSignal(host, report, *dark, darks.size());
    std::optional<FlatField> flatField;
    if (flat) {
        // The flat is reduced with the model's black and saturation, and with the dark bias when
        // there is one.
        flatField = flatFieldOf(*flat, frames.front(), model, dark ? &dark->bias : nullptr);
        say(host, report.assumptions, [&](char sep) {
            return "Flat field: " + baseName(flat->fileName) + ", its centre " +
                   number(flatField->centreMean, sep) +
                   " units above black; every exposure divided by it";
        });
    }

    // The times are checked with a provisional noise model; the noise is then estimated with
    // the times the data gives, so a wrong time does not pass for noise.
    std::optional<SeriesAlignment> alignment;
    // A single exposure is neither aligned nor remarked on.
    if (settings.align && frames.size() > 1) {
        alignment = alignSeries(host, frames, report.times, model, dark ? &*dark : nullptr);
        sayShifts(host, report, *alignment, frames);
    } else if (frames.size() > 1) {
        say(host, report.assumptions,
            [](char) { return std::string("Exposures merged as they lie (not aligned)"); });
    }
    // assumed and fitted point at the same samples and differ only in their times; each gets the
    // alignment of its own.
    ExposureStack assumed = stackOf(frames, report.times);
    if (alignment) useAlignment(*alignment, assumed);
    report.ratios = whileEventsRun(host, [&] { return fitExposureRatios(assumed, model); });
    report.fittedTimes = timesFromRatios(report.times, report.ratios);
    checkRatios(host, report, frames);
    ExposureStack fitted = stackOf(frames, report.fittedTimes);
    if (alignment) useAlignment(*alignment, fitted);

    // Only a missing gain or read noise is replaced by the estimate; a given one is kept in either
    // case.
    if (!settings.gain || !settings.readNoise) {
        if (const std::optional<NoiseEstimate> noise =
                whileEventsRun(host, [&] { return estimateNoise(fitted, model); })) {
            if (!settings.gain) model.gain = noise->gain;
            if (!settings.readNoise) model.readNoise = noise->readNoise;
            say(host, report.assumptions, [&](char sep) {
                return "Gain " + number(model.gain, sep) + " electrons per unit, read noise " +
                       number(model.readNoise, sep) + " units (" +
                       (settings.gain || settings.readNoise ? "partly given, partly " : "") +
                       "estimated from the spread of pixels seen in two exposures, " +
                       std::to_string(noise->levels) + " levels)";
            });
        } else {
            say(host, report.warnings, [&](char sep) {
                return "Gain and read noise could not be estimated from the series (too few "
                       "pixels seen in two exposures, or a spread that does not grow with the "
                       "level as shot noise does): " +
                       number(model.gain, sep) + " electrons per unit and " +
                       number(model.readNoise, sep) + " units assumed";
            });
        }
    } else {
        say(host, report.assumptions, [&](char sep) {
            return "Gain " + number(model.gain, sep) + " electrons per unit, read noise " +
                   number(model.readNoise, sep) + " units (given)";
        });
    }

    if (settings.fitTimes)
        say(host, report.assumptions,
            [](char) { return std::string("Merged with the times the data gives"); });
    // A copy of the chosen stack, so the calibration set below touches only the stack that is
    // merged.
    ExposureStack merged = settings.fitTimes ? fitted : assumed;
    // Declared outside the branch so that its plane outlives the merge, which reads its rows
    // through the calibration pointer.
    Plane darkVariance;
    if (dark) {
        darkVariance = darkVarianceOf(*dark, darks.size(), model, merged.times);
        merged.calibration.bias = dark->bias.row(0);
        merged.calibration.darkRate = dark->rate.row(0);
        merged.calibration.darkVariance = darkVariance.row(0);
    }
    if (flatField) merged.calibration.response = flatField->response.row(0);
    // Order matters: the flat and shift noise are added to the merged sigma, defects are flagged
    // on the finished layer, and the flags are counted only after that.
    result.layer = mergeRadiance(host, merged, model);
    if (flatField) addFlatNoise(result.layer, flatRelativeVariance(*flatField, model));
    if (alignment) addShiftNoise(result.layer, alignment->shiftSigma);
    flagDefects(host, result.layer, dark ? &dark->hot : nullptr,
                flatField ? &flatField->dead : nullptr);
    countFlags(host, report, result.layer.flags);
    return result;
}

// Copies the report's numbers, with the packing given by its name.
MergeFacts factsOf(const MergeReport& report) {
    MergeFacts facts;
    facts.times = report.times;
    facts.fittedTimes = report.fittedTimes;
    facts.black = report.model.black;
    facts.saturation = report.model.saturation;
    facts.gain = report.model.gain;
    facts.readNoise = report.model.readNoise;
    facts.packing = packingName(report.packing);
    facts.saturatedPixels = report.saturatedPixels;
    facts.noSignalPixels = report.noSignalPixels;
    facts.defectivePixels = report.defectivePixels;
    facts.rejectedSamples = report.rejectedSamples;
    facts.shifts = report.shifts;
    return facts;
}

// The errors take the layer's sigma, count and flags through share(), along with the report's
// facts.
PixelErrors pixelErrorsOf(const RadianceMerge& merge) {
    return {merge.layer.sigma.share(), merge.layer.count.share(), merge.layer.flags.share(),
            factsOf(merge.report)};
}

// The value plane becomes a new float layer, and the errors are attached to that layer's index
// before the document is marked unsaved.
std::int32_t appendMergedLayer(ImageDocument& document, const RadianceMerge& merge) {
    const std::int32_t layer = appendFloatLayer(document, merge.layer.value.share());
    document.setPixelErrors(layer, std::make_shared<const PixelErrors>(pixelErrorsOf(merge)));
    document.markUnsaved();
    return layer;
}

RadianceMerge mergeExposureFiles(Host& host, const std::vector<std::string>& files,
                                 const MergeSettings& settings) {
    std::vector<ExposureFrame> frames;
    // Events are processed after each exposure is read; the darks and the flat are read without
    // that, all with the same channel.
    for (const std::string& file : files) {
        frames.push_back(readExposureFrame(file, settings.channel));
        host.processEvents();
    }
    std::vector<ExposureFrame> darks;
    for (const std::string& file : settings.darkFiles)
        darks.push_back(readExposureFrame(file, settings.channel));
    std::optional<ExposureFrame> flat;
    // A flat is read only when a file name is given.
    if (!settings.flatFile.empty()) flat = readExposureFrame(settings.flatFile, settings.channel);
    return mergeExposureFrames(host, std::move(frames), std::move(darks), settings,
                               std::move(flat));
}

} // namespace fringel
