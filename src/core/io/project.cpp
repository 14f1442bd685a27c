#include "io/project.h"

#include "base/background.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/float_text.h"
#include "base/mapped_file.h"
#include "base/parallel.h"
#include "base/progress.h"
#include "base/replacing_file.h"
#include "image/bmp_codec.h"
#include "io/float_tiff.h"
#include "io/io_texts.h"
#include "io/project_save.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace fringel {

std::string projectValueText(float value) {
    char buf[kFloatC6MaxChars];
    return std::string(buf, writeFloatC6(buf, value));
}

namespace {

// A run of neighbouring columns formatted as their lines: every value followed by ",", then
// LF. Each column has a fixed slice of one buffer; the plane is read row by row, the columns
// shared between the cores.
struct ColumnBlock {
    std::int32_t x0 = 0;
    std::int32_t count = 0;
    std::size_t slice = 0; // bytes reserved per column
    std::vector<char> text;
    std::vector<std::size_t> lengths;
};

constexpr std::int32_t kColumnsPerBlock = 64;

void formatBlock(const Plane& plane, ColumnBlock& block) {
    block.slice = static_cast<std::size_t>(plane.height()) * (kFloatC6MaxChars + 1) + 1;
    block.text.resize(block.slice * kColumnsPerBlock);
    block.lengths.resize(kColumnsPerBlock);
    parallelRows(0, block.count, 8, [&](std::int64_t begin, std::int64_t end) {
        char* cursor[kColumnsPerBlock];
        for (std::int64_t i = begin; i < end; ++i)
            cursor[i] = block.text.data() + static_cast<std::size_t>(i) * block.slice;
        for (std::int32_t y = 0; y < plane.height(); ++y) {
            const float* row = plane.row(y) + block.x0;
            for (std::int64_t i = begin; i < end; ++i) {
                char* stop = writeFloatC6(cursor[i], row[i]);
                *stop++ = ',';
                cursor[i] = stop;
            }
        }
        for (std::int64_t i = begin; i < end; ++i) {
            *cursor[i]++ = '\n';
            block.lengths[i] = static_cast<std::size_t>(
                cursor[i] - (block.text.data() + static_cast<std::size_t>(i) * block.slice));
        }
    });
}

} // namespace

void writeProjectFiles(Host& host, const ImageDocument& document, ProjectSave& save) {
    const Planes& planes = document.planes();
    const std::int64_t layers = planes.length();
    const Plane& first = planes[0][0];
    const std::int64_t channels = planes[0].length();
    PixelProgress progress(host, std::int64_t{first.width()} * first.height() * layers);

    ReplacingFile& file = save.projectFile();
    file.write("1\n" + std::to_string(layers) + "," + std::to_string(channels) + "," +
               std::to_string(first.width()) + "," + std::to_string(first.height()) + "\n");
    std::int64_t written = 0;
    for (std::int64_t l = 0; l < layers; ++l) {
        file.write(std::to_string(l) + "\n");
        host.log(kSavingLayerLine + std::to_string(l) + "[0|x,y])");
        const Plane& plane = planes[l][0];
        // Each block is written while the next one is formatted.
        ColumnBlock blocks[2];
        std::future<void> writing;
        for (std::int32_t x0 = 0, k = 0; x0 < plane.width(); x0 += kColumnsPerBlock, k ^= 1) {
            ColumnBlock& block = blocks[k];
            block.x0 = x0;
            block.count = std::min(kColumnsPerBlock, plane.width() - x0);
            formatBlock(plane, block);
            if (writing.valid()) writing.get();
            writing = std::async(std::launch::async, [&file, &block] {
                for (std::int32_t i = 0; i < block.count; ++i)
                    file.write(block.text.data() + static_cast<std::size_t>(i) * block.slice,
                               block.lengths[i]);
            });
            written += std::int64_t{block.count} * plane.height();
            progress.update(written);
            host.processEvents();
        }
        writing.get();
        writeBmp(*document.bitmaps()[l], save.nextLayerBitmap());
        // The text holds six digits; a merged layer's exact values, sigma, count and flags go
        // beside it, so the project reopens with all of them.
        if (const PixelErrors* errors = document.pixelErrorsOf(l))
            writeFloatTiffPages(save.layerPlanes(l),
                                {&plane, &errors->sigma, &errors->count, &errors->flags},
                                radiancePageNames(errors->facts));
    }
}

