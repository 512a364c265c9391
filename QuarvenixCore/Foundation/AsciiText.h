#pragma once

#include <cstddef>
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

/// Whether `text` is `lowered` once A to Z are made a to z: `asciiLowered(text) == lowered`
/// without making the lowered copy.
inline bool equalsLowered(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowered[i]) return false;
  }
  return true;
}

}  // namespace qx
