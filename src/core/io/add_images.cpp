/*
 * Adds an exposure series to a document that already has layers. Every file is first read into a
 * scratch document with a silent host, through a window wrapper that holds back caption and size.
 * Only after all files were read does the real document get the file names, a new buffer and the
 * bitmaps. The wrapper passes display, measuring and finishing calls straight to the real window,
 * and its apply runs only after the real buffer exists. Size mismatches between exposures are
 * collected while reading and logged afterwards, following the file count.
 */
#include "io/add_images.h"

#include "image/bmp_codec.h"
#include "image/picture_formats.h"
#include "io/io_texts.h"

namespace fringel {

namespace {

// The window as the add command sees it while the series is read into a scratch document:
// captions and sizes are kept back until everything was read.
class DeferredWindow : public OpenWindow {
public:
    // Holds a reference only, so the real window must outlive the wrapper.
    explicit DeferredWindow(OpenWindow& real) : real_(real) {}
    int documentWindowCount() const override { return real_.documentWindowCount(); }
    // A later caption replaces an earlier one; only the last one recorded reaches the real window.
    void setCaption(const std::string& caption) override { caption_ = caption; }
    void sizeForPicture(std::int32_t width, std::int32_t height) override {
        size_ = {width, height};
        sized_ = true;
    }
    void showMeasuring() override { real_.showMeasuring(); }
    void showConnecting() override { real_.showConnecting(); }
    void finishOpen(ImageDocument& document) override { real_.finishOpen(document); }
    DocumentDisplay& display() override { return real_.display(); }

    // Forwards what was recorded while reading. An empty caption is never passed on, and the size
    // only when sizeForPicture was called at least once.
    void apply() {
        if (!caption_.empty()) real_.setCaption(caption_);
        if (sized_) real_.sizeForPicture(size_.first, size_.second);
    }

private:
    OpenWindow& real_;
    std::string caption_;
    std::pair<std::int32_t, std::int32_t> size_{0, 0};
    // Tells a recorded size of {0, 0} apart from no size at all.
    bool sized_ = false;
};

} // namespace

std::optional<Refusal> addImagesAsLayer(ImageDocument& d, OpenWindow& window,
                                        const std::vector<std::string>& files, FileKind kind) {
    Host& host = d.host();
    const bool bmp = kind == FileKind::Bmp;
    // Formatted text and pictures take the same path: both are read by loadPicture with the
    // picture steps.
    const bool pictures = kind == FileKind::FormattedText || kind == FileKind::Pictures;
    if (kind == FileKind::Project) {
        const std::string line = "A project cannot be added as a layer; nothing was added";
        host.log(line);
        return Refusal{line, true};
    }
    // Any other kind, such as a camera raw file, is refused here without a log line.
    if (!bmp && !pictures) return Refusal{kUnknownAddKindMessage};
    // An empty file list changes nothing and is not refused.
    if (files.empty()) return std::nullopt;

    // The exposures are read before anything of the document changes, so a file that cannot
    // be read leaves the document as it was.
    const auto n = static_cast<std::int32_t>(files.size());
    std::vector<BitmapRef> exposures(files.size());
    for (BitmapRef& b : exposures)
        b = std::make_shared<Bitmap>();
    DeferredWindow deferred(window);
    std::vector<std::string> mismatches;
    {
        // The reading itself follows the open command's steps on a scratch document.
        SilentHost quiet;
        ImageDocument scratch(quiet);
        scratch.createBuffer(n);
        scratch.setSeriesFileNames(files);
        // BMP files and pictures differ in the two step flags and in the line kept for a size
        // mismatch.
        const SeriesSteps steps = bmp ? SeriesSteps{false, false, kBmpSizesDifferMessage}
                                      : SeriesSteps{true, true, kSizesDifferMessage};
        readSeriesInto(scratch, deferred, files, bmp ? ExposureReader(readBmpPicture) : loadPicture,
                       steps, &host);
        // The bitmaps are shared references taken from the scratch buffer, so they outlive the
        // scratch document destroyed at the end of this block.
        for (std::int32_t i = 0; i < n; ++i)
            exposures[static_cast<std::size_t>(i)] = scratch.bufferBitmaps()[i];
        // Every later exposure is compared with the first. Files of 640 x 480, 640 x 480 and 800 x
        // 600 give one mismatch line; an empty first exposure gives none.
        const Bitmap& first = *exposures[0];
        for (std::int32_t i = 1; i < n; ++i) {
            const Bitmap& b = *exposures[static_cast<std::size_t>(i)];
            if (!first.isEmpty() && (b.width() != first.width() || b.height() != first.height()))
                mismatches.push_back(steps.mismatchLine);
        }
    }

    // Nothing of `d` was touched above this line; from here on the document changes.
    host.log(kNumberOfFilesLine + std::to_string(n));
    d.setSeriesFileNames(files);
    DocumentDisplay& display = window.display();
    display.showExposures();
    d.createBuffer(n);
    // The caption and size held back during reading reach the real window only now.
    deferred.apply();
    for (std::int32_t i = 0; i < n; ++i)
        d.setBufferBitmap(i, exposures[static_cast<std::size_t>(i)]);
    for (const std::string& line : mismatches)
        host.log(line);
    // Animation starts only with more than one exposure and a first exposure that has pixels.
    if (n > 1 && !exposures[0]->isEmpty()) display.setAnimating(true);
    d.markLoaded();

    display.showFirstExposure();
    window.finishOpen(d);
    window.showConnecting();
    // The progress bar goes back to its start once the new series is ready to connect.
    host.setProgressPosition(0);
    return std::nullopt;
}

} // namespace fringel