void writeProject(Host& host, const ImageDocument& document, const std::string& name) {
    // A document without layers is refused before any file is touched.
    static_cast<void>(document.plane(0, 0));
    ProjectSave save(name);
    writeProjectFiles(host, document, save);
    save.commit();
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// White space that does not end a line.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A number holds one sign at most: a plus (which from_chars does not take) is stepped over,
// but not when a second sign follows it ("+-1" is no number). nullptr then.
const char* afterPlus(const char* p, const char* end) {
    if (p == end || *p != '+') return p;
    ++p;
    return p < end && (*p == '+' || *p == '-') ? nullptr : p;
}

// The tolerant number reader: white space before a number, one separator after it.
class ProjectText {
public:
    ProjectText(const char* begin, const char* end) : pos_(begin), end_(end) {}

    bool number(std::int32_t& value) {
        skipSpace();
        const char* start = afterPlus(pos_, end_);
        if (!start) return false;
        const auto res = std::from_chars(start, end_, value);
        if (res.ec != std::errc()) return false;
        pos_ = res.ptr;
        return true;
    }
    // A number of any kind; the text is left after it unless there is none.
    FloatTextStatus number(float& value) {
        skipSpace();
        const char* start = afterPlus(pos_, end_);
        if (!start) return FloatTextStatus::kNone;
        const FloatTextRead read = readFloatText(start, end_, value);
        if (read.status != FloatTextStatus::kNone) pos_ = read.end;
        return read.status;
    }
    // Any one character (the header's separators).
    void separator() {
        if (pos_ < end_) ++pos_;
    }
    // The separator after a number of the body: white space or `separator`. False, taking
    // nothing, for any other character.
    bool bodySeparator(char separator) {
        if (pos_ == end_) return true;
        if (*pos_ != separator && !isSpace(*pos_)) return false;
        if (*pos_++ == '\n') ++lineEnds_;
        return true;
    }
    // After the last number of a line: nothing but blanks up to the line end.
    bool restOfLineBlank() {
        if (pos_[-1] == '\n') return true; // the separator was the line end
        while (pos_ < end_ && isBlank(*pos_))
            ++pos_;
        return pos_ == end_ || *pos_ == '\n';
    }
    // Whether a number (not words like "nan") starts after the white space here.
    bool numberFollows() {
        skipSpace();
        if (pos_ == end_ || std::isalpha(static_cast<unsigned char>(*pos_))) return false;
        const char* start = afterPlus(pos_, end_);
        float value = 0;
        return start && readFloatText(start, end_, value).status != FloatTextStatus::kNone;
    }
    void skipSpace() {
        while (pos_ < end_ && isSpace(*pos_))
            if (*pos_++ == '\n') ++lineEnds_;
    }
    const char* position() const { return pos_; }
    bool atEnd() const { return pos_ == end_; }
    // The line ends passed so far.
    std::int64_t lineEnds() const { return lineEnds_; }

private:
    const char* pos_;
    const char* end_;
    std::int64_t lineEnds_ = 0;
};

// The character that separates the body's values: the one after its first value, or only
// white space when white space follows that value. A stray byte in a value then shows as a
// separator that differs. Both readers of the body take it from here.
char bodySeparatorOf(const char* body, const char* end) {
    ProjectText text(body, end);
    std::int32_t layer = 0;
    float value = 0;
    if (!text.number(layer)) return ',';
    text.separator();
    if (text.number(value) == FloatTextStatus::kNone) return ',';
    const char* p = text.position();
    if (p == end || isSpace(*p)) return ' ';
    // A character that may belong to a number ("1e" is cut short, not "1" and a separator "e")
    // separates nothing: the value shows as stray text.
    const unsigned char c = static_cast<unsigned char>(*p);
    return std::isalnum(c) || c == '+' || c == '-' || c == '.' ? ',' : *p;
}

// The body as the program writes it, read across the cores: one line per layer number and
// one per column, every column line with exactly `height` values, separated as
// bodySeparatorOf says, every value a finite float, nothing but white space after the last
// line. Returns false, having perhaps stored some values, when the text is laid out in any
// other way; the tolerant reader then reads the whole body again, so both always give the
// same values.
bool readCanonicalBody(const char* begin, const char* end, const ProjectHeader& h, char separator,
                       ImageDocument& document, std::vector<std::int32_t>& layerNumbers,
                       std::atomic<std::int64_t>& linesDone) {
    const std::int64_t linesPerLayer = std::int64_t{h.width} + 1;
    const std::int64_t lineCount = linesPerLayer * h.layers;
    // Where every line starts and ends (its LF, or the end of the text): the line ends are
    // found across the cores, each core scanning its own stretch of the text.
    const auto workers = static_cast<std::int64_t>(workerCount());
    const std::int64_t stretch = (end - begin + workers - 1) / workers;
    std::vector<std::vector<const char*>> found(static_cast<std::size_t>(workers));
    parallelRows(0, workers, 1, [&](std::int64_t first, std::int64_t stop) {
        for (std::int64_t w = first; w < stop; ++w) {
            const char* p = begin + std::min<std::int64_t>(w * stretch, end - begin);
            const char* e = begin + std::min<std::int64_t>((w + 1) * stretch, end - begin);
            auto& ends = found[static_cast<std::size_t>(w)];
            while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p))) {
                ends.push_back(static_cast<const char*>(nl));
                p = static_cast<const char*>(nl) + 1;
                if (static_cast<std::int64_t>(ends.size()) >= lineCount) break;
            }
        }
    });
    std::vector<const char*> starts;
    std::vector<const char*> ends;
    for (const auto& part : found)
        for (const char* nl : part) {
            if (static_cast<std::int64_t>(ends.size()) >= lineCount) break;
            starts.push_back(ends.empty() ? begin : ends.back() + 1);
            ends.push_back(nl);
        }
    // A last line without LF ends the text.
    if (static_cast<std::int64_t>(ends.size()) < lineCount) {
        const char* last = ends.empty() ? begin : ends.back() + 1;
        if (last < end) {
            starts.push_back(last);
            ends.push_back(end);
        }
    }
    if (static_cast<std::int64_t>(ends.size()) < lineCount)
        return false; // fewer lines than values: the tolerant reader says where
    const auto lineEnd = [&](std::int64_t i) { return ends[static_cast<std::size_t>(i)]; };
    // Numbers after the last line are values the header does not declare.
    if (!std::all_of(std::min(lineEnd(lineCount - 1) + 1, end), end, isSpace)) return false;
    const auto skipBlanks = [](const char* p, const char* e) {
        while (p < e && isBlank(*p))
            ++p;
        return p;
    };
    // One separator after a value: the body's separator or a blank, or the line end after
    // the line's last one.
    const auto afterSeparator = [separator](const char* p, const char* e,
                                            bool last) -> const char* {
        if (p < e) return *p == separator || isBlank(*p) ? p + 1 : nullptr;
        return last ? p : nullptr;
    };
    std::atomic<bool> canonical = true;
    // The layer numbers, one short line per layer.
    for (std::int64_t layer = 0; layer < h.layers && canonical; ++layer) {
        const std::int64_t i = layer * linesPerLayer;
        const char* e = lineEnd(i);
        std::int32_t number = 0;
        const auto res = std::from_chars(skipBlanks(starts[i], e), e, number);
        const char* p = res.ec == std::errc() ? afterSeparator(res.ptr, e, true) : nullptr;
        layerNumbers[static_cast<std::size_t>(layer)] = number;
        if (!p || skipBlanks(p, e) != e) canonical = false;
    }
    // The columns in tiles of kTile neighbours: each column parsed into a scratch column,
    // then the tile stored row by row, so the plane is written a cache line at a time.
    constexpr std::int64_t kTile = 16;
    const std::int64_t tilesPerLayer = (h.width + kTile - 1) / kTile;
    parallelRows(0, tilesPerLayer * h.layers, 4, [&](std::int64_t first, std::int64_t stop) {
        std::vector<float> scratch(static_cast<std::size_t>(kTile * h.height));
        for (std::int64_t t = first; t < stop && canonical.load(std::memory_order_relaxed); ++t) {
            const std::int64_t layer = t / tilesPerLayer;
            const auto x0 = static_cast<std::int32_t>(t % tilesPerLayer * kTile);
            const std::int32_t count = std::min<std::int32_t>(kTile, h.width - x0);
            for (std::int32_t c = 0; c < count && canonical; ++c) {
                const std::int64_t i = layer * linesPerLayer + 1 + x0 + c;
                const char* e = lineEnd(i);
                const char* p = skipBlanks(starts[i], e);
                float* column = scratch.data() + std::int64_t{c} * h.height;
                for (std::int32_t y = 0; y < h.height && p; ++y) {
                    p = parseFloatFast(skipBlanks(p, e), e, column[y]);
                    if (p) p = afterSeparator(p, e, y == h.height - 1);
                }
                // Anything but blanks after the last separator would be read as a value.
                if (!p || skipBlanks(p, e) != e) canonical = false;
            }
            if (!canonical) break;
            Plane& plane = document.plane(layer, 0);
            for (std::int32_t y = 0; y < h.height; ++y) {
                float* row = plane.row(y) + x0;
                for (std::int32_t c = 0; c < count; ++c)
                    row[c] = scratch[static_cast<std::size_t>(std::int64_t{c} * h.height + y)];
            }
            linesDone.fetch_add(count, std::memory_order_relaxed);
        }
    });
    return canonical;
}

