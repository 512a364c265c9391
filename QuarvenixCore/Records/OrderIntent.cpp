/*
 * Codes an order intent and its side as JSON and hashes intents. Each field is optional: writing
 * leaves absent ones out, and reading takes a missing key or a null as absent. Failures on reading
 * are nlohmann type errors, not the DecodingError that other records use.
 */
#include "Records/OrderIntent.h"

#include <functional>

#include <nlohmann/json.hpp>

namespace qx {

std::string_view toText(OrderIntent::Side side) {
  return side == OrderIntent::Side::buy ? "buy" : "sell";
}

std::optional<OrderIntent::Side> orderSideFromText(std::string_view text) {
  if (text == "buy") return OrderIntent::Side::buy;
  if (text == "sell") return OrderIntent::Side::sell;
  return std::nullopt;
}

void to_json(nlohmann::json& json, OrderIntent::Side side) { json = std::string(toText(side)); }

void from_json(const nlohmann::json& json, OrderIntent::Side& side) {
  // The type is tested first because get_ref on a value that is no string would throw the
  // library's own message; this way a number and an unknown word end in the same error below.
  const auto parsed = json.is_string() ? orderSideFromText(json.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) throw nlohmann::json::type_error::create(302, "an order side is \"buy\" or \"sell\"", &json);
  side = *parsed;
}

void to_json(nlohmann::json& json, const OrderIntent& intent) {
  json = nlohmann::json::object();
  // The side is written through its to_json above, as text and not as the enum's number.
  if (intent.side) json["side"] = *intent.side;
  if (intent.token) json["token"] = *intent.token;
  if (intent.limitPrice) json["limitPrice"] = *intent.limitPrice;
  if (intent.slippage) json["slippage"] = *intent.slippage;
  if (intent.router) json["router"] = *intent.router;
  if (intent.cashAmount) json["cashAmount"] = *intent.cashAmount;
  if (intent.tokenAmount) json["tokenAmount"] = *intent.tokenAmount;
  if (intent.quote) json["quote"] = *intent.quote;
}

void from_json(const nlohmann::json& json, OrderIntent& intent) {
  // Clearing first drops fields of an earlier value that the JSON does not mention. It also means
  // that after a throw the target holds only what was read so far, not its former content.
  intent = OrderIntent{};
  if (!json.is_object()) throw nlohmann::json::type_error::create(302, "an order intent is a JSON object", &json);
  auto read = [&json]<typename T>(const char* key, std::optional<T>& field) {
    if (const auto it = json.find(key); it != json.end() && !it->is_null()) field = it->template get<T>();
  };
  read("side", intent.side);
  read("token", intent.token);
  read("limitPrice", intent.limitPrice);
  read("slippage", intent.slippage);
  read("router", intent.router);
  read("cashAmount", intent.cashAmount);
  read("tokenAmount", intent.tokenAmount);
  read("quote", intent.quote);
}

}  // namespace qx

std::size_t std::hash<qx::OrderIntent>::operator()(const qx::OrderIntent& intent) const noexcept {
  std::size_t seed = 0;
  // Each step depends on the seed so far, so the order of the calls matters: equal numbers in
  // different fields, say a limit price and a slippage, generally lead to different hashes.
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  auto text = [&](const std::optional<std::string>& field) { mix(field ? std::hash<std::string>{}(*field) : 0x51); };
  auto real = [&](const std::optional<double>& field) { mix(field ? std::hash<double>{}(*field) : 0x52); };
  // The added 1 keeps a side whose enum value is 0 apart from an absent side, which mixes in 0.
  mix(intent.side ? static_cast<std::size_t>(*intent.side) + 1 : 0);
  text(intent.token);
  real(intent.limitPrice);
  real(intent.slippage);
  text(intent.router);
  real(intent.cashAmount);
  real(intent.tokenAmount);
  text(intent.quote);
  return seed;
}
