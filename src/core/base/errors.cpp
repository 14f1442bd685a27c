/*
 * Builds the messages of the error types declared in errors.h from the values they are constructed
 * with, and keeps those values for callers to read back. The out-of-memory message states the size
 * asked for in a readable unit.
 */
#include "base/errors.h"

#include <cstdio>

namespace fringel {

// For example, index 5 on a 3-element array gives "Index 5 is out of range (array length 3)".
DynArrayOutOfRange::DynArrayOutOfRange(std::int64_t index, std::int64_t length)
    : FringelError("Index " + std::to_string(index) + " is out of range (array length " +
                   std::to_string(length) + ")"),
      index_(index), length_(length) {}

ConversionError::ConversionError(std::string text, const std::string& kind)
    : FringelError("'" + text + "' is not a valid " + kind + " value"), text_(std::move(text)) {}

namespace {

// "1.5 GB", "12 MB", "900 bytes": enough digits to judge the size.
std::string sizeText(std::uint64_t bytes) {
    // Bytes are divided by 1000 per unit, up to TB at most, so 1500000000 bytes becomes 1.5 GB.
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char buf[32];
    // Plain bytes print as a whole number ("900 bytes"); larger sizes keep three significant
    // digits, so 12345678 bytes becomes "12.3 MB".
    std::snprintf(buf, sizeof buf, unit == 0 ? "%.0f %s" : "%.3g %s", value, units[unit]);
    return buf;
}

} // namespace

OutOfMemoryError::OutOfMemoryError(std::uint64_t bytes, const std::string& purpose)
    : FringelError("Not enough memory for " + purpose + ": it needs " + sizeText(bytes)),
      bytes_(bytes) {}

FileError::FileError(std::string fileName, const std::string& reason)
    : FringelError("Cannot use file \"" + fileName + "\": " + reason),
      fileName_(std::move(fileName)), reason_(reason) {}

} // namespace fringel
