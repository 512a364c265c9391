#include "Foundation/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <climits>
#include <memory>

namespace qx {
namespace {

icu::UnicodeString unicode(std::string_view text) {
  // Longer texts than an int32_t can count are cut: no rule text or name comes near that.
  const auto size = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), size));
}

UChar32 firstCodePoint(std::string_view character) {
  if (character.empty()) return U_SENTINEL;
  int32_t offset = 0;
  UChar32 point = 0;
  const auto size = static_cast<int32_t>(std::min<std::size_t>(character.size(), 8));
  U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset, size, point);
  return point;
}

}  // namespace

std::vector<std::string> graphemes(std::string_view text) {
  std::vector<std::string> out;
  const icu::UnicodeString source = unicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !characters) {
    // Without break rules every code point stands alone.
    for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
      std::string piece;
      source.tempSubString(i, source.moveIndex32(i, 1) - i).toUTF8String(piece);
      out.push_back(std::move(piece));
    }
    return out;
  }
  characters->setText(source);
  int32_t start = characters->first();
  for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
    std::string piece;
    source.tempSubString(start, end - start).toUTF8String(piece);
    out.push_back(std::move(piece));
  }
  return out;
}

std::string lowercased(std::string_view text) {
  std::string out;
  unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool isLetterOrNumber(std::string_view character) {
  const UChar32 point = firstCodePoint(character);
  if (point < 0) return false;
  return u_isalpha(point) || (U_GET_GC_MASK(point) & U_GC_N_MASK) != 0;
}

bool isWhiteSpace(std::string_view character) {
  const UChar32 point = firstCodePoint(character);
  return point >= 0 && u_isUWhiteSpace(point);
}

}  // namespace qx