// The body read value by value, as loosely as the header. Returns the first fault, if any:
// a value beyond the float range or not finite stays 0 and reading goes on; a missing number,
// stray text or a line that holds more than the rest of its column ends reading, and the
// values from that place on stay 0.
std::optional<ProjectFault> readTolerantBody(ProjectText& text, const ProjectHeader& h,
                                             char separator, ImageDocument& document,
                                             std::vector<std::int32_t>& layerNumbers) {
    using Kind = ProjectFault::Kind;
    const std::int64_t declared = std::int64_t{h.layers} * h.width * h.height;
    std::optional<ProjectFault> fault;
    std::int64_t unusable = 0; // values read as 0 because they cannot be used
    const auto note = [&](Kind kind, std::int32_t layer, std::int32_t x, std::int32_t y) {
        if (!fault) fault = ProjectFault{{}, kind, layer, x, y, 0, declared, {}};
    };
    // Reading ends at (layer, x, y); x = -1 for the layer's number.
    const auto stop = [&](Kind kind, std::int32_t layer, std::int32_t x, std::int32_t y) {
        note(kind, layer, x, y);
        const std::int64_t at =
            (std::int64_t{layer} * h.width + std::max(x, 0)) * h.height + (x < 0 ? 0 : y);
        fault->valuesNotRead = unusable + declared - at;
        return fault;
    };
    for (std::int32_t i = 0; i < h.layers; ++i) {
        if (!text.number(layerNumbers[static_cast<std::size_t>(i)]))
            return stop(Kind::kNoNumber, i, -1, 0);
        if (!text.bodySeparator(separator)) return stop(Kind::kStrayText, i, -1, 0);
        if (!text.restOfLineBlank()) return stop(Kind::kLineMismatch, i, -1, 0);
        Plane& plane = document.plane(i, 0);
        for (std::int32_t x = 0; x < h.width; ++x) {
            // The row where the column's current line starts, and the unusable values on it.
            std::int32_t lineStart = 0;
            std::int64_t unusableOnLine = 0;
            std::int64_t lineEnds = text.lineEnds();
            for (std::int32_t y = 0; y < h.height; ++y) {
                float value = 0;
                const FloatTextStatus status = text.number(value);
                if (status == FloatTextStatus::kNone) return stop(Kind::kNoNumber, i, x, y);
                // A number the text ends in, with values still to come, may be cut short.
                if (text.atEnd() && (i + 1 < h.layers || x + 1 < h.width || y + 1 < h.height))
                    return stop(Kind::kNoNumber, i, x, y);
                if (text.lineEnds() != lineEnds) {
                    lineEnds = text.lineEnds();
                    lineStart = y;
                    unusableOnLine = 0;
                }
                if (!text.bodySeparator(separator)) return stop(Kind::kStrayText, i, x, y);
                if (status == FloatTextStatus::kValue) {
                    plane.row(y)[x] = value;
                } else {
                    note(status == FloatTextStatus::kNotFinite ? Kind::kNotFinite
                                                               : Kind::kBeyondFloatRange,
                         i, x, y);
                    ++unusable;
                    ++unusableOnLine;
                }
            }
            // The line runs on past the column: its values belong elsewhere (a line was
            // lost or a value split in two), so none of them is taken.
            if (!text.restOfLineBlank()) {
                for (std::int32_t y = lineStart; y < h.height; ++y)
                    plane.row(y)[x] = 0;
                unusable -= unusableOnLine;
                if (fault && fault->layer == i && fault->column == x && fault->row >= lineStart)
                    fault.reset(); // a value of this line: the line is the first fault
                return stop(Kind::kLineMismatch, i, x, lineStart);
            }
        }
    }
    if (text.numberFollows()) note(Kind::kExtraValues, h.layers - 1, h.width - 1, h.height - 1);
    if (fault) fault->valuesNotRead = unusable;
    return fault;
}

