#include "Records/PoolState.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

std::string_view rawValue(PoolState::Kind kind) {
  switch (kind) {
    case PoolState::Kind::v2: return "v2";
    case PoolState::Kind::v3: return "v3";
    case PoolState::Kind::curve: return "curve";
    case PoolState::Kind::product: return "product";
  }
  return "v2";
}

std::optional<PoolState::Kind> poolStateKindFromRawValue(std::string_view text) {
  for (auto kind : {PoolState::Kind::v2, PoolState::Kind::v3, PoolState::Kind::curve, PoolState::Kind::product})
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

double PoolState::mid() const { return token > 0 ? cash / token : 0; }

double PoolState::sell(double qty) const {
  if (!(qty > 0) || !(token > 0)) return 0;
  const double in = qty * (1 - fee);
  // The share of the pool's cash first, so that raw reserves of any size do not overflow.
  return cash * (in / (token + in));
}

double PoolState::buy(double amount) const {
  if (!(amount > 0) || !(cash > 0)) return 0;
  const double in = amount * (1 - fee);
  return token * (in / (cash + in));
}

PoolState PoolState::fallen(double drop) const {
  // Without both reserves the constant product is 0 and the new reserves would be 0 ÷ 0.
  if (!(mid() > 0) || !std::isfinite(mid())) return *this;
  // A fall of 99 % or more leaves 1 % of the price (1 − 0.99 itself is a hair above 0.01).
  const double left = drop < 0.99 ? 1 - drop : 0.01;
  // The point of token × cash = k whose price is `left` × mid: token ÷ √left and cash × √left.
  // Written this way rather than through k itself, which overflows for pools of huge raw
  // reserves long before either reserve does.
  const double root = std::sqrt(left);
  PoolState out = *this;
  out.token = token / root;
  out.cash = cash * root;
  return out;
}

namespace {

double stateNumber(double value) {
  if (!std::isfinite(value)) throw EncodingError("A pool state amount that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const PoolState& state) {
  out = json::object();
  out["kind"] = std::string(rawValue(state.kind));
  out["pool"] = state.pool;
  out["token"] = stateNumber(state.token);
  out["cash"] = stateNumber(state.cash);
  out["cashAsset"] = state.cashAsset;
  out["fee"] = stateNumber(state.fee);
  out["at"] = encodeDate(state.at);
}

void from_json(const json& in, PoolState& state) {
  PoolState read;
  const std::string kind = text(in, "kind");
  auto parsedKind = poolStateKindFromRawValue(kind);
  if (!parsedKind)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kind);
  read.kind = *parsedKind;
  read.pool = text(in, "pool");
  read.token = number(in, "token");
  read.cash = number(in, "cash");
  read.cashAsset = member(in, "cashAsset").get<AssetID>();
  read.fee = number(in, "fee");
  read.at = date(in, "at");
  state = std::move(read);
}

}  // namespace qx

std::size_t std::hash<qx::PoolState>::operator()(const qx::PoolState& state) const noexcept {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  const std::hash<double> real;
  mix(static_cast<std::size_t>(state.kind));
  mix(std::hash<std::string>{}(state.pool));
  mix(real(state.token));
  mix(real(state.cash));
  mix(std::hash<qx::AssetID>{}(state.cashAsset));
  mix(real(state.fee));
  mix(real(state.at));
  return seed;
}
