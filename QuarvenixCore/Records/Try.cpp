/*
 * Turns a failed transaction into JSON and back, works out the asset it was after, and hashes it
 * for unordered containers. Writer and reader mirror each other key by key: an optional the writer
 * leaves out is read back as none, so a key changed on one side must change on the other. The hash
 * mixes the same nine fields the defaulted equality compares, so equal tries hash alike.
 */
#include "Records/Try.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using namespace json_coding;

std::optional<AssetID> Try::asset() const {
  if (!intent.token) return std::nullopt;
  return AssetID::token(network, *intent.token);
}

void to_json(nlohmann::json& result, const Try& attempt) {
  nlohmann::json json = nlohmann::json::object();
  json["network"] = attempt.network;
  json["txID"] = attempt.txID;
  json["at"] = encodeDate(attempt.at);
  json["wallet"] = attempt.wallet;
  json["intent"] = attempt.intent;
  json["fee"] = attempt.fee;
  if (attempt.priority) json["priority"] = *attempt.priority;
  if (attempt.tip) json["tip"] = *attempt.tip;
  if (attempt.onSlippage) json["onSlippage"] = *attempt.onSlippage;
  assignFinite(result, std::move(json));
}

// Fills a local first, so a read that throws halfway leaves the caller's `attempt` as it was.
void from_json(const nlohmann::json& json, Try& attempt) {
  requireObject(json);
  Try out;
  member(json, "network").get_to(out.network);
  out.txID = text(json, "txID");
  out.at = date(json, "at");
  out.wallet = text(json, "wallet");
  member(json, "intent").get_to(out.intent);
  out.fee = number(json, "fee");
  out.priority = optionalNumber(json, "priority");
  out.tip = optionalNumber(json, "tip");
  if (const auto* value = optionalMember(json, "onSlippage")) out.onSlippage = toBool(*value, "onSlippage");
  attempt = std::move(out);
}

}  // namespace qx

std::size_t std::hash<qx::Try>::operator()(const qx::Try& attempt) const noexcept {
  std::size_t seed = attempt.network.idHash();
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(std::hash<std::string>{}(attempt.txID));
  mix(std::hash<double>{}(attempt.at));
  mix(std::hash<std::string>{}(attempt.wallet));
  mix(std::hash<qx::OrderIntent>{}(attempt.intent));
  mix(std::hash<double>{}(attempt.fee));
  // An absent optional still mixes a fixed number; for `onSlippage`, none, false and true give
  // 0x53, 1 and 2.
  mix(attempt.priority ? std::hash<double>{}(*attempt.priority) : 0x51);
  mix(attempt.tip ? std::hash<double>{}(*attempt.tip) : 0x52);
  mix(attempt.onSlippage ? (*attempt.onSlippage ? 2 : 1) : 0x53);
  return seed;
}
