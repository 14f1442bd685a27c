/*
 * Implements what every fringel-cli command shares: a Host that prints log lines to stderr only
 * when verbose and keeps messages, a cursor over the arguments, and option parsers. The parsers
 * turn text into checked integers, numbers and number pairs, and raise UsageError with the
 * option's name on any bad value. The ranged and pair number forms are built on numberOption,
 * which turns points into commas before parseFloat. openProjectLayer loads a project or a float
 * TIFF into an empty document and returns one layer's values; allowIncomplete decides whether
 * damage becomes a warning or a Failure.
 */
#include "cli_support.h"

#include "base/errors.h"
#include "base/file_names.h"
#include "base/number_text.h"
#include "base/shutter_text.h"
#include "document/float_layer.h"
#include "image/picture_formats.h"
#include "io/float_tiff.h"
#include "io/open_series.h"
#include "io/project_fault.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fringel::cli {

std::string shutterTableExample() {
    const auto& table = ImageDocument::exposureTable();
    // Entries 0 and 5 are inverted to get the times that shutterTimeText writes, with a point as
    // separator.
    return "0: " + shutterTimeText(1.0 / table[0], '.') +
           "; 5: " + shutterTimeText(1.0 / table[5], '.');
}

void CliHost::log(std::string_view line) {
    // %.* prints exactly line.size() characters, because a string_view need not end in a null.
    if (verbose) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void CliHost::showMessage(std::string_view text) {
    // Messages are kept in the order they arrive, for the command to report afterwards.
    messages.emplace_back(text);
}

Arguments::Arguments(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i)
        args_.emplace_back(argv[i]);
}

std::string Arguments::take() {
    // at() throws out_of_range once every argument is taken, which is why valueOf checks done()
    // first and raises a usage error instead.
    return args_.at(next_++);
}

std::string Arguments::valueOf(std::string_view name) {
    if (done()) throw UsageError("option '" + std::string(name) + "' needs a value");
    return take();
}

std::int32_t intOption(std::string_view option, std::string_view text, std::int32_t min,
                       std::int32_t max) {
    std::int32_t value = 0;
    try {
        // A conversion error is rethrown as a usage error that names the option and quotes the
        // text.
        value = parseInt(text);
    } catch (const ConversionError&) {
        throw UsageError("option '" + std::string(option) + "': '" + std::string(text) +
                         "' is no integer");
    }
    // The bounds are checked only after a successful parse, so a non-integer reports "is no
    // integer" rather than a range error.
    if (value < min || value > max)
        throw UsageError("option '" + std::string(option) + "': " + std::to_string(value) +
                         " is outside " + std::to_string(min) + ".." + std::to_string(max));
    return value;
}

std::vector<std::int32_t> intListOption(std::string_view option, std::string_view text,
                                        std::size_t count) {
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, find gives npos and substr takes the rest: "0,190" gives "0" and
        // "190", and a trailing comma gives an empty last part.
        const std::string_view part = text.substr(start, comma - start);
        // Each part may take any int32 here; callers that need narrower bounds check them
        // themselves.
        values.push_back(intOption(option, part, INT32_MIN, INT32_MAX));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // The count is checked after every part is parsed, so a bad part is reported before a wrong
    // count.
    if (values.size() != count)
        throw UsageError("option '" + std::string(option) + "' needs " + std::to_string(count) +
                         " comma-separated integers, got '" + std::string(text) + "'");
    return values;
}

double numberOption(std::string_view option, std::string_view text) {
    std::string typed(text);
    // Points become commas, so "0.5" and "0,5" reach parseFloat as the same text.
    for (char& c : typed)
        if (c == '.') c = ',';
    try {
        return parseFloat(typed);
    } catch (const ConversionError&) {
        throw UsageError("option '" + std::string(option) + "': '" + std::string(text) +
                         "' is no number");
    }
}

namespace {

double inRange(std::string_view option, double value, std::string_view text,
               const NumberRange& range) {
    if (!range.contains(value))
        throw UsageError("option '" + std::string(option) + "': '" + std::string(text) +
                         "' is out of range (" + rangeText(range) + ")");
    return value;
}

} // namespace

double numberOption(std::string_view option, std::string_view text, const NumberRange& range) {
    // The text is parsed first, so a non-number reports "is no number" before any range error.
    return inRange(option, numberOption(option, text), text, range);
}

std::pair<double, double> numberPairOption(std::string_view option, std::string_view text,
                                           const NumberRange& range) {
    const auto [a, b] = numberPairOption(option, text);
    // Each number is checked on its own, but an error quotes the whole pair text.
    return {inRange(option, a, text, range), inRange(option, b, text, range)};
}

