/*
 * Cleans a trade's tags and note and codes them as JSON. TripNote::make holds the cleaning rules,
 * and from_json goes through it, so stored text is held to the same rules as typed text. Cleaning
 * a second time changes nothing.
 */
#include "Records/TripNote.h"

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

// Positions count UTF-16 units, and moveIndex32 steps over a surrogate pair as a whole. For text
// that is all white space the first loop reaches the end, the second does not run, and the result
// is empty.
icu::UnicodeString trimmed(const icu::UnicodeString& text, bool lineBreaksToo) {
  auto drop = [&](UChar32 c) { return isSpaceOrTab(c) || (lineBreaksToo && isLineBreak(c)); };
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && drop(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    int32_t before = text.moveIndex32(end, -1);
    if (!drop(text.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(text, start, end - start);
}

/// The form two tags are compared in: lower case (the same in every locale), then
/// canonically composed, so "é" written either way is one tag.
icu::UnicodeString foldedForm(icu::UnicodeString text) {
  text.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without the normalizer the lower-case text still serves for comparing, only differently
  // composed letters then count as different.
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = nfc->normalize(text, status);
  return U_FAILURE(status) ? text : out;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

TripNote TripNote::make(const std::vector<std::string>& tags, std::string_view note) {
  TripNote out;
  std::vector<icu::UnicodeString> seen;
  for (const auto& tag : tags) {
    icu::UnicodeString clean = trimmed(icu::UnicodeString::fromUTF8(tag), true);
    if (clean.isEmpty()) continue;
    // The folded form is used for comparing only. The first spelling is kept: " Fomo", "fomo" and
    // "" leave the single tag "Fomo".
    icu::UnicodeString folded = foldedForm(clean);
    bool repeat = false;
    for (const auto& earlier : seen) repeat = repeat || earlier == folded;
    if (repeat) continue;
    seen.push_back(folded);
    out.tags.push_back(utf8(clean));
  }
  // One line: pieces between line breaks, empty ones dropped, joined by one space.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(note.data(), static_cast<int32_t>(note.size())));
  icu::UnicodeString joined;
  icu::UnicodeString piece;
  auto flush = [&] {
    // Keeps a CR LF pair from adding two spaces: the LF finds the piece already empty, so "a", CR,
    // LF, "b" gives "a b".
    if (piece.isEmpty()) return;
    if (!joined.isEmpty()) joined.append(u' ');
    joined.append(piece);
    piece.remove();
  };
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    UChar32 c = text.char32At(i);
    if (isLineBreak(c)) flush();
    else piece.append(c);
  }
  // The last piece has no line break after it to trigger this.
  flush();
  out.note = utf8(trimmed(joined, false));
  return out;
}

void to_json(nlohmann::json& j, const TripNote& note) { j = nlohmann::json{{"tags", note.tags}, {"note", note.note}}; }

void from_json(const nlohmann::json& j, TripNote& note) {
  json_coding::requireObject(j, "note");
  std::vector<std::string> tags;
  // Missing tags or a missing note read as empty, not as an error.
  if (const auto* value = json_coding::optionalMember(j, "tags")) tags = json_coding::toTexts(*value, "tags");
  std::string text = json_coding::optionalText(j, "note").value_or("");
  note = TripNote::make(tags, text);
}

}  // namespace qx
