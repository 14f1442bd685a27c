// A setting a command offers the user, declared once beside the command's settings: its option
// on the command line, the name of its value there, its help, its range and its default. The
// command line reads its option and writes its help from it; the window gives its control the
// same range and start, so the two cannot disagree.
#pragma once

#include "base/number_range.h"

#include <cstdint>
#include <string>

namespace fringel {

// A whole number from low to high. In the help, "{low}", "{high}" and "{default}" stand for
// the numbers.
struct IntParameter {
    const char* option; // "--range"
    const char* value;  // "N"
    const char* help;   // "search range, {low}..{high} (default {default})"
    std::int32_t low;
    std::int32_t high;
    std::int32_t initial;
};

// A number within `range`. In the help, "{range}" stands for the range's text ("0 to 1000")
// and "{default}" for the default.
struct NumberParameter {
    const char* option;
    const char* value;
    const char* help;
    NumberRange range;
    double initial;
};

// The help with its numbers written in.
std::string helpOf(const IntParameter& parameter);
std::string helpOf(const NumberParameter& parameter);

} // namespace fringel
