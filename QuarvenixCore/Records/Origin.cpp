/*
 * Builds origins with tidied labels, derives their grouping key and screen title, and converts
 * them to and from JSON. The label rules run in the three-argument constructor alone: decoding
 * fills a default origin field by field. The kind words from toString serve both key() and the
 * JSON, and originKindFromString must accept the same words, or written origins could not be read
 * back.
 */
#include "Records/Origin.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

/// The first `count` user-perceived characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
  if (count == 0) return {};
  // One character more than wanted is asked for, which tells a text of exactly 80 characters,
  // returned whole, from one of 81, which is cut.
  const auto characters = graphemes(text, count + 1);
  if (characters.size() <= count) return text;
  const std::string_view last = characters[count - 1];
  // The pieces are views into `text`, so the end of the last kept one less the start of `text` is
  // the byte length to keep, and no multi-byte character is split.
  return text.substr(0, static_cast<std::size_t>(last.data() + last.size() - text.data()));
}

}  // namespace

Origin::Origin(Kind kind, std::string id, std::optional<std::string> label) : kind(kind), id(std::move(id)) {
  if (label && !label->empty()) this->label = firstCharacters(*label, maxLabelLength);
}

std::string Origin::key() const {
  // Asked once a trip by the checks: made in one piece where it has no label to lower.
  const std::string_view kindText = toString(kind);
  std::string out;
  out.reserve(kindText.size() + 1 + id.size());
  out += kindText;
  out += ':';
  out += id;
  // App and chain labels stay out of the key, so two app origins with one id share a key though ==
  // tells them apart. A site with id "host" and label "News" gives "site:host/news".
  if (kind == Kind::site && label) {
    out += '/';
    out += lowercased(*label);
  }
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
  // Filled aside and moved over last, so a throw leaves the caller's origin untouched.
  Origin out;
  out.kind = *parsed;
  out.id = json_coding::text(json, "id");
  out.label = json_coding::optionalText(json, "label");
  origin = std::move(out);
}

}  // namespace qx
