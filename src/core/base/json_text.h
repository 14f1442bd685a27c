// Pieces of JSON text written by hand, where the layout of the output is part of what callers
// read: strings escaped and lists of numbers with the shortest digits that read back the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fringel {

// A text as the inside of a JSON string: quotes, backslashes and control characters escaped.
std::string jsonEscaped(std::string_view text);

// ["a", "b"] and [1.5, 2]: ", " between the items.
std::string jsonTextList(const std::vector<std::string>& texts);
std::string jsonNumberList(const std::vector<double>& values);

} // namespace fringel
