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

FinishingState finishingState(const ImageDocument& d) {
    FinishingState s;
    // A document without layers has no navigation range to set; the steps that need one are
    // skipped instead of failing.
    s.navigationRange = d.layerCount() > 0;
    s.layerMaximum = d.layerCount() - 1;
    s.layerPosition = d.currentLayer;
    s.connecting = d.bufferView;
    s.measurement = !d.bufferView;
    s.filters = d.bufferView;
    s.saving = d.canSave();
    s.navigation = d.animating;
    const std::int64_t highestBuffer = d.bufferBitmaps.empty() ? 0 : d.bufferBitmaps.length() - 1;
    s.timeDownMaximum =
        static_cast<std::int32_t>(ImageDocument::kExposureTimeCount - 1 - highestBuffer);
    return s;
}

void readSeriesInto(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files,
                    const ExposureReader& read, const SeriesSteps& steps, Host* events) {
    Host& host = d.host();
    const auto readFile = [&](std::size_t i) {
        auto picture = std::make_shared<Bitmap>();
        const std::string name = d.fileNames()[i];
        runWithEvents(events ? *events : host, [&] { *picture = read(name); });
        return picture;
    };
    const auto n = static_cast<std::int32_t>(files.size());
    if (n == 0) return;
    std::error_code ec;
    if (!std::filesystem::exists(d.fileNames()[0], ec)) return;
    window.setCaption(steps.captionWithWindowCount
                          ? d.fileNames()[0] +
                                ", okno: " + std::to_string(window.documentWindowCount())
                          : d.fileNames()[0]);
    d.bufferBitmaps[0] = readFile(0);
    const Bitmap& first = *d.bufferBitmaps[0];
    if (steps.sizeWindow) window.sizeForPicture(first.width(), first.height());

    if (n > 1) {
        host.setProgressMaximum(n - 1);
        host.setProgressPosition(1);
        for (std::int32_t i = 1; i < n; ++i) {
            d.bufferBitmaps[i] = readFile(static_cast<std::size_t>(i));
            const Bitmap& b = *d.bufferBitmaps[i];
            if (b.width() == first.width() && b.height() == first.height())
                host.setProgressPosition(i);
            else
                host.log(steps.mismatchLine);
        }
        d.animating = true;
    }
}

namespace {

constexpr SeriesSteps kOpenSteps{true, true, kSizesDifferMessage};

void startSeries(ImageDocument& d, const std::vector<std::string>& files) {
    const auto n = static_cast<std::int32_t>(files.size());
    d.host().log(kNumberOfFilesLine + std::to_string(n));
    d.createBuffer(n);
    d.setSeriesFileNames(files);
}

} // namespace

void loadBmpSeries(ImageDocument& d, OpenWindow& window, const std::vector<std::string>& files) {
    startSeries(d, files);
    readSeriesInto(d, window, files, readBmpPicture, kOpenSteps);
}

void loadPictureSeries(ImageDocument& d, OpenWindow& window,
                       const std::vector<std::string>& files) {
    startSeries(d, files);
    readSeriesInto(d, window, files, loadPicture, kOpenSteps);
}

void showLoadedSeries(ImageDocument& d, OpenWindow& window) {
    d.currentLayer = 0;
    d.showBitmap(*d.bufferBitmaps[0]);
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
        report.fault = readProject(d, window, files.empty() ? std::string() : files.front());
        break;
    case FileKind::Pictures:
        loadPictureSeries(d, window, files);
        if (!d.bufferBitmaps.empty()) showLoadedSeries(d, window);
        break;
    case FileKind::CameraRaw:
        if (!files.empty()) convertCameraRaw(host, files.front());
        break;
    case FileKind::FormattedText:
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
        throw FileError(input, e.what());
    }
    window.finishOpen(d);
    return report;
}

FileKind exposureSeriesKind(const std::vector<std::string>& files) {
    const bool allBmp = std::all_of(files.begin(), files.end(), [](const std::string& f) {
        return pictureExtension(f) == "BMP";
    });
    return allBmp ? FileKind::Bmp : FileKind::Pictures;
}

} // namespace fringel
