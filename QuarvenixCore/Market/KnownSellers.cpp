#include "Market/KnownSellers.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "Foundation/AssetID.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/UUID.h"
#include "Records/RoundTrip.h"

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

std::vector<const RoundTrip*> countedOf(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> counted;
  for (const RoundTrip& trip : trips) {
    if (KnownSellers::isCounted(trip)) counted.push_back(&trip);
  }
  return counted;
}

/// The trip's linked addresses, each once, in no particular order; views into the maps and
/// the trip, so nothing is copied.
std::vector<std::string_view> distinctLinks(const RoundTrip& trip, const KnownSellers::AddressMap& creators,
                                            const KnownSellers::AddressMap& funders) {
  std::vector<std::string_view> out;
  if (const std::string* creator = nonEmpty(creators, trip.asset.address)) {
    out.emplace_back(*creator);
    if (const std::string* funder = nonEmpty(funders, *creator)) out.emplace_back(*funder);
  }
  if (trip.soldNear && trip.soldNear->sellers) {
    for (const auto& seller : *trip.soldNear->sellers) out.emplace_back(seller);
  }
  if (trip.room && trip.room->sellers) {
    for (const auto& seller : *trip.room->sellers) out.emplace_back(seller);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

KnownSellers::AddressSet commonOf(const std::vector<const RoundTrip*>& counted, const KnownSellers::AddressMap& creators,
                                  const KnownSellers::AddressMap& funders, const KnownSellers::AddressSet& own) {
  // In how many linked trades, and in how many linked winners, each address stands.
  std::unordered_map<std::string_view, std::size_t> inLinked;
  std::unordered_map<std::string_view, std::size_t> inWinners;
  std::size_t linked = 0;
  std::size_t winners = 0;
  for (const RoundTrip* trip : counted) {
    const auto links = distinctLinks(*trip, creators, funders);
    if (links.empty()) continue;
    ++linked;
    const bool winner = isWinner(*trip);
    if (winner) ++winners;
    for (const std::string_view address : links) {
      ++inLinked[address];
      if (winner) ++inWinners[address];
    }
  }
  const bool byWinners = winners >= 10;
  const std::size_t basis = byWinners ? winners : linked;
  if (basis < 10) return own;
  KnownSellers::AddressSet common = own;
  for (const auto& [address, trips] : byWinners ? inWinners : inLinked) {
    if (static_cast<double>(trips) > 0.3 * static_cast<double>(basis)) common.emplace(address);
  }
  return common;
}

/// One wallet's losing tokens, each at the first time one of its losses closed, so that the
/// tokens lost before a moment are counted without walking every loss.
struct Losses {
  std::map<AssetID, Date> firstClosed{};
  std::vector<std::pair<Date, const AssetID*>> inOrder{};  ///< by first close

  void add(const AssetID& token, Date closedAt) {
    // A close that is not a number is before no moment.
    if (std::isnan(closedAt)) return;
    const auto [at, added] = firstClosed.emplace(token, closedAt);
    if (!added && closedAt < at->second) at->second = closedAt;
  }
  void sort() {
    inOrder.clear();
    for (const auto& [token, closedAt] : firstClosed) inOrder.emplace_back(closedAt, &token);
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  /// How many of the tokens had closed a loss at or before `t`.
  std::size_t before(Date t) const {
    if (std::isnan(t)) return 0;
    return static_cast<std::size_t>(
        std::upper_bound(inOrder.begin(), inOrder.end(), t, [](Date value, const auto& entry) { return value < entry.first; }) -
        inOrder.begin());
  }
  bool lostBefore(const AssetID& token, Date t) const {
    const auto found = firstClosed.find(token);
    return found != firstClosed.end() && found->second <= t;
  }
};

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
  std::vector<const RoundTrip*> trips;
  trips.reserve(counted.size());
  for (const RoundTrip& trip : counted) trips.push_back(&trip);
  return commonOf(trips, creators, funders, own);
}

KnownSellers KnownSellers::make(const std::vector<RoundTrip>& trips, const AddressMap& creators,
                                const AddressMap& funders, const AddressSet& own) {
  const std::vector<const RoundTrip*> counted = countedOf(trips);
  const AddressSet common = commonOf(counted, creators, funders, own);
  const std::unordered_set<std::string_view> skip(common.begin(), common.end());

  std::vector<const RoundTrip*> losers;
  std::vector<std::string> loserIDs;
  for (const RoundTrip* trip : counted) {
    if (!isLoser(*trip)) continue;
    losers.push_back(trip);
    loserIDs.push_back(trip->id());
  }

  struct Seen {
    std::set<Role> roles;
    std::vector<std::size_t> losers;  ///< positions in `losers`, a repeated id once
  };
  std::unordered_map<std::string, Seen> byAddress;
  for (std::size_t k = 0; k < losers.size(); ++k) {
    for (auto& [address, role] : linkedWallets(*losers[k], creators, funders)) {
      if (skip.contains(address)) continue;
      Seen& seen = byAddress[std::move(address)];
      seen.roles.insert(role);
      if (seen.losers.empty() || loserIDs[seen.losers.back()] != loserIDs[k]) seen.losers.push_back(k);
    }
  }

  KnownSellers report;
  std::unordered_set<std::string_view> flaggedIDs;
  for (const auto& [address, seen] : byAddress) {
    std::set<AssetID> tokens;
    for (const std::size_t k : seen.losers) tokens.insert(losers[k]->asset);
    if (static_cast<std::int64_t>(tokens.size()) < minTokens) continue;
    Wallet wallet{address, seen.roles, {}, static_cast<std::int64_t>(tokens.size()), 0};
    for (const std::size_t k : seen.losers) {
      wallet.trips.push_back(loserIDs[k]);
      wallet.lost += realized(*losers[k]);
      flaggedIDs.insert(loserIDs[k]);
    }
    report.counts[address] = wallet.tokens;
    report.wallets.push_back(std::move(wallet));
  }
  std::stable_sort(report.wallets.begin(), report.wallets.end(), [](const Wallet& a, const Wallet& b) {
    if (a.lost != b.lost) return a.lost < b.lost;
    return a.address < b.address;
  });
  for (std::size_t k = 0; k < losers.size(); ++k) {
    if (!flaggedIDs.contains(loserIDs[k])) continue;
    ++report.flaggedLosses;
    report.flaggedLost += realized(*losers[k]);
  }
  report.losses = static_cast<std::int64_t>(losers.size());
  return report;
}

void KnownSellers::addLinks(std::vector<RoundTrip>& trips, const AddressMap& creators, const AddressMap& funders,
                            const AddressSet& own) {
  const std::vector<const RoundTrip*> counted = countedOf(trips);
  const AddressSet common = commonOf(counted, creators, funders, own);
  const std::unordered_set<std::string_view> skip(common.begin(), common.end());

  // Each wallet's losing tokens with the time each first closed a loss. The addresses are
  // views into the maps and the trips, whose links and rooms this pass leaves alone.
  std::unordered_map<std::string_view, Losses> history;
  for (const RoundTrip* trip : counted) {
    if (!isLoser(*trip)) continue;
    for (const std::string_view address : distinctLinks(*trip, creators, funders)) {
      if (!skip.contains(address)) history[address].add(trip->asset, *trip->closedAt);
    }
  }
  for (auto& [address, losses] : history) losses.sort();

  for (RoundTrip& trip : trips) {
    if (trip.asset.network != Network::solana() || trip.basisFromTransfer) continue;
    const std::string* creator = nonEmpty(creators, trip.asset.address);
    if (creator == nullptr) continue;
    std::vector<const Losses*> candidates;
    const auto consider = [&](const std::string& candidate) {
      if (candidate.empty() || skip.contains(std::string_view(candidate))) return;
      const auto found = history.find(candidate);
      if (found == history.end()) return;
      if (std::find(candidates.begin(), candidates.end(), &found->second) == candidates.end()) {
        candidates.push_back(&found->second);
      }
    };
    consider(*creator);
    if (const auto funder = funders.find(*creator); funder != funders.end()) consider(funder->second);

    // The different tokens either wallet lost on before the trip opened, the trip's own
    // token aside.
    const Date t = trip.openedAt;
    const auto lostBefore = [&](const Losses& losses) {
      return losses.before(t) - (losses.lostBefore(trip.asset, t) ? 1 : 0);
    };
    std::size_t tokens = 0;
    if (candidates.size() == 1) {
      tokens = lostBefore(*candidates[0]);
    } else if (candidates.size() == 2) {
      const Losses& fewer = candidates[0]->firstClosed.size() <= candidates[1]->firstClosed.size() ? *candidates[0]
                                                                                                    : *candidates[1];
      const Losses& more = &fewer == candidates[0] ? *candidates[1] : *candidates[0];
      tokens = lostBefore(more);
      for (std::size_t i = 0, n = fewer.before(t); i < n; ++i) {
        const AssetID& token = *fewer.inOrder[i].second;
        if (token != trip.asset && !more.lostBefore(token, t)) ++tokens;
      }
    }
    trip.links = static_cast<std::int64_t>(tokens);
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
