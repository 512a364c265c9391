#include "Foundation/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <climits>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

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

/// Plain ASCII text (most names, codes and cells) mapped to `toUpper` case, which the root
/// locale's rules map as ASCII does, without the round trip through UTF-16; none for any
/// other text.
std::optional<std::string> asciiCased(std::string_view text, bool toUpper) {
  std::string result(text);
  const char from = toUpper ? 'a' : 'A';
  for (auto& c : result) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c >= from && c <= from + 25) c = static_cast<char>(c ^ 0x20);
  }
  return result;
}

}  // namespace

std::string validUTF8(std::string_view bytes) {
  std::string out;
  unicode(bytes).toUTF8String(out);
  return out;
}

void eachGrapheme(std::string_view text, const std::function<bool(std::string_view)>& take) {
  if (text.empty()) return;
  // Breaking the UTF-8 text in place gives byte offsets, so no piece is converted, and the
  // walk stops as soon as the caller has what it needs: a huge text costs only what is kept.
  UErrorCode status = U_ZERO_ERROR;
  UText* source = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_SUCCESS(status) && characters) characters->setText(source, status);
  try {
    if (U_FAILURE(status) || !characters) {
      // Without break rules every byte stands alone; only a broken ICU gets here.
      for (std::size_t i = 0; i < text.size(); ++i)
        if (!take(text.substr(i, 1))) break;
    } else {
      int32_t start = characters->first();
      for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next())
        if (!take(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)))) break;
    }
  } catch (...) {
    characters.reset();
    utext_close(source);
    throw;
  }
  characters.reset();
  utext_close(source);
}

std::vector<std::string_view> graphemes(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> out;
  if (limit == 0) return out;
  eachGrapheme(text, [&](std::string_view character) {
    out.push_back(character);
    return out.size() < limit;
  });
  return out;
}

std::vector<std::string_view> graphemes(std::string_view text) {
  return graphemes(text, std::numeric_limits<std::size_t>::max());
}

std::string lowercased(std::string_view text) {
  if (auto out = asciiCased(text, false)) return std::move(*out);
  std::string out;
  unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string uppercased(std::string_view text) {
  if (auto out = asciiCased(text, true)) return std::move(*out);
  std::string out;
  unicode(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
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

std::size_t leadingInvisibleLength(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto size = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  int32_t offset = 0;
  while (offset < size) {
    int32_t next = offset;
    UChar32 point = 0;
    U8_NEXT(bytes, next, size, point);
    if (point < 0 || !(u_isUWhiteSpace(point) || u_charType(point) == U_FORMAT_CHAR)) break;
    offset = next;
  }
  return static_cast<std::size_t>(offset);
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString normal = normalizer->normalize(unicode(text), status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

}  // namespace qx
