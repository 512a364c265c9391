// Current token prices from DexScreener: the tape's static reading, shared with the price book.

#include <algorithm>
#include <map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Foundation/DecimalText.h"
#include "Foundation/JsonCoding.h"
#include "Prices/PriceTape.h"

namespace qx {

namespace {

// Builds a pair from one element of the reply. `baseToken` and its `address` are read as required
// members; `priceUsd` and `liquidity` may be absent, which leaves their fields empty for
// `fetchBatch` to deal with.
PriceTape::Pair readCurrentPair(const nlohmann::json& json) {
  using namespace json_coding;
  PriceTape::Pair pair;
  const auto& base = member(json, "baseToken");
  requireObject(base, "baseToken");
  pair.baseToken.address = text(base, "address");
  pair.priceUsd = optionalText(json, "priceUsd");
  if (const auto* liquidity = optionalMember(json, "liquidity")) {
    requireObject(*liquidity, "liquidity");
    pair.liquidity = PriceTape::Pair::Liquidity{optionalNumber(*liquidity, "usd")};
  }
  return pair;
}

}  // namespace

std::optional<std::vector<PriceTape::Pair>> PriceTape::readPairs(std::string_view body) {
  return DexScreener::readArray<Pair>(body, readCurrentPair);
}

std::optional<std::string> PriceTape::fetchData(const std::string& url, const HttpClient& http, std::stop_token stop) {
  auto response = DexScreener::get(http, url, kTimeoutSeconds, std::move(stop));
  // No response and any status but 200 give the same empty result, so `fetchBatch` cannot tell
  // them apart.
  if (!response || response->status != 200) return std::nullopt;
  return std::move(response->body);
}

// Runs URL, request and parsing in turn and returns an empty map at the first that fails, so a
// caller sees a failed batch just as it sees tokens without a price.
std::unordered_map<AssetID, double> PriceTape::fetchBatch(const Network& network,
                                                          const std::vector<std::string>& addresses,
                                                          const HttpClient& http, std::string_view origin,
                                                          std::stop_token stop) {
  const auto url = DexScreener::tokensURL(origin, network, addresses);
  if (!url) return {};
  const auto body = fetchData(*url, http, std::move(stop));
  if (!body) return {};
  const auto pairs = readPairs(*body);
  if (!pairs) return {};

  // Asked addresses and those in the reply both go through `AssetID::token`, so they are compared
  // in the same form.
  std::unordered_set<AssetID> requested;
  for (const auto& address : addresses) requested.insert(AssetID::token(network, address));

  // Per token: the price and liquidity of its most liquid pair so far.
  std::unordered_map<AssetID, std::pair<double, double>> best;
  for (const auto& pair : *pairs) {
    const AssetID asset = AssetID::token(network, pair.baseToken.address);
    // A pair in which an asked token is only the quote token does not price it.
    if (!requested.contains(asset)) continue;
    // A pair without a readable price is dropped before liquidity is compared, so it cannot
    // displace a priced one however liquid it is. Sign and size are not checked here; `record`
    // filters those itself.
    const auto price = pair.priceUsd ? parseDecimalText(*pair.priceUsd) : std::nullopt;
    if (!price) continue;
    // Unknown liquidity counts as 0: such a pair prices the token only while no pair with
    // liquidity above 0 turns up.
    const double liquidity = pair.liquidity ? pair.liquidity->usd.value_or(0.0) : 0.0;
    auto found = best.find(asset);
    if (found == best.end()) {
      best.emplace(asset, std::pair{*price, liquidity});
    } else if (liquidity > found->second.second) {
      // Only strictly greater liquidity replaces the entry, so the first of equals stays: with
      // 500, 800, 800 the second pair gives the price.
      found->second = {*price, liquidity};
    }
  }
  std::unordered_map<AssetID, double> prices;
  for (const auto& [asset, entry] : best) prices.emplace(asset, entry.first);
  return prices;
}

std::unordered_map<AssetID, double> PriceTape::currentPrices(const std::vector<AssetID>& assets, const HttpClient& http,
                                                             std::string_view origin, std::stop_token stop) {
  std::map<Network, std::vector<std::string>> byNetwork;
  std::unordered_set<AssetID> seen;
  for (const auto& asset : assets) {
    if (asset.isNative() || asset.isStable() || asset.network == Network::hyperliquid() ||
        asset.network.family() == Network::Family::venue) {
      continue;
    }
    // An address that cannot safely enter the request path is left unpriced on its own,
    // instead of voiding the batch it would have joined.
    if (!DexScreener::acceptsAddress(asset.network, asset.address)) continue;
    // A repeated asset is added once, so duplicates take up no places in a batch.
    if (seen.insert(asset).second) byNetwork[asset.network].push_back(asset.address);
  }

  std::unordered_map<AssetID, double> prices;
  for (auto& [network, addresses] : byNetwork) {
    // Sorting makes the batches independent of the order of `assets`.
    std::sort(addresses.begin(), addresses.end());
    // With 65 addresses the batches are 0–29, 30–59 and 60–64; `std::min` cuts the last one short.
    for (std::size_t from = 0; from < addresses.size(); from += kBatch) {
      const std::vector<std::string> batch(addresses.begin() + static_cast<std::ptrdiff_t>(from),
                                           addresses.begin() + static_cast<std::ptrdiff_t>(std::min(addresses.size(), from + kBatch)));
      // `stop` is copied, not moved, because later batches need it too. A batch that fails adds
      // nothing and the loop goes on.
      for (auto& [asset, price] : fetchBatch(network, batch, http, origin, stop)) prices[asset] = price;
    }
  }
  return prices;
}

}  // namespace qx