// The version, and for version 1 the sizes; `text` is left after them.
ProjectHeader parseHeader(ProjectText& text) {
    ProjectHeader h;
    text.number(h.version); // a file that starts without a number reads as version 0
    if (h.version != 1) return h;
    for (std::int32_t* v : {&h.layers, &h.channels, &h.width, &h.height}) {
        if (!text.number(*v)) break;
        text.separator();
    }
    return h;
}

} // namespace

ProjectHeader readProjectHeader(const std::string& path) {
    const MappedFile content(path);
    ProjectText text(content.begin(), content.end());
    return parseHeader(text);
}

std::string projectHeaderRefusal(const ProjectHeader& h, std::uint64_t fileBytes) {
    if (h.layers <= 0 || h.channels <= 0 || h.width <= 0 || h.height <= 0 ||
        !bitmapSizeAllowed(h.width, h.height))
        return "the header declares " + std::to_string(h.layers) + " layers of " +
               std::to_string(h.channels) + " channels of " + std::to_string(h.width) + " x " +
               std::to_string(h.height) + " values; the project is not read";
    // Both products fit in 64 bits (the picture size is limited above); their product may not,
    // so it is compared by division first.
    const std::int64_t planes = std::int64_t{h.layers} * h.channels;
    const std::int64_t pixels = std::int64_t{h.width} * h.height;
    if (planes > kMaxProjectValues / pixels)
        return "the header declares more than " + std::to_string(kMaxProjectValues) +
               " values, the most a project may hold; the project is not read";
    // Every value takes at least two bytes ("0,"). A file far too short for its header is not
    // a project that ends early but a hostile one: it would make us allocate gigabytes. All
    // channels count, since every channel is allocated though only the first is stored.
    const std::int64_t declared = planes * pixels;
    const auto holds = static_cast<std::int64_t>(fileBytes / 2);
    if (declared > 64 * holds + (std::int64_t{1} << 20))
        return "the header declares " + std::to_string(declared) + " values, far more than the " +
               std::to_string(fileBytes) + " bytes of the file can hold; the project is not read";
    return {};
}

