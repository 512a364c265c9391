#pragma once

#include <string>

namespace qx::rule_text {

/// A whole number written in decimal digits, at any size and without converting it to an
/// integer ("3", "-200", "100000000000000000000"); -0 is "0". Not a number gives "nan",
/// infinities "inf" and "-inf".
std::string wholeText(double value);

/// A number as rule text writes it: within 1e-9 of a whole number, that whole number;
/// otherwise four decimals with the trailing zeros and a trailing point removed ("0.5",
/// "1.2346"). "." is always the decimal point.
std::string numberText(double value);

/// Whether a value equals itself rounded half away from zero.
bool isWhole(double value);

}  // namespace qx::rule_text
