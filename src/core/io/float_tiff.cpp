/*
 * Writes and reads 32-bit float TIFF files with libtiff, and also writes 8-bit pictures and tells
 * whether a file holds float samples. A single page holds one or three interleaved channels;
 * several pages hold one channel each, named by their image description. Overloads taking a file
 * name create a ReplacingFile and commit it; those taking a ReplacingFile leave the commit to
 * their caller. A layer with pixel errors is written as four pages (value, sigma, count, flags),
 * with the merge facts after the first line of the value page's description. readRadianceTiff
 * turns such pages back into PixelErrors only when the names and facts match.
 */
#include "io/float_tiff.h"

#include "base/errors.h"
#include "base/replacing_file.h"
#include "document/image_document.h"
#include "image/decoders/tiff_file.h"

#include <cstdarg>
#include <memory>
#include <tiffio.h>

namespace fringel {

// The file is committed only after the inner overload returned without throwing.
void writeFloatTiff(const std::string& fileName, const std::vector<const Plane*>& channels) {
    ReplacingFile file(fileName);
    writeFloatTiff(file, channels);
    file.commit();
}

namespace {

// `planes` must not be empty; both callers check its count first. Once all sizes agree, checking
// the first plane for zero size covers them all.
void checkSameSize(const std::string& fileName, const std::vector<const Plane*>& planes) {
    const std::int32_t width = planes[0]->width();
    const std::int32_t height = planes[0]->height();
    for (const Plane* p : planes)
        if (p->width() != width || p->height() != height)
            throw FileError(fileName, "the planes differ in size");
    if (width <= 0 || height <= 0) throw FileError(fileName, "an empty layer cannot be written");
}

// Writes one directory (one page) of `channels` interleaved as 32-bit float samples.
void writeFloatDirectory(TIFF* t, const std::string& fileName,
                         const std::vector<const Plane*>& channels, const std::string& name) {
    // One sample for a page, three for a colour image; the callers allow nothing else.
    const auto samples = static_cast<std::uint16_t>(channels.size());
    const std::int32_t width = channels[0]->width();
    const std::int32_t height = channels[0]->height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Three samples are stored as RGB, anything else as grey with black at zero.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // A requested size of 0 lets libtiff choose how many rows go into one strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    TIFFSetField(t, TIFFTAG_SOFTWARE, "Fringel");
    if (!name.empty()) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, name.c_str());
    // The row buffer is used only for interleaving; a single channel is written straight from the
    // plane's row.
    std::vector<float> row(static_cast<std::size_t>(width) * samples);
    for (std::int32_t y = 0; y < height; ++y) {
        const float* out = channels[0]->row(y);
        if (samples > 1) {
            for (std::uint16_t s = 0; s < samples; ++s) {
                const float* src = channels[s]->row(y);
                for (std::int32_t x = 0; x < width; ++x)
                    row[std::size_t(x) * samples + s] = src[x];
            }
            out = row.data();
        }
        // libtiff does not change the row it is given when it writes uncompressed samples.
        if (TIFFWriteScanline(t, const_cast<float*>(out), static_cast<std::uint32_t>(y), 0) < 0)
            throw FileError(fileName, "write error in row " + std::to_string(y));
    }
}

// Opens the temporary file of `file` for writing, runs `write` on it and finishes the file.
template <class Write> void writeTiffInto(ReplacingFile& file, Write write) {
    const std::string& fileName = file.fileName();
    // Everything is written into the temporary file; `fileName` only names it in errors.
    const std::string temp = file.releasePath().string();
    {
        // The TIFF is closed at the end of this block, on an exception too, before finish runs.
        const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(temp.c_str(), "w"), TIFFClose);
        if (!tiff) throw FileError(fileName, "cannot create the TIFF file");
        write(tiff.get());
        // The flush reports write errors that TIFFClose, which returns nothing, could not report.
        if (!TIFFFlush(tiff.get())) throw FileError(fileName, "write error");
    }
    file.finish();
}

} // namespace

void writeFloatTiff(ReplacingFile& file, const std::vector<const Plane*>& channels) {
    const std::string& fileName = file.fileName();
    // Two or four channels are refused before any file is opened.
    if (channels.size() != 1 && channels.size() != 3)
        throw FileError(fileName, "a float TIFF holds one or three channels");
    checkSameSize(fileName, channels);
    // No name is given, so the single page gets no image description.
    writeTiffInto(file, [&](TIFF* t) { writeFloatDirectory(t, fileName, channels, {}); });
}

