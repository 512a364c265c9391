#include "Foundation/DecimalText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qx {

std::optional<double> parseDecimalText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // A leading "+" is allowed (the C library's reading takes it); from_chars does not, so it
  // is stepped over here, but only once: "+-1" is no number.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace qx
