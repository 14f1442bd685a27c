/*
 * Encodes a 24-bit bitmap to PNG bytes in memory with libpng's simplified interface. writePng
 * encodes completely before it creates the ReplacingFile, so an encoding failure never touches the
 * target file.
 */
#include "image/png_writer.h"

#include "base/errors.h"
#include "base/replacing_file.h"

#include <png.h>

namespace fringel {

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) {
    if (bitmap.format() != PixelFormat::Bgr24)
        throw FringelError("Only 24-bit pictures are written as PNG");
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        throw FringelError("An empty picture cannot be written as PNG");
    // libpng's simplified interface: the bitmap's rows are blue, green, red bytes.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width());
    image.height = static_cast<png_uint_32>(bitmap.height());
    image.format = PNG_FORMAT_BGR;
    const auto stride = static_cast<png_int_32>(bitmap.stride());
    png_alloc_size_t size = 0;
    // With a null buffer, this first call only measures: it stores the size the PNG needs in size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.row(0), stride, nullptr))
        throw FringelError(std::string("PNG encoding failed: ") + image.message);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.row(0), stride, nullptr))
        throw FringelError(std::string("PNG encoding failed: ") + image.message);
    // The second call stores the number of bytes it actually wrote back into size, so the vector
    // is trimmed to that length.
    bytes.resize(size);
    return bytes;
}

void writePng(const Bitmap& bitmap, const std::string& fileName) {
    const std::vector<std::uint8_t> bytes = encodePng(bitmap);
    ReplacingFile file(fileName);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

} // namespace fringel
