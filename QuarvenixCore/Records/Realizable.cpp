#include "Records/Realizable.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

double Realizable::haircut() const {
  if (!(marked > 0)) return 0;
  double share = 1 - usd / marked;
  // A quote above the mark (or one that is not a number) loses nothing.
  return share > 0 ? share : 0;
}

double Realizable::after(double drop) const {
  // The point of the pool's curve token × cash = k whose price is the fallen one: the token
  // reserve over √f and the cash reserve times √f, which is k ÷ √(k ÷ (f × price)) without
  // forming k, whose product of two raw reserves can overflow.
  // A fall of 99 % or more leaves 1 % of the price (1 − 0.99 itself is a hair above 0.01).
  const double left = drop < 0.99 ? 1 - drop : 0.01;
  if (!(qty > 0) || !(state.token > 0) || !(state.cash > 0)) return 0;
  const double root = std::sqrt(left);
  const double token = state.token / root;
  const double cash = state.cash * root;
  const double sold = (1 - state.fee) * qty;
  return cash * (sold / (token + sold)) * cashUSD;
}

std::optional<double> Realizable::cashPrice(const AssetID& cash, const std::map<AssetID, double>& prices) {
  if (cash.isStable()) return 1.0;
  const Network& network = cash.network;
  const bool coin = cash.isNative() ||
                    network.nativeAliases().contains(AssetID::normalizedAddress(cash.address, network.family()));
  const auto found = prices.find(coin ? AssetID::native(network) : cash);
  if (found == prices.end()) return std::nullopt;
  // A price that is no positive number would make every dollar figure of the position one.
  if (!std::isfinite(found->second) || !(found->second > 0)) return std::nullopt;
  return found->second;
}

namespace {

double realizableNumber(double value) {
  if (!std::isfinite(value)) throw EncodingError("A realisable value that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const Realizable& realizable) {
  out = json::object();
  out["qty"] = realizableNumber(realizable.qty);
  out["usd"] = realizableNumber(realizable.usd);
  out["marked"] = realizableNumber(realizable.marked);
  out["method"] = realizable.method;
  out["state"] = realizable.state;
  out["cashUSD"] = realizableNumber(realizable.cashUSD);
}

void from_json(const json& in, Realizable& realizable) {
  Realizable read;
  read.qty = number(in, "qty");
  read.usd = number(in, "usd");
  read.marked = number(in, "marked");
  read.method = member(in, "method").get<ExitQuote::Method>();
  read.state = member(in, "state").get<PoolState>();
  read.cashUSD = number(in, "cashUSD");
  realizable = std::move(read);
}

}  // namespace qx

std::size_t std::hash<qx::Realizable>::operator()(const qx::Realizable& realizable) const noexcept {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  const std::hash<double> real;
  mix(real(realizable.qty));
  mix(real(realizable.usd));
  mix(real(realizable.marked));
  mix(std::hash<std::string_view>{}(qx::rawValue(realizable.method)));
  mix(std::hash<qx::PoolState>{}(realizable.state));
  mix(real(realizable.cashUSD));
  return seed;
}