std::pair<double, double> numberPairOption(std::string_view option, std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop takes the part before each comma; the part after the last comma is added below.
    for (std::size_t comma; (comma = text.find(',', start)) != std::string_view::npos;
         start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    // Two parts means no decimal commas: "1,0.1" gives 1 and 0.1.
    if (parts.size() == 2) return {numberOption(option, parts[0]), numberOption(option, parts[1])};
    if (parts.size() == 4) {
        const auto joined = [&](std::size_t i) {
            return std::string(parts[i]) + "," + std::string(parts[i + 1]);
        };
        // Parts 0-1 and 2-3 are rejoined with the comma that numberOption accepts as a decimal
        // separator: "2,25,3,0" gives 2.25 and 3.0.
        return {numberOption(option, joined(0)), numberOption(option, joined(2))};
    }
    // Any other count of parts, such as the three of "1,2,3", is a usage error.
    throw UsageError("option '" + std::string(option) + "': '" + std::string(text) +
                     "' is not two numbers (write them as 1,0.1)");
}

std::string shortestNumber(double value, bool json) {
    // isfinite is false for infinities as well, so they print "nan" or "null" too.
    if (!std::isfinite(value)) return json ? "null" : "nan";
    char buf[64];
    // to_chars with no format writes the shortest text that round-trips. Casting to float first
    // makes that the shortest for float32, so 0.1 prints as "0.1".
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value));
    return std::string(buf, res.ptr);
}

const Plane& openProjectLayer(ImageDocument& document, const std::string& project,
                              std::int32_t layer, bool allowIncomplete) {
    // The file check comes first, so a missing file is a FileError whichever reader the extension
    // would pick.
    requireFiles({project});
    // The extension alone decides between the float TIFF reader and the project reader.
    const std::string extension = pictureExtension(project);
    if (extension == "TIF" || extension == "TIFF") {
        // A float TIFF from "merge" or "Export Float TIFF": its first page is the layer.
        std::string incomplete;
        RadianceTiff tiff = readRadianceTiff(project, &incomplete);
        // incomplete holds a description only when some declared page could not be read.
        if (!incomplete.empty()) {
            if (!allowIncomplete)
                throw Failure(incomplete + "; --allow-incomplete uses the pages before it");
            std::fprintf(stderr, "fringel-cli: warning: %s; only the pages before it are used\n",
                         incomplete.c_str());
        }
        appendFloatLayer(document, std::move(tiff.value));
        // A merge's four pages bring the layer's sigma, count and flags along.
        if (tiff.errors) {
            document.setPixelErrors(0,
                                    std::make_shared<const PixelErrors>(std::move(*tiff.errors)));
        }
        document.markProjectRead();
        // The TIFF is already loaded when this check runs, so the document holds its layer even
        // when Failure is thrown.
        if (layer > 0)
            throw Failure("layer " + std::to_string(layer) + " does not exist; " + project +
                          " is a float TIFF, whose first page is layer 0");
        return *document.layerValues(0);
    }
    NoOpenWindow window(document);
    // openFiles reports damage through an optional fault, and no fault means the project read
    // fully.
    if (const auto fault =
            openFiles(document, window, {project}, FileKind::Project, project).fault) {
        const std::string sentence = describeProjectFault(*fault);
        if (!allowIncomplete)
            throw Failure(sentence + "; --allow-incomplete uses the project anyway");
        std::fprintf(stderr, "fringel-cli: warning: %s\n", sentence.c_str());
    }
    // A project with no layers is a FileError even when allowIncomplete is set.
    if (document.planes().length() == 0) throw FileError(project, "the project holds no layers");
    if (layer >= document.planes().length())
        throw Failure("layer " + std::to_string(layer) + " does not exist; " + project + " has " +
                      std::to_string(document.planes().length()) + " layers");
    const Plane* values = document.layerValues(layer);
    // A layer that exists but has no values is also a FileError.
    if (!values) throw FileError(project, "layer " + std::to_string(layer) + " holds no values");
    return *values;
}

void requireFiles(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        std::error_code ec;
        // The error_code overload does not throw. A missing path gives not_found, and other
        // failures give type none, which is then reported as "not a regular file", as are
        // directories.
        const auto status = std::filesystem::status(pathOf(f), ec);
        if (status.type() == std::filesystem::file_type::not_found)
            throw FileError(f, "file not found");
        if (status.type() != std::filesystem::file_type::regular)
            throw FileError(f, "not a regular file");
    }
}

} // namespace fringel::cli
