/*
 * Writes and reads trade plans and their stamps as JSON, using the same "thesis" and "anchor" keys
 * for both. The readers collect into a local value and assign it at the end, so an unknown thesis
 * or a missing key throws before the caller's object changes.
 */
#include "Records/TradePlan.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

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
  // Does not pass through the trimming and cutting of TradePlan::make, so the reason comes back as
  // it was stored.
  out.why = json_coding::optionalText(j, "why");
  if (const auto* thesis = json_coding::optionalMember(j, "thesis")) out.thesis = thesis->get<ThesisClass>();
  // Read whether or not there is a thesis, so an anchor standing alone survives.
  if (const auto* anchor = json_coding::optionalMember(j, "anchor")) out.anchor = anchor->get<ThesisAnchor>();
  plan = std::move(out);
}

void to_json(nlohmann::json& j, const TradePlan::Stamp& stamp) {
  // A list whose one entry is a pair starting with a string becomes an object in nlohmann, here
  // {"thesis": "scalp"} for a scalp.
  j = nlohmann::json{{"thesis", stamp.thesis}};
  if (stamp.anchor) j["anchor"] = *stamp.anchor;
}

void from_json(const nlohmann::json& j, TradePlan::Stamp& stamp) {
  TradePlan::Stamp out;
  out.thesis = json_coding::member(j, "thesis").get<ThesisClass>();
  if (const auto* anchor = json_coding::optionalMember(j, "anchor")) out.anchor = anchor->get<ThesisAnchor>();
  stamp = out;
}

}  // namespace qx
