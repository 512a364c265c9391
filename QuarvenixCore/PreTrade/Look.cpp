/*
 * Turns looks into JSON objects and back, with the source enum spelled as text. Writing leaves
 * absent optional fields out, and reading takes their absence as none, so a look survives the
 * round trip. Reading is strict: a wrong source or a samples value that is no array throws, and
 * the caller's look is assigned only once everything has been read.
 */
#include "PreTrade/Look.h"

#include <array>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

// Position is meaning here: toString indexes this table by the enumerator's value and
// lookSourceFromString casts the index back, so the order must follow Look::Source.
constexpr std::array<std::string_view, 5> kSources = {"browser", "copied", "menuBar", "shortcut", "phone"};

}  // namespace

std::string_view toString(Look::Source source) { return kSources[static_cast<size_t>(source)]; }

std::optional<Look::Source> lookSourceFromString(std::string_view text) {
  for (size_t i = 0; i < kSources.size(); ++i)
    if (kSources[i] == text) return static_cast<Look::Source>(i);
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Look& look) {
  nlohmann::json sources = nlohmann::json::array();
  for (auto source : look.sources) sources.push_back(toString(source));
  j = nlohmann::json{{"id", look.id},
                     {"asset", look.asset},
                     {"at", json_coding::encodeDate(look.at)},
                     {"sources", std::move(sources)},
                     {"ruleSaidNo", look.ruleSaidNo}};
  if (look.symbol) j["symbol"] = *look.symbol;
  if (look.capAtLook) j["capAtLook"] = *look.capAtLook;
  if (look.samples) j["samples"] = *look.samples;
  if (look.unpriceable) j["unpriceable"] = *look.unpriceable;
  if (look.origin) j["origin"] = *look.origin;
}

void from_json(const nlohmann::json& j, Look& look) {
  Look out;
  out.id = json_coding::text(j, "id");
  out.asset = json_coding::member(j, "asset").get<AssetID>();
  out.at = json_coding::date(j, "at");
  for (const auto& text : json_coding::texts(j, "sources")) {
    auto source = lookSourceFromString(text);
    // One unknown source rejects the whole look instead of being dropped; LookBook catches the
    // throw and keeps the line as raw text, so nothing is lost on its next rewrite.
    if (!source) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Source from invalid String value " + text);
    out.sources.push_back(*source);
  }
  out.symbol = json_coding::optionalText(j, "symbol");
  out.capAtLook = json_coding::optionalNumber(j, "capAtLook");
  out.ruleSaidNo = json_coding::texts(j, "ruleSaidNo");
  if (const auto* samples = json_coding::optionalMember(j, "samples")) {
    if (!samples->is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"samples\".");
    out.samples = samples->get<std::vector<PricePath::Sample>>();
  }
  out.unpriceable = json_coding::optionalText(j, "unpriceable");
  if (const auto* origin = json_coding::optionalMember(j, "origin")) out.origin = origin->get<Origin>();
  look = std::move(out);
}

}  // namespace qx