namespace {

// Why the planes file of a layer cannot stand for it, or "" when it can: four pages of the
// layer's size named value, sigma, count and flags, the merge's facts readable, and values
// that agree with the project's six digits.
std::string planesFileProblem(const std::vector<FloatTiffPage>& pages, const Plane& values,
                              MergeFacts& facts) {
    const char* names[] = {"value", "sigma", "count", "flags"};
    if (pages.size() != 4) return "it holds " + std::to_string(pages.size()) + " pages, not 4";
    for (std::size_t k = 0; k < 4; ++k) {
        if (pages[k].name != names[k]) return "page " + std::to_string(k) + " is no " + names[k];
        if (pages[k].plane.width() != values.width() || pages[k].plane.height() != values.height())
            return "its pages differ in size from the layer";
    }
    if (!parseMergeFacts(pages[0].notes, facts)) return "the facts of the merge are unreadable";
    for (std::int32_t y = 0; y < values.height(); ++y) {
        const float* exact = pages[0].plane.row(y);
        const float* text = values.row(y);
        for (std::int32_t x = 0; x < values.width(); ++x)
            if (!(std::fabs(exact[x] - text[x]) <= 5e-6f * std::fabs(exact[x]) + 1e-30f))
                return "its values are not the project's (another save's file?)";
    }
    return {};
}

// Reads the planes file of every layer that has one (see ProjectSave::layerPlanes): its exact
// values replace the project's six digits, and its sigma, count and flags become the layer's
// pixel errors. A file that does not fit the layer (another save's) is ignored with a line in
// the log; one that cannot be read whole is also the project's fault, unless it has one.
void readLayerPlanes(Host& host, ImageDocument& document, const std::string& base,
                     std::optional<ProjectFault>& fault) {
    document.clearPixelErrors();
    for (std::int64_t layer = 0; layer < document.planes().length(); ++layer) {
        const std::string name = layerPlanesFileName(base, layer);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(pathOf(name), ec)) continue;
        std::string problem;
        std::vector<FloatTiffPage> pages;
        MergeFacts facts;
        try {
            pages = readFloatTiffPages(name);
            problem = planesFileProblem(pages, document.plane(layer, 0), facts);
        } catch (const FileError& e) {
            problem = e.what();
            if (!fault)
                fault = ProjectFault{name,
                                     ProjectFault::Kind::kDamagedPlanesFile,
                                     static_cast<std::int32_t>(layer),
                                     -1,
                                     0,
                                     0,
                                     0,
                                     e.reason()};
        }
        if (!problem.empty()) {
            host.log("Ignored " + name + ": " + problem);
            continue;
        }
        document.plane(layer, 0) = std::move(pages[0].plane);
        document.setPixelErrors(layer, std::make_shared<const PixelErrors>(PixelErrors{
                                           std::move(pages[1].plane), std::move(pages[2].plane),
                                           std::move(pages[3].plane), facts}));
    }
}

} // namespace

