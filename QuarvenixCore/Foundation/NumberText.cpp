#include "Foundation/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "Foundation/NumberText.h"

namespace qx::rule_text {
namespace {

std::string fixed(double value, int precision) {
  // The largest double written out in full takes 309 digits, plus sign, point and decimals.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (error != std::errc{}) return "nan";
  return std::string(buffer, end);
}

}  // namespace

std::string wholeText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return "0";
  return fixed(value, 0);
}

std::string numberText(double value) {
  if (!std::isfinite(value)) return wholeText(value);
  const double whole = std::round(value);
  if (std::abs(value - whole) <= 1e-9) return wholeText(whole);
  std::string text = fixed(value, 4);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A value such as -0.00001 writes as "-0.0000" and trims down to a negative zero.
  if (text == "-0") return "0";
  return text;
}

bool isWhole(double value) { return std::round(value) == value; }

}  // namespace qx::rule_text