void writeFloatTiffPages(ReplacingFile& file, const std::vector<const Plane*>& pages,
                         const std::vector<std::string>& names) {
    const std::string& fileName = file.fileName();
    // `names` runs parallel to `pages`, one name for each page.
    if (pages.empty() || names.size() != pages.size())
        throw FileError(fileName, "a page needs a plane and a name");
    checkSameSize(fileName, pages);
    writeTiffInto(file, [&](TIFF* t) {
        for (std::size_t k = 0; k < pages.size(); ++k) {
            // Page tags are written only for several pages; a single page is stored as a plain
            // image.
            if (pages.size() > 1) {
                TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
                TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(k),
                             static_cast<std::uint16_t>(pages.size()));
            }
            writeFloatDirectory(t, fileName, {pages[k]}, names[k]);
            // Each page but the last ends its directory here; the last one is written by the flush
            // in writeTiffInto.
            if (k + 1 < pages.size() && !TIFFWriteDirectory(t))
                throw FileError(fileName, "write error");
        }
    });
}

void writeFloatTiffPages(const std::string& fileName, const std::vector<const Plane*>& pages,
                         const std::vector<std::string>& names) {
    ReplacingFile file(fileName);
    writeFloatTiffPages(file, pages, names);
    file.commit();
}

namespace {

// The planes of the page `page` that `t` stands at, appended to `pages`.
void readFloatPage(const TiffFile& file, std::size_t page, std::vector<FloatTiffPage>& pages) {
    TIFF* t = file.get();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    // These starting values stand in for tags the file does not have.
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t samples = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    const std::string name = "page " + std::to_string(page);
    // Integer samples, or floats other than 32 bits, are refused.
    if (format != SAMPLEFORMAT_IEEEFP || bits != 32)
        throw FileError(file.name(), name + " does not hold 32-bit float samples");
    if (width == 0 || height == 0 || !bitmapSizeAllowed(width, height))
        throw FileError(file.name(), name + " has an unusable size (" + std::to_string(width) +
                                         " x " + std::to_string(height) + ")");
    // Up to four samples, stored in strips rather than tiles and interleaved; separate planes are
    // allowed only for a single sample.
    if (samples == 0 || samples > 4 || TIFFIsTiled(t) ||
        (planar == PLANARCONFIG_SEPARATE && samples > 1))
        throw FileError(file.name(), name + " is not stored as rows of interleaved samples");
    // The row size libtiff reports must match the interleaved floats: 640 pixels of 3 samples give
    // 7680 bytes.
    const std::int64_t rowBytes = std::int64_t{width} * samples * 4;
    if (static_cast<std::int64_t>(TIFFScanlineSize64(t)) != rowBytes)
        file.fail(name + " has an unexpected row size");
    char* description = nullptr;
    std::string title;
    // The description is split at its first newline: "value\n" plus the merge facts yields the
    // title "value" and the facts as notes.
    if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description) && description) title = description;
    std::string notes;
    if (const std::size_t newline = title.find('\n'); newline != std::string::npos) {
        notes = title.substr(newline + 1);
        title.resize(newline);
    }
    std::vector<Plane> planes;
    // Each sample gets its own plane, and each plane becomes a separate entry sharing the page's
    // title and notes.
    for (std::uint16_t s = 0; s < samples; ++s)
        planes.emplace_back(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    std::vector<float> row(static_cast<std::size_t>(width) * samples);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(t, row.data(), y, 0) < 0)
            file.fail("cannot read row " + std::to_string(y) + " of " + name);
        for (std::uint16_t s = 0; s < samples; ++s) {
            float* out = planes[s].row(static_cast<std::int32_t>(y));
            for (std::uint32_t x = 0; x < width; ++x)
                out[x] = row[std::size_t{x} * samples + s];
        }
    }
    // A tag libtiff could not read (its value cut off, say) leaves a page that only looks whole.
    if (const std::string damage = file.damage(); !damage.empty())
        throw FileError(file.name(), name + " is damaged (" + damage + ")");
    // A three-sample page adds three entries to `pages`.
    for (Plane& plane : planes)
        pages.push_back({std::move(plane), title, notes});
}

} // namespace

std::vector<FloatTiffPage> readFloatTiffPages(const std::string& fileName,
                                              std::string* incomplete) {
    const TiffFile file(fileName);
    TIFF* t = file.get();
    // The pages the file declares: the first page's page-number tag counts them, and every
    // page points to the next.
    std::uint16_t number = 0;
    std::uint16_t declared = 0;
    // Without the tag on the first page, `declared` stays 0 and the count check below never fires.
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &number, &declared);
    std::vector<FloatTiffPage> pages;
    // The directory in hand is read first, and only then does the loop move to the next one.
    for (std::size_t page = 0;; ++page) {
        try {
            readFloatPage(file, page, pages);
            if (TIFFLastDirectory(t)) {
                // Fewer pages than declared is an error: 4 declared and the last directory reached
                // at page 1 give "declares 4 pages, but holds 2".
                if (declared > page + 1)
                    throw FileError(fileName, "the file declares " + std::to_string(declared) +
                                                  " pages, but holds " + std::to_string(page + 1));
                break;
            }
            if (!TIFFReadDirectory(t))
                file.fail("page " + std::to_string(page + 1) + " cannot be read");
        } catch (const FileError& e) {
            // The pages read so far, when the caller takes an incomplete file.
            if (!incomplete || pages.empty()) throw;
            *incomplete = e.what();
            break;
        }
    }
    return pages;
}

