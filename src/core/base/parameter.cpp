/*
 * Fills the placeholders of a parameter's help with its numbers: integers by std::to_string, a
 * number parameter's default by formatGeneral with a point.
 */
#include "base/parameter.h"

#include "base/number_text.h"

namespace fringel {

namespace {

std::string replaced(std::string text, const std::string& name, const std::string& value) {
    // The search resumes after the inserted value, so a value holding the placeholder's own text
    // is not expanded again; every other occurrence is replaced.
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

} // namespace

std::string helpOf(const IntParameter& p) {
    std::string text = replaced(p.help, "{low}", std::to_string(p.low));
    text = replaced(text, "{high}", std::to_string(p.high));
    return replaced(text, "{default}", std::to_string(p.initial));
}

std::string helpOf(const NumberParameter& p) {
    const std::string text = replaced(p.help, "{range}", rangeText(p.range));
    return replaced(text, "{default}", formatGeneral(p.initial, 15, '.'));
}

} // namespace fringel
