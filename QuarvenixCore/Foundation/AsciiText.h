#pragma once

#include <string>
#include <string_view>

namespace qx {

/// The text with A to Z made a to z and every other byte kept: hex digits, addresses and
/// topics compare this way whatever case the source wrote them in.
inline std::string asciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qx
