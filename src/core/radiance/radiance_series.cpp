#include "radiance/radiance_series.h"

#include "base/background.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/number_text.h"
#include "document/float_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace fringel {

namespace {

// A remark made once and shown twice: in the log with the screen's decimal comma, and in the
// report with a point, as files and other programs expect.
using Remark = std::function<std::string(char separator)>;

std::string number(double value, char separator) {
    return formatGeneral(value, 6, separator);
}

void say(Host& host, std::vector<std::string>& into, const Remark& remark) {
    host.log(remark(','));
    into.push_back(remark('.'));
}

// Runs a scan over every sample of the series on a thread of its own while the window's events
// run, and returns its result.
template <typename Scan> auto whileEventsRun(Host& host, Scan scan) {
    decltype(scan()) result{};
    runWithEvents(host, [&] { result = scan(); });
    return result;
}

void checkFinite(const std::optional<double>& value, const char* what) {
    if (value && !std::isfinite(*value))
        throw FringelError(std::string("The ") + what + " must be a finite number");
}

// A level given outside what a sensor can have: "The gain must be a number of electrons per unit
// above 0 up to 1000000, not 0".
void checkRange(const std::optional<double>& value, const NumberRange& range, const char* what,
                const char* kind) {
    if (value && !range.contains(*value))
        throw FringelError(std::string("The ") + what + " must be " + kind + " " +
                           rangeText(range) + ", not " + number(*value, '.'));
}

// Undoes a 12-bit packing shifted to the top of 16-bit samples (the low four bits always 0).
Packing undoPacking(std::vector<ExposureFrame>& frames, std::vector<ExposureFrame>& darks) {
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
    if (raw || (lowBits & 0xF) != 0 || top == 0) return Packing::Lsb;
    for (auto* set : {&frames, &darks})
        for (ExposureFrame& frame : *set) {
            if (frame.borrowed) {
                frame.values.assign(frame.borrowed, frame.borrowed + frame.sampleCount());
                frame.borrowed = nullptr;
            }
            for (std::uint16_t& v : frame.values)
                v = static_cast<std::uint16_t>(v >> 4);
            frame.largest >>= 4;
        }
    return Packing::Msb;
}

std::vector<double> settleTimes(Host& host, MergeReport& report,
                                const std::vector<ExposureFrame>& frames,
                                const MergeSettings& settings) {
    const std::size_t n = frames.size();
    if (settings.times) {
        if (settings.times->size() != n)
            throw FringelError("There are " + std::to_string(n) + " exposures but " +
                               std::to_string(settings.times->size()) + " exposure times");
        for (const double t : *settings.times)
            if (!kExposureTimeRange.contains(t))
                throw FringelError("Every exposure time must be a number of seconds " +
                                   rangeText(kExposureTimeRange) + ", not " + number(t, '.'));
        say(host, report.assumptions, [](char) { return std::string("Exposure times: as given"); });
        report.timesSource = "as given";
        return *settings.times;
    }
    const bool allKnown = std::all_of(frames.begin(), frames.end(),
                                      [](const ExposureFrame& f) { return f.exposureTime; });
    std::vector<double> times(n);
    if (allKnown) {
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = *frames[i].exposureTime;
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
    if (const std::string refusal = shutterTableRefusal(count, settings.timeIndex);
        !refusal.empty())
        throw FringelError("The files name no exposure times, and " + refusal);
    const auto& table = ImageDocument::exposureTable();
    for (std::size_t i = 0; i < n; ++i) {
        // The table holds floats: 1/30 comes back as 29.9999984 s, which six digits make 30.
        const double t = 1.0 / table[static_cast<std::size_t>(settings.timeIndex) + i];
        const double scale = std::pow(10.0, 5 - std::floor(std::log10(t)));
        times[i] = std::round(t * scale) / scale;
    }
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
    const char* source = "";
};

Level settleBlack(Host& host, MergeReport& report, const std::vector<ExposureFrame>& frames,
                  const std::vector<ExposureFrame>& darks, const MergeSettings& settings) {
    if (settings.black) {
        const double black = *settings.black;
        say(host, report.assumptions,
            [&](char sep) { return "Black level: " + number(black, sep) + " (given)"; });
        return {black, "given"};
    }
    if (!darks.empty()) {
        std::vector<const std::uint16_t*> planes;
        for (const ExposureFrame& dark : darks)
            planes.push_back(dark.samples());
        const double black = meanDarkLevel(planes, darks.front().sampleCount());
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

Level settleSaturation(Host& host, MergeReport& report, const ExposureStack& stack,
                       const std::vector<ExposureFrame>& frames, double black,
                       const MergeSettings& settings) {
    if (settings.saturation) {
        say(host, report.assumptions, [&](char sep) {
            return "Saturation level: " + number(*settings.saturation, sep) + " (given)";
        });
        return {*settings.saturation, "given"};
    }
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
    const double top = frames.front().largest;
    say(host, report.assumptions, [&](char sep) {
        return "Saturation level: " + number(top, sep) +
               " (the largest value the files can hold; the samples do not pile up)";
    });
    return {top, "the largest value the files can hold"};
}

// The largest value any of the frames can hold, in their units (a packing undone).
double largestValue(const std::vector<ExposureFrame>& frames) {
    std::uint32_t largest = 0;
    for (const ExposureFrame& frame : frames)
        largest = std::max(largest, frame.largest);
    return largest;
}

// Levels that cannot describe the sensor that took these frames are refused before anything
// is merged: a black level outside the samples' range, a saturation level above it, or one
// that does not lie above black (no sample could then count as light).
void checkBlack(const Level& black, double largest) {
    if (!std::isfinite(black.value) || black.value < 0 || black.value >= largest)
        throw FringelError("The black level " + number(black.value, '.') + " (" + black.source +
                           ") lies outside the samples' range of 0 to " + number(largest, '.') +
                           "; no sample could be light");
}
void checkSaturation(const Level& saturation, const Level& black, double largest) {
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

ExposureStack stackOf(const std::vector<ExposureFrame>& frames, const std::vector<double>& times) {
    ExposureStack stack;
    stack.width = frames.front().width;
    stack.height = frames.front().height;
    for (const ExposureFrame& frame : frames)
        stack.frames.push_back(frame.samples());
    stack.times = times;
    return stack;
}

void checkSizes(const std::vector<ExposureFrame>& frames, const std::vector<ExposureFrame>& darks) {
    const ExposureFrame& first = frames.front();
    for (auto* set : {&frames, &darks})
        for (const ExposureFrame& frame : *set)
            if (frame.width != first.width || frame.height != first.height)
                throw FringelError(frame.fileName + " is " + std::to_string(frame.width) + " x " +
                                   std::to_string(frame.height) + " pixels, but " + first.fileName +
                                   " is " + std::to_string(first.width) + " x " +
                                   std::to_string(first.height));
}

} // namespace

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

RadianceMerge mergeExposureFrames(Host& host, std::vector<ExposureFrame> frames,
                                  std::vector<ExposureFrame> darks, const MergeSettings& settings) {
    if (frames.empty()) throw FringelError("There are no exposures to merge");
    checkSizes(frames, darks);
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
    report.packing = undoPacking(frames, darks);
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
    const Level black = settleBlack(host, report, frames, darks, settings);
    checkBlack(black, largest);
    model.black = black.value;
    const ExposureStack assumed = stackOf(frames, report.times);
    const Level saturation = settleSaturation(host, report, assumed, frames, model.black, settings);
    checkSaturation(saturation, black, largest);
    model.saturation = saturation.value;

    // The times are checked with a provisional noise model; the noise is then estimated with
    // the times the data gives, so a wrong time does not pass for noise.
    model.gain = settings.gain.value_or(1);
    model.readNoise = settings.readNoise.value_or(1);
    report.ratios = whileEventsRun(host, [&] { return fitExposureRatios(assumed, model); });
    report.fittedTimes = timesFromRatios(report.times, report.ratios);
    checkRatios(host, report, frames);
    const ExposureStack fitted = stackOf(frames, report.fittedTimes);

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
    result.layer = mergeRadiance(host, settings.fitTimes ? fitted : assumed, model);
    const Plane& flags = result.layer.flags;
    for (std::int32_t y = 0; y < flags.height(); ++y) {
        const float* row = flags.row(y);
        for (std::int32_t x = 0; x < flags.width(); ++x) {
            report.saturatedPixels += row[x] == kSaturatedEverywhere;
            report.noSignalPixels += row[x] == kNoSignal;
        }
    }
    say(host, report.assumptions, [&](char) {
        return "Saturated in every exposure: " + std::to_string(report.saturatedPixels) +
               " pixels; below the noise floor in every exposure: " +
               std::to_string(report.noSignalPixels) + " pixels";
    });
    return result;
}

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
    return facts;
}

PixelErrors pixelErrorsOf(const RadianceMerge& merge) {
    return {merge.layer.sigma.share(), merge.layer.count.share(), merge.layer.flags.share(),
            factsOf(merge.report)};
}

std::int32_t appendMergedLayer(ImageDocument& document, const RadianceMerge& merge) {
    const std::int32_t layer = appendFloatLayer(document, merge.layer.value.share());
    document.setPixelErrors(layer, std::make_shared<const PixelErrors>(pixelErrorsOf(merge)));
    document.markUnsaved();
    return layer;
}

RadianceMerge mergeExposureFiles(Host& host, const std::vector<std::string>& files,
                                 const MergeSettings& settings) {
    std::vector<ExposureFrame> frames;
    for (const std::string& file : files) {
        frames.push_back(readExposureFrame(file, settings.channel));
        host.processEvents();
    }
    std::vector<ExposureFrame> darks;
    for (const std::string& file : settings.darkFiles)
        darks.push_back(readExposureFrame(file, settings.channel));
    return mergeExposureFrames(host, std::move(frames), std::move(darks), settings);
}

} // namespace fringel
