#include "Market/KnownSellers.h"

#include <algorithm>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "Foundation/AssetID.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/UUID.h"
#include "Ledger/RoundTrip.h"

namespace qx {

using nlohmann::json;

namespace {

double realized(const RoundTrip& trip) { return trip.proceeds - trip.costOfSold - trip.feeUSD; }
bool isLoser(const RoundTrip& trip) { return realized(trip) <= 0; }
bool isWinner(const RoundTrip& trip) { return realized(trip) > 0; }

const std::string* nonEmpty(const KnownSellers::AddressMap& map, const std::string& key) {
  const auto found = map.find(key);
  return found == map.end() || found->second.empty() ? nullptr : &found->second;
}

std::vector<RoundTrip> countedOf(const std::vector<RoundTrip>& trips) {
  std::vector<RoundTrip> counted;
  for (const RoundTrip& trip : trips) {
    if (KnownSellers::isCounted(trip)) counted.push_back(trip);
  }
  return counted;
}

}  // namespace

bool KnownSellers::isCounted(const RoundTrip& trip) {
  return trip.asset.network == Network::solana() && trip.closedAt && !trip.endedByTransfer && trip.costOfSold > 0 &&
         trip.unmatchedQty <= 0.05 * trip.peak;
}

std::vector<KnownSellers::Link> KnownSellers::linkedWallets(const RoundTrip& trip, const AddressMap& creators,
                                                            const AddressMap& funders) {
  std::vector<Link> links;
  if (const std::string* creator = nonEmpty(creators, trip.asset.address)) {
    links.emplace_back(*creator, Role::creator);
    if (const std::string* funder = nonEmpty(funders, *creator)) links.emplace_back(*funder, Role::funder);
  }
  if (trip.soldNear && trip.soldNear->sellers) {
    for (const auto& seller : *trip.soldNear->sellers) links.emplace_back(seller, Role::soldNear);
  }
  if (trip.room && trip.room->sellers) {
    for (const auto& seller : *trip.room->sellers) links.emplace_back(seller, Role::leftEarly);
  }
  return links;
}

KnownSellers::AddressSet KnownSellers::commonWallets(const std::vector<RoundTrip>& counted, const AddressMap& creators,
                                                     const AddressMap& funders, const AddressSet& own) {
  std::vector<std::vector<Link>> linked;
  std::vector<std::vector<Link>> winners;
  for (const RoundTrip& trip : counted) {
    auto links = linkedWallets(trip, creators, funders);
    if (links.empty()) continue;
    if (isWinner(trip)) winners.push_back(links);
    linked.push_back(std::move(links));
  }
  const auto& basis = winners.size() >= 10 ? winners : linked;
  if (basis.size() < 10) return own;
  std::map<std::string, std::size_t> seenIn;
  for (const auto& links : basis) {
    std::set<std::string> distinct;
    for (const auto& link : links) distinct.insert(link.first);
    for (const auto& address : distinct) ++seenIn[address];
  }
  AddressSet common = own;
  for (const auto& [address, trips] : seenIn) {
    if (static_cast<double>(trips) > 0.3 * static_cast<double>(basis.size())) common.insert(address);
  }
  return common;
}

KnownSellers KnownSellers::make(const std::vector<RoundTrip>& trips, const AddressMap& creators,
                                const AddressMap& funders, const AddressSet& own) {
  const std::vector<RoundTrip> counted = countedOf(trips);
  const AddressSet skip = commonWallets(counted, creators, funders, own);

  struct Seen {
    std::set<Role> roles;
    std::vector<const RoundTrip*> trips;
    std::vector<std::string> ids;
  };
  std::map<std::string, Seen> byAddress;
  std::vector<const RoundTrip*> losers;
  for (const RoundTrip& trip : counted) {
    if (!isLoser(trip)) continue;
    losers.push_back(&trip);
    const std::string id = trip.id();
    for (const auto& [address, role] : linkedWallets(trip, creators, funders)) {
      if (skip.contains(address)) continue;
      Seen& seen = byAddress[address];
      seen.roles.insert(role);
      if (seen.ids.empty() || seen.ids.back() != id) {
        seen.trips.push_back(&trip);
        seen.ids.push_back(id);
      }
    }
  }

  KnownSellers report;
  std::set<std::string> flaggedIDs;
  for (const auto& [address, seen] : byAddress) {
    std::set<AssetID> tokens;
    for (const RoundTrip* trip : seen.trips) tokens.insert(trip->asset);
    if (static_cast<std::int64_t>(tokens.size()) < minTokens) continue;
    Wallet wallet{address, seen.roles, seen.ids, static_cast<std::int64_t>(tokens.size()), 0};
    for (const RoundTrip* trip : seen.trips) wallet.lost += realized(*trip);
    flaggedIDs.insert(seen.ids.begin(), seen.ids.end());
    report.counts[address] = wallet.tokens;
    report.wallets.push_back(std::move(wallet));
  }
  std::stable_sort(report.wallets.begin(), report.wallets.end(), [](const Wallet& a, const Wallet& b) {
    if (a.lost != b.lost) return a.lost < b.lost;
    return a.address < b.address;
  });
  for (const RoundTrip* loser : losers) {
    if (!flaggedIDs.contains(loser->id())) continue;
    ++report.flaggedLosses;
    report.flaggedLost += realized(*loser);
  }
  report.losses = static_cast<std::int64_t>(losers.size());
  return report;
}

void KnownSellers::addLinks(std::vector<RoundTrip>& trips, const AddressMap& creators, const AddressMap& funders,
                            const AddressSet& own) {
  const std::vector<RoundTrip> counted = countedOf(trips);
  const AddressSet skip = commonWallets(counted, creators, funders, own);

  // Each wallet's losing tokens with the time each loss closed.
  std::map<std::string, std::vector<std::pair<Date, AssetID>>> history;
  for (const RoundTrip& trip : counted) {
    if (!isLoser(trip)) continue;
    std::set<std::string> distinct;
    for (const auto& link : linkedWallets(trip, creators, funders)) distinct.insert(link.first);
    for (const auto& address : distinct) {
      if (!skip.contains(address)) history[address].emplace_back(*trip.closedAt, trip.asset);
    }
  }

  for (RoundTrip& trip : trips) {
    if (trip.asset.network != Network::solana() || trip.basisFromTransfer) continue;
    const std::string* creator = nonEmpty(creators, trip.asset.address);
    if (creator == nullptr) continue;
    std::vector<std::string> candidates{*creator};
    if (const auto funder = funders.find(*creator); funder != funders.end()) candidates.push_back(funder->second);
    std::set<AssetID> tokens;
    for (const auto& candidate : candidates) {
      if (candidate.empty() || skip.contains(candidate)) continue;
      const auto found = history.find(candidate);
      if (found == history.end()) continue;
      for (const auto& [closedAt, token] : found->second) {
        if (closedAt <= trip.openedAt && token != trip.asset) tokens.insert(token);
      }
    }
    trip.links = static_cast<std::int64_t>(tokens.size());
  }
}

std::string KnownSellers::Live::digest(std::string_view address, std::string_view salt) {
  std::string input(salt);
  input.append(address);
  unsigned char hash[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), hash);
  return hexLower(std::span<const std::uint8_t>(hash, 12));
}

