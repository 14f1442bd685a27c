// Texts of measured values: a value with a standard uncertainty is shown as a scientist writes
// it, the uncertainty rounded to two significant digits and the value to the same decimal place
// ("0,092 ± 0,015", "3531 ± 59"); a value without one keeps six significant digits. Files keep
// every digit; these texts are for the screen and for reading aloud.
#pragma once

#include <string>

namespace fringel {

struct ValueWithSigma {
    std::string value;
    std::string sigma;
};

// `value` and `sigma` rounded together. A sigma that is zero, negative or not finite carries no
// rounding: the value keeps six significant digits and the sigma is written as it is ("0",
// "NAN"). Each text is in fixed notation while it stays short (no more than 7 digits before the
// separator, no more than 9 after it), else a mantissa that keeps its digits and "E" ("5,0E-11").
ValueWithSigma formatValueSigma(double value, double sigma, char separator = ',');

// "value ± sigma", rounded as formatValueSigma rounds.
std::string formatPlusMinus(double value, double sigma, char separator = ',');

// A measured value without a sigma: six significant digits.
std::string formatMeasured(double value, char separator = ',');

} // namespace fringel
