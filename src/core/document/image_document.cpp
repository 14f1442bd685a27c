/*
 * Keeps the state of one opened series and orders its file names ignoring case.
 * compareTextInsensitive walks both UTF-8 texts one code point at a time and folds each one, and
 * setSeriesFileNames sorts with it. Calls that keep, remove or clear layers also trim the pixel
 * errors, so those entries follow the float layers. The exposure buffer and the layer bitmaps are
 * filled and emptied by separate calls. Creating the buffer and closing the document both log
 * through the Host.
 */
#include "document/image_document.h"

#include "document/document_texts.h"

#include <algorithm>
#include <cwctype>

namespace fringel {

namespace {

// Decodes one UTF-8 code point at `i` and advances `i`; invalid bytes stand for themselves.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: "é" is C3 A9, so extra is 1 and cp becomes (0xC3 & 0x1F) <<
    // 6 | 0x29 = 0xE9.
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    // A stray continuation byte, a lead byte of 0xF8 or more, or a sequence cut off by the end of
    // the text comes back as one byte, so the walk always advances.
    if (b0 < 0xC0 || b0 >= 0xF8 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return b0;
    }
    char32_t cp = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// ASCII letters fold without the locale; other code points go through towlower, so their result
// depends on the current C locale.
char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

} // namespace

int compareTextInsensitive(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = fold(nextCodePoint(a, i));
        const char32_t cb = fold(nextCodePoint(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // A text that is a prefix of the other sorts first: "ab" against "abc" gives -1.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

ImageDocument::ImageDocument(Host& host) : host_(host) {
    fillExposureTimes();
}

void ImageDocument::setPixelErrors(std::int64_t layer, std::shared_ptr<const PixelErrors> errors) {
    // Negative layers are ignored; otherwise the array grows to layer + 1 entries so that the slot
    // exists.
    if (layer < 0) return;
    if (pixelErrors_.length() <= layer) pixelErrors_.setLength(layer + 1);
    pixelErrors_[layer] = std::move(errors);
}

void ImageDocument::setSeriesFileNames(const std::vector<std::string>& names) {
    fileNames_ = names;
    // stable_sort keeps names that are equal ignoring case, such as "a.png" and "A.png", in the
    // order they were given.
    std::stable_sort(fileNames_.begin(), fileNames_.end(),
                     [](const std::string& a, const std::string& b) {
                         return compareTextInsensitive(a, b) < 0;
                     });
}

void ImageDocument::resizePlanes(std::int32_t addLayers, std::int32_t channels, std::int32_t width,
                                 std::int32_t height) {
    // Every layer, old and new, gets the channel count and the size, not only the added ones.
    planes_.setLength(planes_.length() + addLayers);
    for (Layer& layer : planes_) {
        layer.setLength(channels);
        for (Plane& plane : layer)
            plane.resize(width, height);
    }
}

std::int32_t ImageDocument::appendLayer(int channels, std::int32_t width, std::int32_t height) {
    fringel::appendLayer(channels, planes_, width, height);
    return static_cast<std::int32_t>(planes_.length() - 1);
}

std::int32_t ImageDocument::appendLayer(Layer layer) {
    planes_.setLength(planes_.length() + 1);
    planes_[planes_.length() - 1] = std::move(layer);
    return static_cast<std::int32_t>(planes_.length() - 1);
}

void ImageDocument::keepLayers(std::int64_t count) {
    // Only shrinks: a count at or above the length leaves both arrays as they are.
    if (planes_.length() > count) planes_.setLength(count);
    if (pixelErrors_.length() > count) pixelErrors_.setLength(count);
}

void ImageDocument::freeBuffer() {
    for (std::int64_t i = bufferBitmaps_.length() - 1; i >= 0; --i)
        bufferBitmaps_[i].reset();
    bufferBitmaps_.setLength(0);
}

void ImageDocument::sizeLayerBitmaps(std::int32_t n) {
    bitmaps_.setLength(n);
    for (BitmapRef& slot : bitmaps_)
        slot = std::make_shared<Bitmap>();
}

void ImageDocument::growByOneLayer() {
    bitmaps_.setLength(bitmaps_.length() + 1);
    bitmaps_[bitmaps_.length() - 1] = std::make_shared<Bitmap>();
}

bool ImageDocument::removeLastLayer() {
    // The document is marked unsaved only once the removal is sure to happen.
    if (planes_.length() <= 1 || bitmaps_.length() <= 1) return false;
    markUnsaved();
    planes_.setLength(planes_.length() - 1);
    bitmaps_.setLength(bitmaps_.length() - 1);
    // The errors array may already be shorter than the layers, so it is trimmed only when it
    // reaches past the new last layer.
    if (pixelErrors_.length() > planes_.length()) pixelErrors_.setLength(planes_.length());
    return true;
}

void ImageDocument::markProjectRead() {
    markSaved();
    markLoaded();
}

void ImageDocument::createBuffer(std::int32_t n) {
    bufferBitmaps_.setLength(n);
    for (std::int32_t i = 0; i < n; ++i) {
        bufferBitmaps_[i] = std::make_shared<Bitmap>();
        bufferBitmaps_[i]->setFormat(PixelFormat::Bgr24);
    }
    host_.log(kBufferCreatedLine + std::to_string(n) + "]");
}

const std::array<float, ImageDocument::kExposureTimeCount>& ImageDocument::exposureTable() {
    static constexpr std::array<float, kExposureTimeCount> kTable = {
        1.0f / 30, 1.0f / 15, 0.125f, 0.25f, 0.5f, 1,    2,    4,    8,   15,
        30,        60,        125,    250,   500,  1000, 2000, 4000, 8000};
    return kTable;
}

void ImageDocument::fillExposureTimes() {
    exposureTimes_.setLength(kExposureTimeCount);
    std::copy(exposureTable().begin(), exposureTable().end(), exposureTimes_.begin());
}

std::string shutterTableRefusal(std::int64_t count, std::int64_t first) {
    const std::int64_t last = lastShutterIndex(first, count);
    if (first >= 0 && last < ImageDocument::kExposureTimeCount) return {};
    const std::string series =
        std::to_string(count) + " exposures from time index " + std::to_string(first);
    // A start below 0 is reported before an overrun; 5 exposures from index 16 end at index 20 and
    // so run past index 18.
    if (first < 0) return series + " start before the first shutter time (index 0)";
    return series + " run past the last shutter time (index " +
           std::to_string(ImageDocument::kExposureTimeCount - 1) + ")";
}

void ImageDocument::close() {
    planes_.setLength(0);
    pixelErrors_.setLength(0);
    host_.log(kArraysDeletedLine);
    for (BitmapRef& slot : bitmaps_)
        slot.reset();
    bitmaps_.setLength(0);
    host_.log(kBitmapsDeletedLine);
}

} // namespace fringel