std::optional<ProjectFault> readProject(ImageDocument& document, OpenWindow& window,
                                        const std::string& path) {
    Host& host = document.host();
    const std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
    // A save that was killed on the way is finished or undone first: the names then hold one
    // whole project.
    for (const std::string& line : repairInterruptedSaves(base))
        host.log(line);
    const MappedFile content(path);
    ProjectText text(content.begin(), content.end());

    const ProjectHeader h = parseHeader(text);
    host.log(kFileVersionLine + std::to_string(h.version));
    if (h.version == 2) return std::nullopt;
    if (h.version != 1) {
        host.log(kUnknownVersionLine + std::to_string(h.version) + ") !!!");
        return std::nullopt;
    }
    if (const std::string refusal = projectHeaderRefusal(h, content.size()); !refusal.empty()) {
        const FileError error(path, refusal);
        host.log(error.what());
        throw error;
    }

    document.resizePlanes(h.layers, h.channels, h.width, h.height);
    window.display().setAnimating(false);
    document.sizeLayerBitmaps(h.layers);
    const Plane& first = document.plane(0, 0);
    host.log(kProjectSettingsLine + std::to_string(document.planes().length()) + " [ " +
             std::to_string(document.planes()[0].length()) + " | " + std::to_string(first.width()) +
             "," + std::to_string(first.height()) + " ])");

    // The values of every layer, read across the cores while the window stays responsive.
    std::vector<std::int32_t> layerNumbers(static_cast<std::size_t>(h.layers), 0);
    std::optional<ProjectFault> fault;
    {
        PixelProgress progress(host, std::int64_t{h.width} * h.height * h.layers * h.channels);
        std::atomic<std::int64_t> linesDone = 0;
        text.skipSpace();
        const char* body = text.position();
        const char separator = bodySeparatorOf(body, content.end());
        runWithEvents(
            host,
            [&] {
                if (readCanonicalBody(body, content.end(), h, separator, document, layerNumbers,
                                      linesDone))
                    return;
                for (std::int32_t i = 0; i < h.layers; ++i)
                    document.plane(i, 0) = Plane(h.width, h.height); // all 0 again
                ProjectText again(body, content.end());
                fault = readTolerantBody(again, h, separator, document, layerNumbers);
            },
            [&] { progress.update(linesDone.load() * h.height); });
    }
    if (fault) fault->file = path;

    for (std::int32_t i = 0; i < h.layers; ++i) {
        host.log(kReadingLayerLine + std::to_string(layerNumbers[static_cast<std::size_t>(i)]) +
                 " [ " + std::to_string(h.channels) + " | " + std::to_string(h.width) + "," +
                 std::to_string(h.height) + " ])");
        *document.bitmaps()[i] = readBmp(layerBitmapFileName(base, i));
    }

    readLayerPlanes(host, document, base, fault);

    const Bitmap& shown = *document.bitmaps()[0];
    window.setCaption(path); // the window is titled by the project it shows
    window.sizeForPicture(shown.width(), shown.height());
    window.display().showLayersFromFirst();
    document.markProjectRead();
    window.showMeasuring();
    return fault;
}

} // namespace fringel
