/*
 * Supports choosing a token: reads pasted text as an asset, lists the EVM networks to offer, picks
 * a default among them and gathers recently traded tokens. The default comes from the same ordered
 * list that is offered, so it is always one of the choices.
 */
#include "PreTrade/TokenChoice.h"

#include <algorithm>
#include <map>
#include <set>

namespace qx::PreTrade {

namespace {

constexpr std::size_t kRecentTokens = 8;

// An open trip has no closing time and ranks by its opening.
Date recency(const RoundTrip& trip) { return trip.closedAt.value_or(trip.openedAt); }

}  // namespace

std::optional<AssetID> token(std::string_view text, const Network& evm) { return AssetID::fromPastedText(text, evm); }

std::vector<Network> tokenNetworks(const std::vector<Wallet>& wallets) {
  std::vector<Network> networks;
  for (const auto& wallet : wallets) {
    for (const auto& network : wallet.networks) {
      if (network.family() != Network::Family::evm) continue;
      if (std::find(networks.begin(), networks.end(), network) == networks.end()) networks.push_back(network);
    }
  }
  std::stable_sort(networks.begin(), networks.end(),
                   [](const Network& a, const Network& b) { return a.order() < b.order(); });
  // With no EVM network in any wallet, the whole family is offered instead.
  if (networks.empty()) networks = Network::of(Network::Family::evm);
  return networks;
}

Network defaultTokenNetwork(const std::vector<Wallet>& wallets, const std::vector<RoundTrip>& trips) {
  std::map<std::string, std::size_t> counts;
  // Trips on networks outside the candidates are counted too, but never looked up.
  for (const auto& trip : trips) ++counts[trip.asset.network.id()];
  const auto candidates = tokenNetworks(wallets);
  // The catalogue always holds an EVM network, so the candidates are never empty.
  const Network* best = &candidates.front();
  std::size_t most = 0;
  for (const auto& candidate : candidates) {
    const auto found = counts.find(candidate.id());
    const std::size_t count = found == counts.end() ? 0 : found->second;
    // Strictly greater, so a tie goes to the network earlier in the order, and with no trips the
    // first candidate stands.
    if (count > most) {
      most = count;
      best = &candidate;
    }
  }
  return *best;
}

std::vector<RoundTrip> recentTokens(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> order;
  order.reserve(trips.size());
  for (const auto& trip : trips) {
    if (!trip.asset.isNative()) order.push_back(&trip);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return recency(*a) > recency(*b); });
  std::vector<RoundTrip> recent;
  std::set<std::pair<std::string, std::string>> seen;
  for (const RoundTrip* trip : order) {
    if (recent.size() == kRecentTokens) break;
    // Newest trips come first, so the one kept for a token is its latest. The same address on two
    // networks counts as two tokens.
    if (seen.emplace(trip->asset.network.id(), trip->asset.address).second) recent.push_back(*trip);
  }
  return recent;
}

}  // namespace qx::PreTrade
