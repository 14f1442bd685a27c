// Where a project's values stop matching its header: the first place in the body (layer by
// layer, each column top to bottom) where a value could not be read or where the text holds
// more than the header declares. Opening reports it; the caller decides what to do with a
// document whose values are not all read.
#pragma once

#include <cstdint>
#include <string>

namespace fringel {

struct ProjectFault {
    enum class Kind {
        kNoNumber,          // the file ends early or holds text where a number belongs
        kStrayText,         // a number followed by a character that is no separator
        kLineMismatch,      // a line that holds more than the rest of its column (or than the
                            // layer's number): a line is missing or split
        kExtraValues,       // numbers after the last value the header declares
        kBeyondFloatRange,  // a number larger than the largest float
        kNotFinite,         // "inf", "nan" and the like
        kDamagedPlanesFile, // the exact planes of a merged layer (its file beside the project)
                            // cannot be read whole: the layer keeps the six-digit values
                            // without its sigma, count and flags
    };
    std::string file;
    Kind kind = Kind::kNoNumber;
    std::int32_t layer = 0;
    std::int32_t column = -1; // -1: the number of the layer
    std::int32_t row = 0;
    // How many of the declared values were not read (and are 0), and how many were declared
    // (channel 0 of every layer).
    std::int64_t valuesNotRead = 0;
    std::int64_t valuesDeclared = 0;
    std::string reason; // why a planes file cannot be read
};

// The one sentence every caller shows, for instance "p.mdt: no number at layer 0, column 5,
// row 2 (the file ends early or holds text there); 470 of 3072 values were not read and are 0".
std::string describeProjectFault(const ProjectFault& fault);

} // namespace fringel
