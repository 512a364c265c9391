/*
 * Turns reply bodies into typed records, all or nothing. Each decode passes decodeReply a function
 * that walks the parsed tree through small checking helpers. A helper throws at the first member
 * that does not fit, and decodeReply turns that into an empty result, so one bad pool, token or
 * candle row discards the whole reply. Callers therefore never see a partly filled record.
 */
#include "Paths/GeckoReplies.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace json_coding;

/// A required member that must be a list; an absent or null one, or another kind, fails.
const json& list(const json& object, std::string_view key) {
  // The reference returned points into the parsed reply, which decodeReply keeps alive until the
  // record is built; the records themselves hold copies.
  const json& value = member(object, key);
  if (!value.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected a list.");
  return value;
}

/// A required member that must be an object.
const json& object(const json& parent, std::string_view key) {
  const json& value = member(parent, key);
  requireObject(value, key);
  return value;
}

GeckoRef readRef(const json& value) {
  requireObject(value);
  return GeckoRef{text(value, "id")};
}

// Serves both the pools included with tokens and the plain pool list, so a stricter check here
// affects both replies. Creation time and reserve stay as text, and their content is not checked
// here.
GeckoPool readPool(const json& value) {
  requireObject(value);
  GeckoPool pool;
  pool.id = text(value, "id");
  const json& attributes = object(value, "attributes");
  pool.attributes.address = text(attributes, "address");
  pool.attributes.poolCreatedAt = optionalText(attributes, "pool_created_at");
  pool.attributes.reserveInUsd = optionalText(attributes, "reserve_in_usd");
  const json& relationships = object(value, "relationships");
  pool.relationships.baseToken.data = readRef(member(object(relationships, "base_token"), "data"));
  return pool;
}

// Keeps only the ids of the top pools, in the order of the reply. Their details are in the
// included pools, and nothing here checks that each id has a match there.
GeckoTokens::Token readToken(const json& value) {
  requireObject(value);
  GeckoTokens::Token token;
  token.attributes.address = text(object(value, "attributes"), "address");
  const json& top = object(object(value, "relationships"), "top_pools");
  for (const json& ref : list(top, "data")) token.relationships.topPools.data.push_back(readRef(ref));
  return token;
}

/// The reply as JSON, or none when it is not JSON or nests deeper than any reply may: a
/// part left out would otherwise pass unnoticed.
std::optional<json> parse(std::string_view body) {
  std::size_t leftOut = 0;
  auto parsed = parseBounded(body, &leftOut);
  // A list or a bare value at the top is turned away too, since the readers look up members by
  // name.
  if (!parsed || leftOut > 0 || !parsed->is_object()) return std::nullopt;
  return parsed;
}

/// The record `read` makes of a reply; none when the reply is not such a record.
template <typename Record, typename Read>
std::optional<Record> decodeReply(std::string_view body, Read read) {
  const auto reply = parse(body);
  if (!reply) return std::nullopt;
  // The readers report failure by throwing, and this is where it stops; an exception not derived
  // from std::exception would still pass through.
  try {
    return read(*reply);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<GeckoTokens> GeckoTokens::decode(std::string_view body) {
  return decodeReply<GeckoTokens>(body, [](const json& reply) {
    GeckoTokens tokens;
    for (const json& token : list(reply, "data")) tokens.data.push_back(readToken(token));
    if (const json* included = optionalMember(reply, "included")) {
      if (!included->is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected a list.");
      // Set before the loop so that an empty list in the reply reads as present with no pools,
      // distinct from an absent one.
      tokens.included.emplace();
      for (const json& pool : *included) tokens.included->push_back(readPool(pool));
    }
    return tokens;
  });
}

std::optional<GeckoPools> GeckoPools::decode(std::string_view body) {
  return decodeReply<GeckoPools>(body, [](const json& reply) {
    GeckoPools pools;
    for (const json& pool : list(reply, "data")) pools.data.push_back(readPool(pool));
    return pools;
  });
}

std::optional<GeckoCandles> GeckoCandles::decode(std::string_view body) {
  return decodeReply<GeckoCandles>(body, [](const json& reply) {
    GeckoCandles candles;
    const json& attributes = object(object(reply, "data"), "attributes");
    for (const json& row : list(attributes, "ohlcv_list")) {
      if (!row.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected a list.");
      std::vector<double> numbers;
      numbers.reserve(row.size());
      for (const json& number : row) numbers.push_back(toDouble(number, "ohlcv_list"));
      candles.data.attributes.ohlcvList.push_back(std::move(numbers));
    }
    return candles;
  });
}

}  // namespace qx
