#include "Records/OrderIntent.h"

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "Ledger/CallData.h"
#include "Records/SwapOrder.h"

namespace qx {
namespace {

// The address held in the last 20 bytes of the word at `offset`.
std::optional<std::string> addressWord(const ABI::Bytes& data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 32) return std::nullopt;
  return OrderIntent::hexText(std::span(data).subspan(offset + 12, 20));
}

std::optional<SwapReading> routerCall(const ABI::Bytes& body, int minimumArgument, double value) {
  const long long n = minimumArgument;
  const auto pathOffset = ABI::wordOffset(body, (n + 1) * 32);
  if (!pathOffset) return std::nullopt;
  const auto path = OrderIntent::abiWords(body, *pathOffset);
  if (!path || path->size() < 2) return std::nullopt;
  const auto outMinimum = ABI::wordValue(body, n * 32);
  if (!outMinimum) return std::nullopt;
  // The calls whose minimum comes first pay the native coin: the amount in is the value.
  const auto inAmount = n == 0 ? std::optional<double>(value) : ABI::wordValue(body, 0);
  if (!inAmount) return std::nullopt;
  return SwapReading{path->front(), path->back(), *inAmount, *outMinimum};
}

std::optional<SwapReading> exactInputConcentrated(const ABI::Bytes& input) {
  if (input.size() < 128) return std::nullopt;
  const auto inAmount = ABI::wordValue(input, 32);
  const auto outMinimum = ABI::wordValue(input, 64);
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!inAmount || !outMinimum || !pathOffset) return std::nullopt;
  const auto pathLength = ABI::wordOffset(input, static_cast<long long>(*pathOffset));
  if (!pathLength) return std::nullopt;
  const std::size_t start = *pathOffset + 32;
  if (start > input.size() || *pathLength > input.size() - start || *pathLength < 43) return std::nullopt;
  const auto path = std::span(input).subspan(start, *pathLength);
  return SwapReading{OrderIntent::hexText(path.first(20)), OrderIntent::hexText(path.last(20)), *inAmount,
                     *outMinimum};
}

std::optional<SwapReading> exactInputPair(const ABI::Bytes& input) {
  if (input.size() < 128) return std::nullopt;
  const auto inAmount = ABI::wordValue(input, 32);
  const auto outMinimum = ABI::wordValue(input, 64);
  const auto pathOffset = ABI::wordOffset(input, 96);
  if (!inAmount || !outMinimum || !pathOffset) return std::nullopt;
  const auto path = OrderIntent::abiWords(input, *pathOffset);
  if (!path || path->size() < 2) return std::nullopt;
  return SwapReading{path->front(), path->back(), *inAmount, *outMinimum};
}

std::optional<SwapReading> swapBatch(const ABI::Bytes& input) {
  if (input.size() < 64) return std::nullopt;
  const auto actionsOffset = ABI::wordOffset(input, 0);
  const auto paramsOffset = ABI::wordOffset(input, 32);
  if (!actionsOffset || !paramsOffset) return std::nullopt;
  const auto actions = ABI::dynamicBytes(input, static_cast<long long>(*actionsOffset));
  const auto params = ABI::bytesList(input, static_cast<long long>(*paramsOffset));
  if (!actions || !params || params->size() != actions->size()) return std::nullopt;
  for (std::size_t i = 0; i < actions->size(); ++i) {
    const auto& block = (*params)[i];
    if ((*actions)[i] != 0x06 || block.size() < 288) continue;
    // A leading offset word, then the pool key and the swap's own values.
    const auto currency0 = addressWord(block, 32);
    const auto currency1 = addressWord(block, 64);
    const auto zeroForOne = ABI::wordValue(block, 192);
    const auto inAmount = ABI::wordValue(block, 224);
    const auto outMinimum = ABI::wordValue(block, 256);
    if (!currency0 || !currency1 || !zeroForOne || !inAmount || !outMinimum) continue;
    if (*zeroForOne == 0) return SwapReading{*currency1, *currency0, *inAmount, *outMinimum};
    return SwapReading{*currency0, *currency1, *inAmount, *outMinimum};
  }
  return std::nullopt;
}

std::optional<SwapReading> executeCall(const ABI::Bytes& body) {
  const auto call = ABI::commandCall(body);
  if (!call) return std::nullopt;
  const auto& commands = call->commands;
  const auto& inputs = call->inputs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::optional<SwapReading> reading;
    switch (commands[i] & 0x3f) {
      case 0x00: reading = exactInputConcentrated(inputs[i]); break;
      case 0x08: reading = exactInputPair(inputs[i]); break;
      case 0x10: reading = swapBatch(inputs[i]); break;
      default: break;
    }
    if (reading) return reading;
  }
  return std::nullopt;
}

}  // namespace

std::string OrderIntent::hexText(std::span<const std::uint8_t> bytes) {
  return "0x" + hexLower(bytes);
}

std::optional<std::vector<std::string>> OrderIntent::abiWords(std::span<const std::uint8_t> data,
                                                              std::size_t offset) {
  if (offset > data.size()) return std::nullopt;
  const auto count = ABI::wordValue(data, static_cast<long long>(offset));
  if (!count || *count > 16) return std::nullopt;
  const auto entries = static_cast<std::size_t>(*count);
  std::vector<std::string> addresses;
  addresses.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t start = offset + 32 + 32 * i;
    if (start > data.size() || data.size() - start < 32) return std::nullopt;
    addresses.push_back(hexText(data.subspan(start + 12, 20)));
  }
  return addresses;
}

std::optional<SwapReading> OrderIntent::fromCalldata(std::string_view input, double value) {
  if (input.size() < 10) return std::nullopt;
  const std::string selector = asciiLowered(input.substr(0, 10));
  const auto body = ABI::hexBytes(input.substr(10));
  if (!body) return std::nullopt;
  if (const auto call = SwapOrder::pairRouterCalls().find(selector); call != SwapOrder::pairRouterCalls().end()) {
    return routerCall(*body, call->second, value);
  }
  if (SwapOrder::executeCalls().contains(selector)) return executeCall(*body);
  return std::nullopt;
}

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
  const auto parsed = json.is_string() ? orderSideFromText(json.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) throw nlohmann::json::type_error::create(302, "an order side is \"buy\" or \"sell\"", &json);
  side = *parsed;
}

void to_json(nlohmann::json& json, const OrderIntent& intent) {
  json = nlohmann::json::object();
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
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  auto text = [&](const std::optional<std::string>& field) { mix(field ? std::hash<std::string>{}(*field) : 0x51); };
  auto real = [&](const std::optional<double>& field) { mix(field ? std::hash<double>{}(*field) : 0x52); };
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
