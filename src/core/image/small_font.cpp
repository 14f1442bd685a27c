/*
 * Draws text in a small built-in font. The text is decoded from UTF-8 into code points, each code
 * point is looked up in the glyph table, and each glyph's 5×7 grid is drawn scaled by a whole
 * factor, one advance of kAdvance × scale per code point. smallFontMeasure and smallFontPainter
 * return closures that capture scale. Both count every decoded code point, including those without
 * a glyph, so the measured width matches the painted width.
 */
#include "image/small_font.h"

#include <array>
#include <cstdint>

namespace fringel {

namespace {

// A glyph: seven rows of five pixels, the highest of the five bits the leftmost.
struct Glyph {
    // The code point that the glyph draws.
    char32_t code;
    // Rows from top to bottom; only the low five bits are read.
    std::array<std::uint8_t, 7> rows;
};

// Different codes may share identical rows, as the hyphen and the minus sign do.
constexpr Glyph kGlyphs[] = {
    {U'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {U'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {U'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {U'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {U'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {U'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {U'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {U'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {U'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {U'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {U'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {U')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {U'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {U'\u2212', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, // minus sign
    {U',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {U';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {U'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {U'\u00BD', {0x10, 0x12, 0x14, 0x0B, 0x11, 0x02, 0x07}}, // one half
    {U' ', {0, 0, 0, 0, 0, 0, 0}},
};

constexpr int kAdvance = 6; // five pixels and a gap

// A linear scan. It returns null for a character not in the table, and the painter leaves that
// cell blank.
const Glyph* glyphOf(char32_t code) {
    for (const Glyph& g : kGlyphs)
        if (g.code == code) return &g;
    return nullptr;
}

// The code points of a UTF-8 text; a malformed byte stands for itself.
std::u32string decode(const std::string& text) {
    std::u32string codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes: 0xF0 and up gives 3, 0xE0 and up
        // gives 2, 0xC0 and up gives 1.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // A sequence that would run past the end is dropped, and its lead byte stands alone as a
        // code point.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;
        // The mask 0x3F >> extra keeps the lead byte's payload bits. For example, C2 BD gives
        // 0x02, then (0x02 << 6) | 0x3D = 0xBD.
        char32_t code = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return codes;
}

} // namespace

TextMeasure smallFontMeasure(int scale) {
    return [scale](const std::string& text) {
        // For example, "1.5" at scale 2 is 3 × 6 × 2 = 36 pixels wide.
        return static_cast<int>(decode(text).size()) * kAdvance * scale;
    };
}

TextPainter smallFontPainter(int scale) {
    return [scale](Bitmap& target, int x, int y, const std::string& text, Rgb color,
                   std::optional<Rgb> background) {
        Canvas canvas(target);
        const std::u32string codes = decode(text);
        // The background is filled first, so the glyph pixels are drawn over it.
        if (background) {
            canvas.setBrush(background);
            canvas.fillRect(x - scale, y - scale,
                            x + static_cast<int>(codes.size()) * kAdvance * scale, y + 8 * scale);
        }
        for (std::size_t c = 0; c < codes.size(); ++c) {
            const Glyph* glyph = glyphOf(codes[c]);
            if (!glyph) continue;
            // The position comes from the code point's index, so a character without a glyph still
            // takes up its advance, as in smallFontMeasure.
            const int left = x + static_cast<int>(c) * kAdvance * scale;
            // 0x10 >> col tests bit 4 for column 0, the leftmost pixel. Each set font pixel
            // becomes a scale × scale square.
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (glyph->rows[static_cast<std::size_t>(row)] & (0x10 >> col))
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                canvas.setPixel(left + col * scale + dx, y + row * scale + dy,
                                                color);
        }
    };
}

} // namespace fringel
