/*
 * Builds the facts known of a token and carries them to and from JSON. Reading and writing both
 * fill a local value and hand it over in their last step, so a read that throws leaves the
 * caller's facts as they were. The two functions must use the same key names: an absent optional
 * is left out on writing and read back as absent, so a key known to one side only would lose its
 * value silently.
 */
#include "Records/TokenFacts.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

TokenFacts TokenFacts::make(AssetID asset, std::optional<std::string> symbol, std::optional<Date> firstTraded,
                            std::optional<double> price, std::optional<double> weekAgo, std::optional<double> marketCap,
                            std::optional<LineInfo> line, std::optional<std::int64_t> tries) {
  TokenFacts facts;
  facts.asset = std::move(asset);
  facts.symbol = std::move(symbol);
  facts.firstTraded = firstTraded;
  facts.price = price;
  facts.weekAgo = weekAgo;
  facts.marketCap = marketCap;
  facts.line = std::move(line);
  facts.tries = tries;
  return facts;
}

void to_json(json& out, const TokenFacts& facts) {
  json built = json::object();
  built["asset"] = facts.asset;
  if (facts.symbol) built["symbol"] = *facts.symbol;
  if (facts.firstTraded) built["firstTraded"] = encodeDate(*facts.firstTraded);
  if (facts.price) built["price"] = *facts.price;
  if (facts.weekAgo) built["weekAgo"] = *facts.weekAgo;
  if (facts.marketCap) built["marketCap"] = *facts.marketCap;
  if (facts.line) built["line"] = *facts.line;
  if (facts.tries) built["tries"] = *facts.tries;
  if (facts.origin) built["origin"] = *facts.origin;
  if (facts.links) built["links"] = *facts.links;
  if (facts.size) built["size"] = *facts.size;
  // The numbers above go in unchecked and are tested here. nlohmann prints NaN as null, which
  // would read back as an absent price.
  assignFinite(out, std::move(built));
}

void from_json(const json& in, TokenFacts& facts) {
  requireObject(in, "token facts");
  TokenFacts read;
  read.asset = member(in, "asset").get<AssetID>();
  read.symbol = optionalText(in, "symbol");
  read.firstTraded = optionalDate(in, "firstTraded");
  read.price = optionalNumber(in, "price");
  read.weekAgo = optionalNumber(in, "weekAgo");
  read.marketCap = optionalNumber(in, "marketCap");
  // The pointer is null for a missing or null "line", so the nested reader runs only when there is
  // a value to read.
  if (const json* line = optionalMember(in, "line")) read.line = line->get<LineInfo>();
  read.tries = optionalInteger(in, "tries");
  if (const json* origin = optionalMember(in, "origin")) read.origin = origin->get<Origin>();
  read.links = optionalInteger(in, "links");
  read.size = optionalNumber(in, "size");
  facts = std::move(read);
}

}  // namespace qx
