/*
 * Builds JSON strings and lists piece by piece; both lists are bracketed, so an empty vector gives
 * "[]".
 */
#include "base/json_text.h"

#include "base/number_text.h"

#include <cstdio>

namespace fringel {

std::string jsonEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string jsonTextList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += i ? ", \"" : "\"";
        out += jsonEscaped(texts[i]);
        out += '"';
    }
    return out + ']';
}

std::string jsonNumberList(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        // Values that are not finite come out as null.
        out += exactNumber(values[i]);
    }
    return out + ']';
}

} // namespace fringel
