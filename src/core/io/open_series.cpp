/*
 * Opens files into a just-created document by their kind. openFiles passes control to openByKind
 * and turns an out-of-memory failure into a FileError naming the inputs; window.finishOpen runs
 * only when no exception escapes. Both series loaders go through readSeries: startSeries logs the
 * count, creates the buffer and stores the file names, and only then may readSeriesInto run,
 * because it reads each name from d.fileNames() rather than from `files`. finishingState derives
 * the main window's control values from the document and its display.
 */
#include "io/open_series.h"

#include "base/background.h"
#include "base/errors.h"
#include "image/bmp_codec.h"
#include "image/picture_formats.h"
#include "io/camera_raw.h"
#include "io/io_texts.h"
#include "io/project.h"

#include <algorithm>
#include <filesystem>

namespace fringel {

FinishingState finishingState(const ImageDocument& d, const DocumentDisplay& display) {
    FinishingState s;
    // A document without layers has no navigation range to set; the steps that need one are
    // skipped instead of failing.
    s.navigationRange = display.layerCount() > 0;
    // With no layers this is -1; navigationRange is then false so the range is not applied.
    s.layerMaximum = display.layerCount() - 1;
    s.layerPosition = display.currentLayer();
    s.connecting = display.bufferView();
    s.measurement = !display.bufferView();
    s.filters = display.bufferView();
    s.saving = d.canSave();
    s.navigation = display.animating();
    const std::int64_t highestBuffer =
        d.bufferBitmaps().empty() ? 0 : d.bufferBitmaps().length() - 1;
    // The selector's top shrinks as the series grows: with 5 exposures highestBuffer is 4, giving
    // kExposureTimeCount - 5; an empty buffer counts like one exposure.
    s.timeDownMaximum =
        static_cast<std::int32_t>(ImageDocument::kExposureTimeCount - 1 - highestBuffer);
    return s;
}

bool readSeriesInto(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files,
                    const ExposureReader& read, const SeriesSteps& steps, Host* events) {
    Host& host = d.host();
    // Each picture is decoded inside runWithEvents so window events keep running; the shared
    // Bitmap receives the result written by the inner lambda.
    const auto readFile = [&](std::size_t i) {
        auto picture = std::make_shared<Bitmap>();
        const std::string name = d.fileNames()[i];
        runWithEvents(events ? *events : host, [&] { *picture = read(name); });
        return picture;
    };
    const auto n = static_cast<std::int32_t>(files.size());
    // Nothing is read or captioned for an empty list or a missing first file; the caller then
    // neither animates nor, for non-BMP series, shows the series.
    if (n == 0) return false;
    std::error_code ec;
    if (!std::filesystem::exists(d.fileNames()[0], ec)) return false;
    window.setCaption(steps.captionWithWindowCount
                          ? d.fileNames()[0] +
                                ", okno: " + std::to_string(window.documentWindowCount())
                          : d.fileNames()[0]);
    d.setBufferBitmap(0, readFile(0));
    const Bitmap& first = *d.bufferBitmaps()[0];
    if (steps.sizeWindow) window.sizeForPicture(first.width(), first.height());

    if (n > 1) {
        // The progress runs 1..n-1; a picture whose size differs from the first only logs the
        // mismatch line and does not move it, yet it stays in the buffer and the result remains
        // true.
        host.setProgressMaximum(n - 1);
        host.setProgressPosition(1);
        for (std::int32_t i = 1; i < n; ++i) {
            d.setBufferBitmap(i, readFile(static_cast<std::size_t>(i)));
            const Bitmap& b = *d.bufferBitmaps()[i];
            if (b.width() == first.width() && b.height() == first.height())
                host.setProgressPosition(i);
            else
                host.log(steps.mismatchLine);
        }
    }
    return true;
}

namespace {

// Both loaders use these steps: caption with the window count, window sized for the first picture,
// the generic size message.
constexpr SeriesSteps kOpenSteps{true, true, kSizesDifferMessage};

void startSeries(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files) {
    const auto n = static_cast<std::int32_t>(files.size());
    d.host().log(kNumberOfFilesLine + std::to_string(n));
    window.display().showExposures();
    d.createBuffer(n);
    d.setSeriesFileNames(files);
}

// A series of more than one exposure, read whole, animates.
void readSeries(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files,
                const ExposureReader& read) {
    startSeries(d, window, files);
    // A single picture, or a series that stopped before reading, does not animate.
    if (readSeriesInto(d, window, files, read, kOpenSteps) && files.size() > 1)
        window.display().setAnimating(true);
}

} // namespace

void loadBmpSeries(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files) {
    readSeries(d, window, files, readBmpPicture);
}

void loadPictureSeries(ImageDocument& d, OpenWindow& window,
                       const std::vector<std::string>& files) {
    readSeries(d, window, files, loadPicture);
}

void showLoadedSeries(ImageDocument& d, OpenWindow& window) {
    window.display().showFirstExposure();
    d.markLoaded();
    window.showConnecting();
    d.host().setProgressPosition(0);
}

namespace {

OpenReport openByKind(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files,
                      FileKind kind, Host& host) {
    OpenReport report;
    switch (kind) {
    case FileKind::Bmp:
        loadBmpSeries(d, window, files);
        showLoadedSeries(d, window);
        break;
    case FileKind::Project:
        // An empty file list passes an empty path to readProject.
        report.fault = readProject(d, window, files.empty() ? std::string() : files.front());
        break;
    case FileKind::Pictures:
        loadPictureSeries(d, window, files);
        // Unlike the BMP branch, a picture series is shown only when its buffer holds bitmaps.
        if (!d.bufferBitmaps().empty()) showLoadedSeries(d, window);
        break;
    case FileKind::CameraRaw:
        // The raw file is converted through the host; the document receives no layers or exposures
        // here.
        if (!files.empty()) convertCameraRaw(host, files.front());
        break;
    case FileKind::FormattedText:
        // Nothing is read; the flag lets the window refuse the kind itself.
        report.kindNotRead = true;
        break;
    }
    return report;
}

} // namespace

OpenReport openFiles(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files,
                     FileKind kind, const std::string& /*fileName*/) {
    Host& host = d.host();
    OpenReport report;
    try {
        report = openByKind(d, window, files, kind, host);
    } catch (const OutOfMemoryError& e) {
        // The input that needed the memory, named as the user chose it.
        const std::string input =
            files.empty()
                ? std::string()
                : files.front() + (files.size() > 1 ? " (and " + std::to_string(files.size() - 1) +
                                                          " more files)"
                                                    : std::string());
        // For files a.bmp, b.bmp, c.bmp the error names "a.bmp (and 2 more files)"; finishOpen is
        // skipped.
        throw FileError(input, e.what());
    }
    window.finishOpen(d);
    return report;
}

FileKind exposureSeriesKind(const std::vector<std::string>& files) {
    // all_of is true for an empty list, so no files give FileKind::Bmp.
    const bool allBmp = std::all_of(files.begin(), files.end(), [](const std::string& f) {
        return pictureExtension(f) == "BMP";
    });
    return allBmp ? FileKind::Bmp : FileKind::Pictures;
}

} // namespace fringel
