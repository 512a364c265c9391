#include "Records/TradePlan.h"

#include <nlohmann/json.hpp>

#include "Foundation/HashCombine.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/TextTrim.h"
#include "Foundation/UnicodeText.h"

namespace qx {

namespace {

/// The reason as a plan keeps it: trimmed, its first `count` user-perceived characters,
/// none when empty.
std::optional<std::string> planReason(const std::optional<std::string>& why, std::size_t count) {
  if (!why) return std::nullopt;
  const std::string_view trimmed = trimWhitespace(*why);
  if (trimmed.empty()) return std::nullopt;
  const auto characters = graphemes(trimmed);
  if (characters.size() <= count) return std::string(trimmed);
  const std::string_view last = characters[count - 1];
  return std::string(trimmed.substr(0, static_cast<std::size_t>(last.data() + last.size() - trimmed.data())));
}

}  // namespace

TradePlan TradePlan::make(UUID id, AssetID asset, std::string symbol, Date madeAt, std::optional<double> stop,
                          std::optional<double> target, std::optional<double> maxHold, std::optional<double> size,
                          std::optional<std::string> why, std::optional<ThesisClass> thesis,
                          std::optional<ThesisAnchor> anchor) {
  TradePlan plan;
  plan.id = id;
  plan.asset = std::move(asset);
  plan.symbol = std::move(symbol);
  plan.madeAt = madeAt;
  plan.stop = stop;
  plan.target = target;
  plan.maxHold = maxHold;
  plan.size = size;
  plan.why = planReason(why, maxWhyLength);
  plan.thesis = thesis;
  plan.anchor = anchor;
  return plan;
}

bool TradePlan::isEmpty() const { return !stop && !target && !maxHold && !size && !why && !thesis; }

std::vector<RuleSpec> TradePlan::rules() const {
  std::vector<RuleSpec> out;
  if (stop) out.emplace_back(RuleSpec::PriceStop{*stop});
  if (target) out.emplace_back(RuleSpec::TakeProfit{*target});
  if (maxHold) out.emplace_back(RuleSpec::TimeStop{*maxHold});
  if (size) out.emplace_back(RuleSpec::SizeCap{*size, *size});
  return out;
}

std::optional<TradePlan::Stamp> TradePlan::stamp() const {
  if (!thesis) return std::nullopt;
  return Stamp{*thesis, anchor};
}

void to_json(nlohmann::json& j, const TradePlan& plan) {
  j = nlohmann::json{{"id", plan.id}, {"asset", plan.asset}, {"symbol", plan.symbol}, {"madeAt", json_coding::encodeDate(plan.madeAt)}};
  if (plan.stop) j["stop"] = *plan.stop;
  if (plan.target) j["target"] = *plan.target;
  if (plan.maxHold) j["maxHold"] = *plan.maxHold;
  if (plan.size) j["size"] = *plan.size;
  if (plan.why) j["why"] = *plan.why;
  if (plan.thesis) j["thesis"] = *plan.thesis;
  if (plan.anchor) j["anchor"] = *plan.anchor;
}

void from_json(const nlohmann::json& j, TradePlan& plan) {
  TradePlan out;
  out.id = json_coding::member(j, "id").get<UUID>();
  out.asset = json_coding::member(j, "asset").get<AssetID>();
  out.symbol = json_coding::text(j, "symbol");
  out.madeAt = json_coding::date(j, "madeAt");
  out.stop = json_coding::optionalNumber(j, "stop");
  out.target = json_coding::optionalNumber(j, "target");
  out.maxHold = json_coding::optionalNumber(j, "maxHold");
  out.size = json_coding::optionalNumber(j, "size");
  out.why = json_coding::optionalText(j, "why");
  if (const auto* thesis = json_coding::optionalMember(j, "thesis")) out.thesis = thesis->get<ThesisClass>();
  if (const auto* anchor = json_coding::optionalMember(j, "anchor")) out.anchor = anchor->get<ThesisAnchor>();
  plan = std::move(out);
}

void to_json(nlohmann::json& j, const TradePlan::Stamp& stamp) {
  j = nlohmann::json{{"thesis", stamp.thesis}};
  if (stamp.anchor) j["anchor"] = *stamp.anchor;
}

void from_json(const nlohmann::json& j, TradePlan::Stamp& stamp) {
  TradePlan::Stamp out;
  out.thesis = json_coding::member(j, "thesis").get<ThesisClass>();
  if (const auto* anchor = json_coding::optionalMember(j, "anchor")) out.anchor = anchor->get<ThesisAnchor>();
  stamp = std::move(out);
}

}  // namespace qx

std::size_t std::hash<qx::TradePlan>::operator()(const qx::TradePlan& plan) const noexcept {
  using qx::hashCombine;
  const auto optional = [](const std::optional<double>& value) {
    // Both zeros alike, as they compare equal.
    return value ? std::hash<double>{}(*value == 0 ? 0.0 : *value) : std::size_t{0x51};
  };
  std::size_t seed = std::hash<qx::UUID>{}(plan.id);
  seed = hashCombine(seed, std::hash<qx::AssetID>{}(plan.asset));
  seed = hashCombine(seed, std::hash<std::string>{}(plan.symbol));
  seed = hashCombine(seed, std::hash<double>{}(plan.madeAt == 0 ? 0.0 : plan.madeAt));
  seed = hashCombine(seed, optional(plan.stop));
  seed = hashCombine(seed, optional(plan.target));
  seed = hashCombine(seed, optional(plan.maxHold));
  seed = hashCombine(seed, optional(plan.size));
  seed = hashCombine(seed, plan.why ? std::hash<std::string>{}(*plan.why) : std::size_t{0x52});
  seed = hashCombine(seed, plan.thesis ? static_cast<std::size_t>(*plan.thesis) + 1 : 0);
  if (plan.anchor) {
    seed = hashCombine(seed, static_cast<std::size_t>(plan.anchor->kind) + 1);
    seed = hashCombine(seed, std::hash<double>{}(plan.anchor->value == 0 ? 0.0 : plan.anchor->value));
  }
  return seed;
}
