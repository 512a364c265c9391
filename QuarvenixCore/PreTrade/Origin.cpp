/*
 * Names where a trade idea came from: an app, a site or a chain, with an id and an optional label.
 * The constructor cuts a label to its length limit, and key() and title() then derive the matching
 * text and the shown text from the same three fields. The JSON functions write the kind as the
 * word from toString, and reading goes back through originKindFromString, so the two word lists
 * must stay in step.
 */
#include "PreTrade/Origin.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

/// The first `count` user-perceived characters (grapheme clusters) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the text comes back whole, so the length limit holds only while ICU
  // can supply one.
  if (U_FAILURE(status) || !characters) return text;
  characters->setText(unicode);
  std::size_t seen = 0;
  int32_t end = characters->first();
  for (int32_t next = characters->next(); next != icu::BreakIterator::DONE; next = characters->next()) {
    // The check comes before the boundary is taken, so a count of 2 on "abc" stops with end at 2
    // and gives "ab", and a count of 0 gives an empty text.
    if (seen == count) break;
    end = next;
    ++seen;
  }
  if (end >= unicode.length()) return text;
  std::string out;
  unicode.tempSubString(0, end).toUTF8String(out);
  return out;
}

}  // namespace

Origin::Origin(Kind kind, std::string id, std::optional<std::string> label) : kind(kind), id(std::move(id)) {
  if (label && !label->empty()) this->label = firstCharacters(*label, maxLabelLength);
}

std::string Origin::key() const {
  std::string out = std::string(toString(kind)) + ":" + id;
  // Lowercasing makes site labels that differ only in case share a key: id "a" with label "News"
  // gives "site:a/news". An app's label never enters its key.
  if (kind == Kind::site && label) out += "/" + lowercased(*label);
  return out;
}

std::string Origin::title() const {
  switch (kind) {
    case Kind::app: return label.value_or(id);
    case Kind::site: return label ? id + " · " + *label : id;
    case Kind::chain:
      // Translator: A source of tokens: buys that the chain did not complete
      return L10n("Buys that didn't complete");
  }
  return id;
}

std::string_view toString(Origin::Kind kind) {
  switch (kind) {
    case Origin::Kind::app: return "app";
    case Origin::Kind::site: return "site";
    case Origin::Kind::chain: return "chain";
  }
  return "app";
}

std::optional<Origin::Kind> originKindFromString(std::string_view text) {
  if (text == "app") return Origin::Kind::app;
  if (text == "site") return Origin::Kind::site;
  if (text == "chain") return Origin::Kind::chain;
  return std::nullopt;
}

void to_json(nlohmann::json& json, const Origin& origin) {
  json = nlohmann::json::object();
  json["kind"] = toString(origin.kind);
  json["id"] = origin.id;
  if (origin.label) json["label"] = *origin.label;
}

void from_json(const nlohmann::json& json, Origin& origin) {
  json_coding::requireObject(json, "origin");
  std::string kind = json_coding::text(json, "kind");
  auto parsed = originKindFromString(kind);
  if (!parsed) throw DecodingError::dataCorrupted("Unknown origin kind \"" + kind + "\"");
  // Filled aside and moved in last, so a field that throws leaves the caller's origin unchanged.
  Origin out;
  out.kind = *parsed;
  out.id = json_coding::text(json, "id");
  out.label = json_coding::optionalText(json, "label");
  origin = std::move(out);
}

}  // namespace qx
