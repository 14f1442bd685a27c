// An open TIFF file whose errors are collected instead of printed, for the readers of TIFF
// pictures and float layers.
#pragma once

#include "base/errors.h"
#include "base/input_file.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>

namespace fringel {

// No strip, tile or row buffer of a picture within the bitmap limits needs more; a file whose
// tags ask for more is refused instead of allocating it.
inline constexpr std::int64_t kMaxTiffBufferBytes = std::int64_t{2} << 30;

// The first error libtiff reports on one file, and the first tag it had to drop (it reads
// past such tags with a mere warning, such as a value cut off at the end of the file). Other
// warnings are dropped.
struct TiffMessages {
    char first[256] = "";
    char droppedTag[256] = "";
};

inline int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages->first[0] == '\0')
        std::vsnprintf(messages->first, sizeof messages->first, format, args);
    return 1; // handled: libtiff prints nothing
}

inline int keepDroppedTag(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    if (messages->droppedTag[0] == '\0' && std::strstr(text, "tag ignored"))
        std::memcpy(messages->droppedTag, text, sizeof text);
    return 1;
}

// An open TIFF file whose errors are collected instead of printed.
class TiffFile {
public:
    explicit TiffFile(const std::string& fileName) : name_(fileName) {
        const int fd = openInputDescriptor(fileName);
        const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
            TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
        if (options) {
            TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &messages_);
            TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keepDroppedTag, &messages_);
            TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffBufferBytes);
            tiff_ = TIFFFdOpenExt(fd, fileName.c_str(), "r", options.get());
        }
        if (!tiff_) {
            ::close(fd); // libtiff closes the descriptor only once it has opened the file
            fail("not a readable TIFF file");
        }
    }
    ~TiffFile() { TIFFClose(tiff_); }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }
    const std::string& name() const { return name_; }
    // What libtiff has found wrong with the file so far but went on past (an error, or a tag
    // it dropped, such as one whose value lies beyond the end of a cut file); empty when
    // nothing.
    std::string damage() const {
        return messages_.first[0] != '\0' ? messages_.first : messages_.droppedTag;
    }

    // Raises FileError with `reason` and what libtiff said about it, if anything.
    [[noreturn]] void fail(const std::string& reason) const {
        if (messages_.first[0] == '\0') throw FileError(name_, reason);
        throw FileError(name_, reason + " (" + messages_.first + ")");
    }

private:
    std::string name_;
    TiffMessages messages_; // libtiff keeps a pointer to it
    TIFF* tiff_ = nullptr;
};

} // namespace fringel