void writePictureTiff(const Bitmap& picture, const std::string& fileName) {
    // Only 8-bit grey and 24-bit pictures are written; every other format is refused before a file
    // is created.
    const bool grey = picture.format() == PixelFormat::Gray8;
    if (!grey && picture.format() != PixelFormat::Bgr24)
        throw FileError(fileName, "only 8-bit grey and 24-bit pictures are written as TIFF");
    if (picture.isEmpty()) throw FileError(fileName, "an empty picture cannot be written");
    ReplacingFile file(fileName);
    const std::string temp = file.releasePath().string();
    {
        const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(temp.c_str(), "w"), TIFFClose);
        if (!tiff) throw FileError(fileName, "cannot create the TIFF file");
        TIFF* t = tiff.get();
        const std::uint16_t samples = grey ? 1 : 3;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height()));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        TIFFSetField(t, TIFFTAG_SOFTWARE, "Fringel");
        std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * samples);
        for (std::int32_t y = 0; y < picture.height(); ++y) {
            const std::uint8_t* src = picture.row(y);
            // `k` advances by whole pixels, one or three bytes at a time.
            for (std::size_t k = 0; k < row.size(); k += samples)
                if (grey)
                    row[k] = src[k];
                else { // blue, green, red in the bitmap; red, green, blue in the file
                    row[k] = src[k + 2];
                    row[k + 1] = src[k + 1];
                    row[k + 2] = src[k];
                }
            if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                throw FileError(fileName, "write error in row " + std::to_string(y));
        }
        if (!TIFFFlush(t)) throw FileError(fileName, "write error");
    }
    // Unlike the float writers, this one commits directly, with no separate finish step.
    file.commit();
}

std::optional<FloatTiffShape> floatTiffShape(const std::string& fileName) {
    // The options serve only the open call and are freed right after it.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Not a TIFF, or a damaged one: the answer is "no", and nothing is printed.
    const auto quiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpenExt(fileName.c_str(), "r", options),
                                                      TIFFClose);
    TIFFOpenOptionsFree(options);
    if (!tiff) return std::nullopt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t samples = 1;
    // Only the first directory is examined; the sample count is passed on as the file states it.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (format != SAMPLEFORMAT_IEEEFP || bits != 32 || !bitmapSizeAllowed(width, height))
        return std::nullopt;
    return FloatTiffShape{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                          samples};
}

namespace {

// Three channels are taken only when the layer has at least three and the document is in photo
// mode; otherwise only the first channel.
std::vector<const Plane*> layerChannels(const ImageDocument& document, std::int64_t layer) {
    const Layer& channels = document.planes()[layer];
    const bool colour = channels.length() >= 3 && document.photoMode();
    std::vector<const Plane*> planes;
    for (std::int64_t c = 0; c < (colour ? 3 : 1); ++c)
        planes.push_back(&channels[c]);
    return planes;
}

} // namespace

std::vector<std::string> radiancePageNames(const MergeFacts& facts) {
    // The merge facts follow the first line of the value page's name, where readFloatPage splits
    // them off again as notes.
    return {"value\n" + mergeFactsText(facts), "sigma", "count", "flags"};
}

void writeLayerFloatTiff(const ImageDocument& document, std::int64_t layer,
                         const std::string& fileName) {
    ReplacingFile file(fileName);
    writeLayerFloatTiff(document, layer, file);
    file.commit();
}

void writeLayerFloatTiff(const ImageDocument& document, std::int64_t layer, ReplacingFile& file) {
    const std::vector<const Plane*> channels = layerChannels(document, layer);
    const PixelErrors* errors = document.pixelErrorsOf(layer);
    // Error pages are written only for a single-channel layer; a colour layer becomes one
    // three-channel page.
    if (errors && channels.size() == 1)
        writeFloatTiffPages(file, {channels[0], &errors->sigma, &errors->count, &errors->flags},
                            radiancePageNames(errors->facts));
    else
        writeFloatTiff(file, channels);
}

RadianceTiff readRadianceTiff(const std::string& fileName, std::string* incomplete) {
    std::vector<FloatTiffPage> pages = readFloatTiffPages(fileName, incomplete);
    RadianceTiff tiff;
    // readFloatTiffPages either throws or returns at least one page, so the first page is always
    // there.
    tiff.value = std::move(pages.front().plane);
    MergeFacts facts;
    // Error planes are rebuilt only when pages 2 to 4 carry these names and the value page's notes
    // parse as merge facts; otherwise only the value comes back.
    if (pages.size() >= 4 && pages[1].name == "sigma" && pages[2].name == "count" &&
        pages[3].name == "flags" && parseMergeFacts(pages[0].notes, facts))
        tiff.errors = PixelErrors{std::move(pages[1].plane), std::move(pages[2].plane),
                                  std::move(pages[3].plane), facts};
    return tiff;
}

} // namespace fringel