std::int64_t KnownSellers::Live::links(const std::optional<std::string>& creator,
                                       const std::optional<std::string>& funder) const {
  std::int64_t most = 0;
  for (const auto* address : {&creator, &funder}) {
    if (!*address) continue;
    if (const auto found = counts.find(digest(**address, salt)); found != counts.end()) {
      most = std::max(most, found->second);
    }
  }
  return most;
}

std::string KnownSellers::Live::freshSalt() { return UUID::random().text(); }

KnownSellers::Live KnownSellers::live(const std::string& salt) const {
  Live out{salt, {}};
  for (const auto& [address, tokens] : counts) {
    // Two addresses under one digest: the larger count, so that a check never
    // under-reports the worse of the two.
    auto [slot, added] = out.counts.emplace(Live::digest(address, salt), tokens);
    if (!added) slot->second = std::max(slot->second, tokens);
  }
  return out;
}

std::string_view toString(KnownSellers::Role role) {
  switch (role) {
    case KnownSellers::Role::creator: return "creator";
    case KnownSellers::Role::funder: return "funder";
    case KnownSellers::Role::soldNear: return "soldNear";
    case KnownSellers::Role::leftEarly: return "leftEarly";
  }
  return "creator";
}

std::optional<KnownSellers::Role> knownSellerRole(std::string_view text) {
  for (auto role : {KnownSellers::Role::creator, KnownSellers::Role::funder, KnownSellers::Role::soldNear,
                    KnownSellers::Role::leftEarly}) {
    if (toString(role) == text) return role;
  }
  return std::nullopt;
}

void to_json(json& out, const KnownSellers::Live& live) { out = json{{"salt", live.salt}, {"counts", live.counts}}; }

void from_json(const json& in, KnownSellers::Live& live) {
  using namespace json_coding;
  requireObject(in);
  KnownSellers::Live read;
  read.salt = text(in, "salt");
  const json& counts = member(in, "counts");
  requireObject(counts, "counts");
  for (const auto& [digest, count] : counts.items()) read.counts[digest] = toInt(count, "counts");
  live = std::move(read);
}

}  // namespace qx
