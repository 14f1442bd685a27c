// Opening files into a new document: the dispatcher by the kind of file, the BMP series loader,
// and the steps every open ends with.
#pragma once

#include "document/document_display.h"
#include "document/image_document.h"
#include "io/file_kind.h"
#include "io/project_fault.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fringel {

// What an open does to the window around the document. The GUI implements it with the
// document window and the main window's controls; the command line with no-ops.
class OpenWindow {
public:
    virtual ~OpenWindow() = default;
    // Number of open document windows, the new one included.
    virtual int documentWindowCount() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // Sizes the document window for a loaded picture of this size.
    virtual void sizeForPicture(std::int32_t width, std::int32_t height) = 0;
    // Brings the controls that the opened document needs next to the front: those of
    // measuring (a project) or of connecting (an exposure series).
    virtual void showMeasuring() = 0;
    virtual void showConnecting() = 0;
    // The steps every open ends with: navigation range and position, control groups, and the
    // exposure-time selector's maximum (see finishingState).
    virtual void finishOpen(ImageDocument& document) = 0;
    // What the window shows of the document being opened.
    virtual DocumentDisplay& display() = 0;
};

// An OpenWindow that does nothing (command line, tests of the core path).
class NoOpenWindow : public OpenWindow {
public:
    int documentWindowCount() const override { return 1; }
    void setCaption(const std::string&) override {}
    void sizeForPicture(std::int32_t, std::int32_t) override {}
    void showMeasuring() override {}
    void showConnecting() override {}
    void finishOpen(ImageDocument&) override {}
    DocumentDisplay& display() override { return display_; }

    explicit NoOpenWindow(const ImageDocument& document) : display_(document) {}

private:
    DocumentDisplay display_;
};

// The values the finishing steps put into the main window's controls.
struct FinishingState {
    bool navigationRange = false;  // false when the document has no layers: range steps skipped
    std::int32_t layerMaximum = 0; // last layer index
    std::int32_t layerPosition = 0;
    bool connecting = false;
    bool measurement = false;
    bool filters = false;
    bool saving = false;
    bool navigation = false;
    std::int32_t timeDownMaximum =
        18; // highest first-exposure index that keeps the series in the table
};
FinishingState finishingState(const ImageDocument& document, const DocumentDisplay& display);

// What an open has to report: where a project's values stop matching its header (see
// readProject), or that the open does not read files of the kind asked for (formatted text),
// which the window refuses in its own words.
struct OpenReport {
    std::optional<ProjectFault> fault;
    bool kindNotRead = false;
};

// The open dispatcher: works on `document` (just created) by the kind of file: a BMP series, a
// project, a series of other picture formats, or a camera raw file converted into temp.bmp;
// formatted text is not read. Every branch ends with the finishing steps. File errors
// propagate.
OpenReport openFiles(ImageDocument& document, OpenWindow& window,
                     const std::vector<std::string>& files, FileKind kind,
                     const std::string& fileName);

// The kind that opens `files` as a series of exposures: BMP when every file is a BMP, else the
// pictures by their extensions' decoders.
FileKind exposureSeriesKind(const std::vector<std::string>& files);

// Loads a BMP series into the document's exposure buffer in name order (no showing, no
// finishing steps). A missing first file leaves empty bitmaps; a later file that is missing or
// unreadable raises FileError, keeping what was read before it.
void loadBmpSeries(ImageDocument& document, OpenWindow& window,
                   const std::vector<std::string>& files);

// The same for pictures of the registered formats (TIFF, PNG, JPEG, ...; image/picture_formats.h),
// each decoded by the format its extension names.
void loadPictureSeries(ImageDocument& document, OpenWindow& window,
                       const std::vector<std::string>& files);

// How a series is read into a buffer already made for it: the caption with or without the
// window count, whether the window is sized for the first picture, and the log line for a
// picture whose size differs from the first.
struct SeriesSteps {
    bool captionWithWindowCount;
    bool sizeWindow;
    const char* mismatchLine;
};
using ExposureReader = std::function<Bitmap(const std::string&)>;
// Reads files[i] into bufferBitmaps[i] (fileNames already set): nothing when the first file
// does not exist; the reader's FileError ends it at a file that cannot be read. Each file is
// decoded on a worker thread while `events` (the document's host unless given) lets the
// window's events run, so a long series does not freeze the window. True when every file was
// read.
bool readSeriesInto(ImageDocument& document, OpenWindow& window,
                    const std::vector<std::string>& files, const ExposureReader& read,
                    const SeriesSteps& steps, Host* events = nullptr);

// Shows exposure 0 of a loaded series: the window's current step 0, `loaded` set, "Connecting"
// page.
void showLoadedSeries(ImageDocument& document, OpenWindow& window);

} // namespace fringel
