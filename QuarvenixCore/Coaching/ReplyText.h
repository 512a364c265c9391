#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Foundation/UnicodeText.h"

namespace qx {

/// The first `limit` bytes of an advisor's error text, read as UTF-8: a character that the
/// cut (or an earlier cap on the bytes kept) split at the end is dropped whole; a text that is
/// not valid UTF-8 otherwise gives the empty text.
inline std::string replyPrefix(std::string_view bytes, std::size_t limit = std::string_view::npos) {
  bytes = bytes.substr(0, limit);
  // Step back over at most three continuation bytes to the lead byte of the last character.
  std::size_t lead = bytes.size();
  for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
    --lead;
    if ((static_cast<unsigned char>(bytes[lead]) & 0xC0) != 0x80) break;
  }
  if (lead < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[lead]);
    const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    if (bytes.size() - lead < length) bytes = bytes.substr(0, lead);
  }
  const std::string text(bytes);
  return validUTF8(text) == text ? text : std::string();
}

}  // namespace qx
