/*
 * Carries a token's record and its pools to and from JSON, the record's functions calling the
 * pool's for each entry. Both readers fill a local value and move it out last, so a failure in a
 * late pool leaves the caller's record untouched.
 */
#include "Records/TokenInfo.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using namespace json_coding;

void to_json(nlohmann::json& json, const TokenInfo::Pool& pool) {
  nlohmann::json built{{"address", pool.address}, {"dex", pool.dex}};
  if (pool.created) built["created"] = encodeDate(*pool.created);
  if (pool.liquidityUSD) built["liquidityUSD"] = *pool.liquidityUSD;
  assignFinite(json, std::move(built));
}

void from_json(const nlohmann::json& json, TokenInfo::Pool& pool) {
  TokenInfo::Pool read;
  read.address = text(json, "address");
  read.dex = text(json, "dex");
  read.created = optionalDate(json, "created");
  read.liquidityUSD = optionalNumber(json, "liquidityUSD");
  pool = std::move(read);
}

void to_json(nlohmann::json& json, const TokenInfo& info) {
  nlohmann::json built = nlohmann::json::object();
  if (info.symbol) built["symbol"] = *info.symbol;
  if (info.firstTraded) built["firstTraded"] = encodeDate(*info.firstTraded);
  if (info.supply) built["supply"] = *info.supply;
  if (info.supplyAt) built["supplyAt"] = encodeDate(*info.supplyAt);
  // Built even when there are no pools, as the reader requires the key: a token without any is
  // written with an empty array.
  nlohmann::json pools = nlohmann::json::array();
  for (const auto& pool : info.pools) {
    nlohmann::json one;
    to_json(one, pool);
    pools.push_back(std::move(one));
  }
  built["pools"] = std::move(pools);
  built["complete"] = info.complete;
  assignFinite(json, std::move(built));
}

void from_json(const nlohmann::json& json, TokenInfo& info) {
  TokenInfo read;
  read.symbol = optionalText(json, "symbol");
  read.firstTraded = optionalDate(json, "firstTraded");
  read.supply = optionalNumber(json, "supply");
  read.supplyAt = optionalDate(json, "supplyAt");
  const auto& pools = member(json, "pools");
  if (!pools.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected \"pools\" to be an array.");
  for (const auto& pool : pools) {
    // The pool reader does not check this itself, so an entry such as a bare number is turned away
    // here.
    requireObject(pool, "pools");
    // Fills the new last element in place, which keeps the pools in their stored order.
    from_json(pool, read.pools.emplace_back());
  }
  read.complete = flag(json, "complete");
  info = std::move(read);
}

}  // namespace qx
