/*
 * Turns swap and token-start records into JSON and back, and maps their chain names and token
 * addresses to networks and assets. Both decode functions share one row loop, which reaches the
 * from_json overloads through nlohmann's get. A row that throws DecodingError adds to a skipped
 * count instead of ending the batch. The lookup tables are function-local statics, built on first
 * use and constant afterwards.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/TokenLink.h"
#include "Foundation/UnicodeText.h"
#include "Regimes/PopulationBuild.h"

namespace qx::PopulationBuild {
namespace {

using nlohmann::json;

// Good rows keep their order: five rows with two bad ones give three rows and skipped = 2. Input
// that is not an array counts as one skipped item. An exception other than DecodingError still
// reaches the caller.
template <class Row>
Decoded<Row> decodeRows(const json& rows) {
  Decoded<Row> decoded;
  if (!rows.is_array()) {
    decoded.skipped = 1;
    return decoded;
  }
  decoded.rows.reserve(rows.size());
  for (const json& row : rows) {
    try {
      decoded.rows.push_back(row.get<Row>());
    } catch (const DecodingError&) {
      ++decoded.skipped;
    }
  }
  return decoded;
}

}  // namespace

void to_json(json& out, const Swap& swap) {
  json built{{"w", swap.w},       {"chain", swap.chain},         {"t", swap.t},
             {"bought", swap.bought}, {"sold", swap.sold},       {"bought_amt", swap.bought_amt},
             {"sold_amt", swap.sold_amt}, {"tx", swap.tx}};
  json_coding::putOptional(built, "usd", swap.usd);
  json_coding::putOptional(built, "project", swap.project);
  json_coding::assignFinite(out, std::move(built));
}

void from_json(const json& in, Swap& swap) {
  using namespace json_coding;
  requireObject(in);
  // Filled as a local and moved at the end, so a field that throws halfway leaves the caller's
  // swap as it was.
  Swap read;
  read.w = text(in, "w");
  read.chain = text(in, "chain");
  read.t = number(in, "t");
  read.bought = text(in, "bought");
  read.sold = text(in, "sold");
  read.bought_amt = number(in, "bought_amt");
  read.sold_amt = number(in, "sold_amt");
  read.usd = optionalNumber(in, "usd");
  read.tx = text(in, "tx");
  read.project = optionalText(in, "project");
  swap = std::move(read);
}

void to_json(json& out, const TokenStart& start) {
  json_coding::assignFinite(out, json{{"chain", start.chain}, {"token", start.token}, {"first_t", start.first_t}});
}

void from_json(const json& in, TokenStart& start) {
  using namespace json_coding;
  requireObject(in);
  start = TokenStart{text(in, "chain"), text(in, "token"), number(in, "first_t")};
}

Decoded<Swap> decodeSwaps(const json& rows) { return decodeRows<Swap>(rows); }
Decoded<TokenStart> decodeStarts(const json& rows) { return decodeRows<TokenStart>(rows); }

const std::map<std::string, Venue, std::less<>>& venues() {
  static const std::map<std::string, Venue, std::less<>> table = {
      {"pumpdotfun", Venue::pumpCurve},         {"pumpswap", Venue::pumpSwap}, {"raydium", Venue::raydiumAMM},
      {"raydium_launchlab", Venue::launchLab}, {"meteora", Venue::meteoraDLMM}, {"orca", Venue::orca},
      {"moonshot", Venue::moonshot},
  };
  return table;
}

const std::map<Venue, std::string>& venuePrograms() {
  static const std::map<Venue, std::string> table = [] {
    std::map<Venue, std::string> built;
    for (Venue venue : allVenues()) built.emplace(venue, std::string(venueProgramId(venue)));
    return built;
  }();
  return table;
}

const std::set<std::string, std::less<>>& nativePlaceholders() {
  // Entries must be in lower case, because asset() lowercases a token before looking it up here.
  static const std::set<std::string, std::less<>> table = {
      "0x" + std::string(40, 'e'),
      "0x" + std::string(40, '0'),
  };
  return table;
}

std::optional<Network> network(std::string_view chain) {
  if (chain == "avalanche_c") return Network::avalanche();
  return TokenLink::chain(chain);
}

// Only the placeholder test ignores case; any other token is passed on spelled as it came.
AssetID asset(std::string_view token, const Network& network) {
  if (nativePlaceholders().contains(lowercased(token))) return AssetID::native(network);
  return AssetID::token(network, token);
}

std::map<AssetID, Date> startsByAsset(const std::vector<TokenStart>& starts) {
  std::map<AssetID, Date> keyed;
  for (const TokenStart& start : starts) {
    const auto on = network(start.chain);
    // Starts on a chain that network() does not know are left out of the result.
    if (!on) continue;
    // The address as a token of that network (a wrapped-native alias is the native coin).
    const AssetID id = AssetID::token(*on, start.token);
    const auto [at, added] = keyed.emplace(id, start.first_t);
    // Duplicates keep the earliest time, whatever their order: first_t values of 300, 120 and 200
    // for one asset leave 120.
    if (!added) at->second = std::min(at->second, start.first_t);
  }
  return keyed;
}

}  // namespace qx::PopulationBuild
