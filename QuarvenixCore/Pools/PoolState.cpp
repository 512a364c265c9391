/*
 * Converts PoolState to and from JSON, with the pool kind stored as a short text. Writing refuses
 * amounts that are not finite, and reading refuses an unknown kind.
 */
#include "Pools/PoolState.h"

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
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "v2";
}

std::optional<PoolState::Kind> poolStateKindFromRawValue(std::string_view text) {
  // Parsing goes through rawValue, so both directions share one spelling. A new kind must be added
  // to this list too, or its written text could not be read back.
  for (auto kind : {PoolState::Kind::v2, PoolState::Kind::v3, PoolState::Kind::curve, PoolState::Kind::product})
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

namespace {

// JSON has no form for NaN or infinity, so writing stops here.
double finite(double value) {
  if (!std::isfinite(value)) throw EncodingError("A pool state amount that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const PoolState& state) {
  out = json::object();
  out["kind"] = std::string(rawValue(state.kind));
  out["pool"] = state.pool;
  out["token"] = finite(state.token);
  out["cash"] = finite(state.cash);
  out["cashAsset"] = state.cashAsset;
  out["fee"] = finite(state.fee);
  out["at"] = encodeDate(state.at);
}

void from_json(const json& in, PoolState& state) {
  // Fields are read into a local first, so an exception partway leaves the caller's state
  // untouched.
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
