/*
 * Reads UTF-8 one sequence at a time, and builds trimming and validity tests on that. `decodeUtf8`
 * is the base: its length moves the callers forward, and its 0 stops them at a broken sequence.
 * The address test and the splitter work on plain bytes instead.
 */
#include "Foundation/TextTrim.h"

#include <cstdint>

namespace qx {
namespace {

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// `pos` must lie inside `s`, as the first byte is read unchecked; the later ones are read only
// after the length test.
size_t decodeUtf8(std::string_view s, size_t pos, char32_t& out) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t length;
  char32_t c;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // `minimum` turns away overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
  // reach.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return length;
}

std::string_view trimWhitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    size_t n = decodeUtf8(text, begin, c);
    if (n == 0 || !isSpace(c)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t c;
    size_t n = decodeUtf8(text, start, c);
    // The sequence must fill the bytes stepped over exactly. U+3000 is E3 80 80: two steps back
    // reach E3 and the length 3 fits, while a stray trailing 80 decodes to 0 and ends the trim.
    if (n != end - start || !isSpace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

template <class Accept>
bool everyCharacter(std::string_view bytes, Accept accept) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t c;
    size_t n = decodeUtf8(bytes, pos, c);
    if (n == 0 || !accept(c)) return false;
    pos += n;
  }
  return true;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  return everyCharacter(bytes, [](char32_t) { return true; });
}

bool isPrintableUtf8(std::string_view bytes) {
  return everyCharacter(bytes, [](char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); });
}

bool isPlainAddress(std::string_view text, std::size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// The pieces are views into `text`, so its letters must outlive them. "a,,b" gives "a" and "b".
std::vector<std::string_view> splitPieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto at = text.find(separator);
    const auto piece = text.substr(0, at);
    if (!piece.empty()) out.push_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace qx
