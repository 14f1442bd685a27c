// The colour order of connecting and filtering: which byte of a 24-bit pixel (blue, green,
// red) is used, or all three ("RGB").
#pragma once

#include <optional>
#include <string_view>

namespace fringel {

// None when nothing is chosen. The values are the "Colour" list's item indices.
enum class ColorOrder : int { None = -1, Red = 0, Green = 1, Blue = 2, Rgb = 3 };

// The byte of a blue, green, red pixel that a colour order selects: Red byte 2, Green 1,
// Blue 0; none for RGB and None.
inline std::optional<int> channelByte(ColorOrder order) {
    switch (order) {
    case ColorOrder::Red:
        return 2;
    case ColorOrder::Green:
        return 1;
    case ColorOrder::Blue:
        return 0;
    default:
        return std::nullopt;
    }
}

// The order named "red", "green", "blue" or (when `allowRgb`) "rgb"; nullopt for other text.
inline std::optional<ColorOrder> colorOrderNamed(std::string_view name, bool allowRgb) {
    if (name == "red") return ColorOrder::Red;
    if (name == "green") return ColorOrder::Green;
    if (name == "blue") return ColorOrder::Blue;
    if (allowRgb && name == "rgb") return ColorOrder::Rgb;
    return std::nullopt;
}

} // namespace fringel
