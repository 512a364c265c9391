#include "Records/ThesisClass.h"

#include <array>
#include <nlohmann/json.hpp>

#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

constexpr std::array<std::string_view, 4> kClasses = {"scalp", "curve", "narrative", "reversion"};
constexpr std::array<std::string_view, 3> kAnchors = {"price", "time", "roomExit"};

}  // namespace

std::string_view toString(ThesisClass thesis) { return kClasses[static_cast<size_t>(thesis)]; }

std::optional<ThesisClass> thesisClassFromString(std::string_view text) {
  for (size_t i = 0; i < kClasses.size(); ++i)
    if (kClasses[i] == text) return static_cast<ThesisClass>(i);
  return std::nullopt;
}

std::string_view toString(ThesisAnchor::Case kind) { return kAnchors[static_cast<size_t>(kind)]; }

const std::vector<ThesisClass>& allThesisClasses() {
  static const std::vector<ThesisClass> all = {ThesisClass::scalp, ThesisClass::curve, ThesisClass::narrative,
                                               ThesisClass::reversion};
  return all;
}

std::int64_t key(ThesisClass thesis) { return static_cast<std::int64_t>(thesis) + 1; }

std::string title(ThesisClass thesis) {
  switch (thesis) {
    // A kind of trade: in and out within minutes
    case ThesisClass::scalp: return L10n("Scalp");
    // A kind of trade: bought on a launch curve to sell when it moves to a pool
    case ThesisClass::curve: return L10n("Curve graduation");
    // A kind of trade: held for days on a story
    case ThesisClass::narrative: return L10n("Narrative swing");
    // A kind of trade: bought after a fall, to sell on the way back
    case ThesisClass::reversion: return L10n("Mean reversion");
  }
  return L10n("Scalp");
}

double holdLimit(ThesisClass thesis) {
  switch (thesis) {
    case ThesisClass::scalp: return 900;
    case ThesisClass::curve: return 7'200;
    case ThesisClass::narrative: return 259'200;
    case ThesisClass::reversion: return 86'400;
  }
  return 900;
}

ThesisAnchor defaultAnchor(ThesisClass thesis) {
  switch (thesis) {
    case ThesisClass::scalp: return {ThesisAnchor::Case::time, 900};
    case ThesisClass::curve: return {ThesisAnchor::Case::roomExit, 0.5};
    case ThesisClass::narrative: return {ThesisAnchor::Case::price, -0.3};
    case ThesisClass::reversion: return {ThesisAnchor::Case::price, -0.12};
  }
  return {ThesisAnchor::Case::time, 900};
}

std::string ThesisAnchor::text() const {
  switch (kind) {
    // Where a thesis is wrong: a price
    case ThesisAnchor::Case::price: return L10n("at %@", {Fmt::pct(value, true)});
    // Where a thesis is wrong: a time
    case ThesisAnchor::Case::time: return L10n("after %@", {Fmt::duration(value)});
    // Where a thesis is wrong: when this share of the wallets that bought beside the trader has sold
    case ThesisAnchor::Case::roomExit: return L10n("when %@ of the room has sold", {Fmt::pct(value)});
  }
  return {};
}

void to_json(nlohmann::json& j, ThesisClass thesis) { j = toString(thesis); }

void from_json(const nlohmann::json& j, ThesisClass& thesis) {
  auto text = json_coding::toText(j, "thesis");
  auto parsed = thesisClassFromString(text);
  if (!parsed) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize ThesisClass from invalid String value " + text);
  thesis = *parsed;
}

void to_json(nlohmann::json& j, const ThesisAnchor& anchor) {
  j = nlohmann::json{{toString(anchor.kind), nlohmann::json{{"_0", anchor.value}}}};
}

void from_json(const nlohmann::json& j, ThesisAnchor& anchor) {
  json_coding::requireObject(j, "anchor");
  std::optional<size_t> found;
  int count = 0;
  for (size_t i = 0; i < kAnchors.size(); ++i)
    if (j.contains(kAnchors[i])) {
      found = i;
      ++count;
    }
  if (count != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const auto& payload = j.at(kAnchors[*found]);
  anchor = ThesisAnchor{static_cast<ThesisAnchor::Case>(*found), json_coding::number(payload, "_0")};
}

}  // namespace qx
