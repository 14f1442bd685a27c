#include "base/uncertain_text.h"

#include "base/number_text.h"

#include <charconv>
#include <cmath>

namespace fringel {

namespace {

// The exact decimal digits of |v| (v = d0.d1d2... x 10^exponent); a double has at most 767.
struct ExactDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

ExactDigits exactDigits(double v) {
    char buf[800];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 770);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    ExactDigits out;
    if (text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') out.digits.push_back(c);
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    out.exponent);
    return out;
}

// |v| rounded to a multiple of 10^place, halves away from zero as people round by hand: the
// digits of that multiple ("" for zero).
std::string digitsAtPlace(const ExactDigits& x, int place) {
    const int kept = x.exponent - place + 1;
    if (kept < 0) return "";
    std::string digits = x.digits.substr(0, static_cast<std::size_t>(kept));
    digits.resize(static_cast<std::size_t>(kept), '0');
    const std::size_t next = static_cast<std::size_t>(kept);
    if (next < x.digits.size() && x.digits[next] >= '5') {
        int k = kept - 1;
        while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9')
            digits[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0)
            ++digits[static_cast<std::size_t>(k)];
        else
            digits.insert(digits.begin(), '1');
    }
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "" : digits.substr(first);
}

// The fixed text of (digits x 10^place) with `separator`; no sign on a rounded zero.
std::string fixedText(bool negative, std::string digits, int place, char separator) {
    if (digits.empty()) {
        if (place >= 0) return "0";
        return "0" + std::string(1, separator) + std::string(static_cast<std::size_t>(-place), '0');
    }
    if (place >= 0) {
        digits.append(static_cast<std::size_t>(place), '0');
    } else {
        const std::size_t decimals = static_cast<std::size_t>(-place);
        if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
        digits.insert(digits.size() - decimals, 1, separator);
    }
    return (negative ? "-" : "") + digits;
}

// The same as a mantissa that keeps every digit and an exponent ("5,0E-11").
std::string scientificText(bool negative, const std::string& digits, int place, char separator) {
    if (digits.empty()) return "0";
    std::string text = negative ? "-" : "";
    text += digits.front();
    if (digits.size() > 1) text += separator + digits.substr(1);
    return text + "E" + std::to_string(place + static_cast<int>(digits.size()) - 1);
}

// Fixed notation while the text stays short: at most 7 digits before the separator and 9
// after it.
std::string shortText(bool negative, const std::string& digits, int place, char separator) {
    const int exponent = digits.empty() ? place : place + static_cast<int>(digits.size()) - 1;
    return exponent >= 7 || place < -9 ? scientificText(negative, digits, place, separator)
                                       : fixedText(negative, digits, place, separator);
}

} // namespace

ValueWithSigma formatValueSigma(double value, double sigma, char separator) {
    if (!(sigma > 0) || !std::isfinite(sigma) || !std::isfinite(value))
        return {formatGeneral(value, 6, separator), formatGeneral(sigma, 2, separator)};
    const ExactDigits s = exactDigits(sigma);
    int place = s.exponent - 1; // two significant digits
    std::string sigmaDigits = digitsAtPlace(s, place);
    if (sigmaDigits.size() > 2) { // 99.7 rounds to 100: two digits are 1.0E2
        ++place;
        sigmaDigits = digitsAtPlace(s, place);
    }
    const ExactDigits v = exactDigits(value);
    const std::string valueDigits = digitsAtPlace(v, place);
    return {shortText(v.negative && !valueDigits.empty(), valueDigits, place, separator),
            shortText(false, sigmaDigits, place, separator)};
}

std::string formatPlusMinus(double value, double sigma, char separator) {
    const ValueWithSigma texts = formatValueSigma(value, sigma, separator);
    return texts.value + " \u00b1 " + texts.sigma;
}

std::string formatMeasured(double value, char separator) {
    return formatGeneral(value, 6, separator);
}

} // namespace fringel
