/*
 * Writes a radiance plane and its error planes as a FITS file through CFITSIO, inside a
 * ReplacingFile, so the named file is replaced only after the FITS file was closed without error.
 * FitsWriter wraps the fitsfile handle and the status CFITSIO threads through every call. Each of
 * its writing methods checks that status afterwards and throws FileError carrying CFITSIO's text
 * at the first failure. The order is fixed: the empty primary header and its keywords first, then
 * one image extension per plane, and a successful close before the commit.
 */
#include "io/fits_export.h"

#include "base/errors.h"
#include "base/replacing_file.h"

#include <fitsio.h>
#include <memory>
#include <string>
#include <vector>

namespace fringel {

namespace {

// An open FITS file and CFITSIO's status, which every call threads through.
class FitsWriter {
public:
    // `fileName` is the name the user asked for, kept for error messages; `path` is the temporary
    // file actually written.
    FitsWriter(const std::string& path, const std::string& fileName) : name_(fileName) {
        // "!" lets CFITSIO replace the empty temporary file.
        fits_create_file(&file_, ("!" + path).c_str(), &status_);
        check("cannot create the FITS file");
    }
    // Reached with an open file only when an exception left close unreached. A throwaway status
    // keeps the thrown error from being overwritten while CFITSIO releases the handle.
    ~FitsWriter() {
        int ignored = 0;
        if (file_) fits_close_file(file_, &ignored);
    }
    FitsWriter(const FitsWriter&) = delete;
    FitsWriter& operator=(const FitsWriter&) = delete;

    void emptyPrimary() {
        // No axes: a header with no data, holding only the keywords written after it.
        fits_create_img(file_, FLOAT_IMG, 0, nullptr, &status_);
        check("cannot write the primary header");
    }
    // Keywords and comments go into the most recently created header, the primary one or the
    // current extension.
    void number(const std::string& key, double value, const std::string& comment) {
        fits_write_key(file_, TDOUBLE, key.c_str(), &value, comment.c_str(), &status_);
        check("cannot write the keyword " + key);
    }
    void text(const std::string& key, const std::string& value, const std::string& comment) {
        fits_write_key(file_, TSTRING, key.c_str(), const_cast<char*>(value.c_str()),
                       comment.c_str(), &status_);
        check("cannot write the keyword " + key);
    }
    void comment(const std::string& line) {
        fits_write_comment(file_, line.c_str(), &status_);
        check("cannot write a comment");
    }
    void plane(const Plane& plane, const std::string& name, const std::string& unit) {
        // Width comes first, because FITS's first axis varies fastest along a stored row.
        long axes[2] = {plane.width(), plane.height()};
        fits_create_img(file_, FLOAT_IMG, 2, axes, &status_);
        check("cannot start the " + name + " extension");
        text("EXTNAME", name, "");
        if (!unit.empty()) text("BUNIT", unit, "");
        for (std::int32_t y = 0; y < plane.height(); ++y) {
            // Rows are stored bottom up, and CFITSIO counts pixels from 1. For a 640 x 480 plane,
            // y = 0 starts at 479 * 640 + 1 = 306561, the start of the last FITS row. LONGLONG
            // keeps the product from overflowing.
            const LONGLONG first = LONGLONG{plane.height() - 1 - y} * plane.width() + 1;
            fits_write_img(file_, TFLOAT, first, plane.width(), const_cast<float*>(plane.row(y)),
                           &status_);
            check("cannot write row " + std::to_string(y) + " of " + name);
        }
    }
    // file_ is cleared before the check, so a failing close is not closed again by the destructor.
    void close() {
        fits_close_file(file_, &status_);
        file_ = nullptr;
        check("cannot finish the FITS file");
    }

private:
    // Clearing CFITSIO's message stack keeps messages of this failure from showing up with a later
    // file.
    void check(const std::string& what) {
        if (status_ == 0) return;
        char text[FLEN_STATUS] = "";
        fits_get_errstatus(status_, text);
        fits_clear_errmsg();
        throw FileError(name_, what + " (" + text + ")");
    }

    std::string name_;
    fitsfile* file_ = nullptr;
    int status_ = 0;
};

} // namespace

void writeRadianceFits(const std::string& fileName, const Plane& value, const PixelErrors& errors) {
    const MergeFacts& facts = errors.facts;
    ReplacingFile file(fileName);
    {
        // The writer lives only in this block, so the file is closed (or released on an exception)
        // before the commit.
        FitsWriter fits(file.releasePath().string(), fileName);
        fits.emptyPrimary();
        fits.text("ORIGIN", "Fringel", "measurement-grade merge of an exposure series");
        // Keywords are numbered from 1: EXPTIME1, EXPTIME2 and so on, one per exposure.
        for (std::size_t i = 0; i < facts.times.size(); ++i)
            fits.number("EXPTIME" + std::to_string(i + 1), facts.times[i],
                        "[s] exposure time assumed");
        // FITTIME keywords appear only when the fitted times differ from the assumed ones, in a
        // value or in their count.
        const bool fitted = facts.fittedTimes != facts.times;
        for (std::size_t i = 0; fitted && i < facts.fittedTimes.size(); ++i)
            fits.number("FITTIME" + std::to_string(i + 1), facts.fittedTimes[i],
                        "[s] exposure time the data gives");
        fits.number("BLACK", facts.black, "[adu] black level");
        fits.number("SATURATE", facts.saturation, "[adu] first saturated level");
        fits.number("GAIN", facts.gain, "[e-/adu] electrons per unit");
        fits.number("RDNOISE", facts.readNoise, "[adu] read noise");
        fits.text("PACKING", facts.packing, "lsb, msb (12 bits x 16) or 8bit");
        // Counts go out as doubles, the only number form the writer has.
        fits.number("NSATUR", static_cast<double>(facts.saturatedPixels),
                    "pixels saturated in every exposure");
        fits.number("NNOSIG", static_cast<double>(facts.noSignalPixels),
                    "pixels below the noise floor in every exposure");
        fits.comment("VALUE: radiance in adu per second of exposure above black; SIGMA: its");
        fits.comment("standard deviation; COUNT: samples used; FLAGS: 1 saturated in every");
        fits.comment("exposure (value is a lower bound), 2 below the noise floor in every");
        fits.comment("exposure (not detected: value + 3 sigma is an upper bound).");
        fits.comment("Row 1 is the picture's bottom row.");
        // The four extensions always come in this order, so readers can rely on their positions as
        // well as their EXTNAME.
        fits.plane(value, "VALUE", "adu/s");
        fits.plane(errors.sigma, "SIGMA", "adu/s");
        fits.plane(errors.count, "COUNT", "");
        fits.plane(errors.flags, "FLAGS", "");
        fits.close();
    }
    // Reached only when every write and the close succeeded; any FileError above leaves the named
    // file untouched.
    file.commit();
}

} // namespace fringel
