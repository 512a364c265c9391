/*
 * Builds looks, collects the rules that said no in a check, and codes looks as JSON. Sources
 * travel as texts from one table that serves both directions. Reading and writing each work on a
 * local value that is handed over at the end, so a failure while it is being built leaves the
 * target alone.
 */
#include "Records/Look.h"

#include <array>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/PreTradeCheck.h"

namespace qx {
namespace {

// Indexed by the numeric value of Look::Source, so the order must match the enum's; a new source
// needs its text at the same position here.
constexpr std::array<std::string_view, 5> kSources = {"browser", "copied", "menuBar", "shortcut", "phone"};

}  // namespace

Look::Look(std::string id, AssetID asset, Date at, std::optional<Source> source, std::optional<std::string> symbol,
           std::optional<double> capAtLook, std::vector<std::string> ruleSaidNo, std::optional<Origin> origin)
    : id(std::move(id)),
      asset(std::move(asset)),
      at(at),
      symbol(std::move(symbol)),
      capAtLook(capAtLook),
      ruleSaidNo(std::move(ruleSaidNo)),
      origin(std::move(origin)) {
  // An unknown source leaves the list empty; samples and unpriceable also stay absent after this
  // constructor.
  if (source) sources.push_back(*source);
}

std::vector<std::string> Look::saidNo(const PreTradeCheck& check) {
  std::vector<std::string> ids;
  for (const auto& line : check.lines)
    if (line.state.kind == PreTradeCheck::State::Case::no) ids.push_back(line.id());
  return ids;
}

std::string_view toString(Look::Source source) { return kSources[static_cast<size_t>(source)]; }

std::optional<Look::Source> lookSourceFromString(std::string_view text) {
  // The reverse of toString: the position of the matching text is the enum value, so "menuBar" at
  // index 2 gives Source::menuBar. The match is exact, including case.
  for (size_t i = 0; i < kSources.size(); ++i)
    if (kSources[i] == text) return static_cast<Look::Source>(i);
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Look& look) {
  nlohmann::json sources = nlohmann::json::array();
  for (auto source : look.sources) sources.push_back(toString(source));
  nlohmann::json built{{"id", look.id},
                       {"asset", look.asset},
                       {"at", json_coding::encodeDate(look.at)},
                       {"sources", std::move(sources)},
                       {"ruleSaidNo", look.ruleSaidNo}};
  json_coding::putOptional(built, "symbol", look.symbol);
  json_coding::putOptional(built, "capAtLook", look.capAtLook);
  json_coding::putOptional(built, "samples", look.samples);
  json_coding::putOptional(built, "unpriceable", look.unpriceable);
  json_coding::putOptional(built, "origin", look.origin);
  // Handed over last and through assignFinite, because nlohmann would otherwise write a number
  // that is not finite as null.
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, Look& look) {
  Look out;
  out.id = json_coding::text(j, "id");
  out.asset = json_coding::member(j, "asset").get<AssetID>();
  out.at = json_coding::date(j, "at");
  for (const auto& text : json_coding::texts(j, "sources")) {
    auto source = lookSourceFromString(text);
    // One unknown source fails the whole look rather than being skipped.
    if (!source) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Source from invalid String value " + text);
    out.sources.push_back(*source);
  }
  out.symbol = json_coding::optionalText(j, "symbol");
  out.capAtLook = json_coding::optionalNumber(j, "capAtLook");
  out.ruleSaidNo = json_coding::texts(j, "ruleSaidNo");
  if (const auto* samples = json_coding::optionalMember(j, "samples")) {
    // Without this check a value that is no array would surface as the library's own type_error
    // instead of a DecodingError.
    if (!samples->is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"samples\".");
    out.samples = samples->get<std::vector<PricePath::Sample>>();
  }
  out.unpriceable = json_coding::optionalText(j, "unpriceable");
  if (const auto* origin = json_coding::optionalMember(j, "origin")) out.origin = origin->get<Origin>();
  look = std::move(out);
}

}  // namespace qx
