#include "Market/KnownSellers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "Foundation/AssetID.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/TextNumbers.h"
#include "Foundation/UUID.h"
#include "Ledger/HashedKeys.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"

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

/// An address map asked once per trip: by hash, not by the map's search.
using AddressIndex = Ledger::HashedKeys<KnownSellers::AddressMap, AddressHash>;

const std::string* nonEmpty(const AddressIndex& index, std::string_view key) {
  const std::string* found = index.find(key);
  return found == nullptr || found->empty() ? nullptr : found;
}

}  // namespace

// Outside the unnamed namespace, as a linking's parts hold one.
namespace known_sellers {

/// The counted trips, their linked wallets by number (in `linkedWallets` order, repeats
/// kept) and, for every trip, the numbers of its token's creator and funder and of its token.
struct SellerLinks {
  struct Link {
    std::uint32_t address;
    KnownSellers::Role role;
  };
  static constexpr std::uint32_t kNone = TextNumbers::kNone;

  std::vector<const RoundTrip*> counted{};
  /// Per counted trip, its token's number in `tokens`.
  std::vector<std::uint32_t> countedTokens{};
  /// Per trip of the whole list, the address number of the non-empty creator of its token
  /// and of that creator's non-empty funder, when its network is Solana (`kNone` for none),
  /// and its token's number (`kNone` off Solana). Every creator and funder of a trip is
  /// numbered, counted or not: an address no counted trip links stands near no loss, which
  /// is all a reader asks of it, so the links are read by number, never looked up again.
  std::vector<std::uint32_t> creatorNos{};
  std::vector<std::uint32_t> funderNos{};
  std::vector<std::uint32_t> tokenNos{};
  TextNumbers addresses{};
  TextNumbers tokens{};
  /// Counted trip i's links are links[starts[i] .. starts[i + 1]).
  std::vector<std::size_t> starts{0};
  std::vector<Link> links{};
  /// creator → funder
  AddressIndex funders;

  /// No trips counted yet.
  explicit SellerLinks(const KnownSellers::AddressMap& funderOf) : funders(funderOf) {}
  /// The counted trips among `trips`.
  SellerLinks(TripView trips, const KnownSellers::AddressMap& creatorOf, const KnownSellers::AddressMap& funderOf)
      : funders(funderOf) {
    const AddressIndex creatorIndex(creatorOf);
    creatorNos.reserve(trips.size());
    funderNos.reserve(trips.size());
    tokenNos.reserve(trips.size());
    addresses.reserve(trips.size());
    tokens.reserve(trips.size());
    // Past a few thousand trips their tokens' texts, near sells and rooms have left the
    // cache: each is asked for some trips before it is read, the lists of sellers they hold
    // once they have come, and the sellers' texts, once those lists have come, nearer still.
    constexpr std::size_t kAhead = 12;
    constexpr std::size_t kLists = 8;
    constexpr std::size_t kNearer = 4;
    // A token's creator and the creator's funder are found all over the two maps: every
    // trip's are looked up first, in loops where no lookup waits for the one before.
    std::vector<const std::string*> creators(trips.size());
    for (std::size_t at = 0; at < trips.size(); ++at) {
      if (at + kAhead < trips.size()) __builtin_prefetch(trips[at + kAhead].asset.address.data());
      const RoundTrip& trip = trips[at];
      if (trip.asset.network == Network::solana()) creators[at] = nonEmpty(creatorIndex, trip.asset.address);
    }
    std::vector<const std::string*> creatorFunders(trips.size());
    for (std::size_t at = 0; at < trips.size(); ++at) {
      if (creators[at]) creatorFunders[at] = nonEmpty(funders, *creators[at]);
    }
    for (std::size_t at = 0; at < trips.size(); ++at) {
      if (at + kAhead < trips.size()) {
        const RoundTrip& ahead = trips[at + kAhead];
        __builtin_prefetch(ahead.asset.address.data());
        if (ahead.soldNear) __builtin_prefetch(ahead.soldNear.get());
        if (ahead.room) __builtin_prefetch(ahead.room.get());
      }
      if (at + kLists < trips.size()) {
        const RoundTrip& lists = trips[at + kLists];
        for (const auto* sellers : {lists.soldNear && lists.soldNear->sellers ? &*lists.soldNear->sellers : nullptr,
                                    lists.room && lists.room->sellers ? &*lists.room->sellers : nullptr}) {
          if (!sellers) continue;
          // Two texts to a cache line.
          for (std::size_t seller = 0; seller < sellers->size(); seller += 2) __builtin_prefetch(&(*sellers)[seller]);
        }
      }
      if (at + kNearer < trips.size()) {
        const RoundTrip& nearer = trips[at + kNearer];
        for (const auto* sellers : {nearer.soldNear && nearer.soldNear->sellers ? &*nearer.soldNear->sellers : nullptr,
                                    nearer.room && nearer.room->sellers ? &*nearer.room->sellers : nullptr}) {
          if (!sellers) continue;
          for (const std::string& seller : *sellers) __builtin_prefetch(seller.data());
        }
      }
      const RoundTrip& trip = trips[at];
      const bool solana = trip.asset.network == Network::solana();
      const auto [creatorNo, funderNo] = numbers(creators[at], creatorFunders[at]);
      creatorNos.push_back(creatorNo);
      funderNos.push_back(funderNo);
      tokenNos.push_back(solana ? tokens.number(trip.asset.address) : kNone);
      if (KnownSellers::isCounted(trip)) count(trip, creatorNo, funderNo, tokenNos.back());
    }
  }

  /// The address numbers of a token's non-empty creator, if any, and of its non-empty funder.
  std::pair<std::uint32_t, std::uint32_t> numbers(const std::string* creator) {
    return numbers(creator, creator ? nonEmpty(funders, *creator) : nullptr);
  }
  /// The same with the creator's non-empty funder, if any, found before.
  std::pair<std::uint32_t, std::uint32_t> numbers(const std::string* creator, const std::string* funder) {
    if (creator == nullptr) return {kNone, kNone};
    const std::uint32_t creatorNo = addresses.number(*creator);
    return {creatorNo, funder ? addresses.number(*funder) : kNone};
  }

  /// Counts the trip, with the numbers of its token's creator and funder (`kNone` for none)
  /// and of its token.
  void count(const RoundTrip& trip, std::uint32_t creator, std::uint32_t funder, std::uint32_t token) {
    counted.push_back(&trip);
    countedTokens.push_back(token);
    if (creator != kNone) {
      links.push_back({creator, KnownSellers::Role::creator});
      if (funder != kNone) links.push_back({funder, KnownSellers::Role::funder});
    }
    if (trip.soldNear && trip.soldNear->sellers) {
      for (const auto& seller : *trip.soldNear->sellers) {
        links.push_back({addresses.number(seller), KnownSellers::Role::soldNear});
      }
    }
    if (trip.room && trip.room->sellers) {
      for (const auto& seller : *trip.room->sellers) {
        links.push_back({addresses.number(seller), KnownSellers::Role::leftEarly});
      }
    }
    starts.push_back(links.size());
  }

  std::span<const Link> of(std::size_t k) const {
    return std::span<const Link>(links).subspan(starts[k], starts[k + 1] - starts[k]);
  }
  /// Counted trip k's addresses, each once, in no particular order.
  void distinct(std::size_t k, std::vector<std::uint32_t>& out) const {
    out.clear();
    for (const Link& link : of(k)) out.push_back(link.address);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  /// Per address number, whether it stands near more than 30 % of the linked trades (of the
  /// winners when there are 10 of them, else of all linked trades; none under 10).
  std::vector<char> common() const {
    // In how many linked trades, and in how many linked winners, each address stands.
    std::vector<std::size_t> inLinked(addresses.size());
    std::vector<std::size_t> inWinners(addresses.size());
    std::size_t linked = 0;
    std::size_t winners = 0;
    std::vector<std::uint32_t> seen;
    for (std::size_t k = 0; k < counted.size(); ++k) {
      distinct(k, seen);
      if (seen.empty()) continue;
      ++linked;
      const bool winner = isWinner(*counted[k]);
      if (winner) ++winners;
      for (const std::uint32_t address : seen) {
        ++inLinked[address];
        if (winner) ++inWinners[address];
      }
    }
    const bool byWinners = winners >= 10;
    const std::size_t basis = byWinners ? winners : linked;
    std::vector<char> out(addresses.size());
    if (basis < 10) return out;
    const auto& trips = byWinners ? inWinners : inLinked;
    for (std::size_t n = 0; n < out.size(); ++n) {
      out[n] = static_cast<double>(trips[n]) > 0.3 * static_cast<double>(basis);
    }
    return out;
  }

  /// Per address number, whether it is one of `own` or stands near most trades.
  std::vector<char> skipped(const KnownSellers::AddressSet& own) const {
    std::vector<char> out = common();
    for (std::size_t n = 0; n < out.size(); ++n) {
      if (!out[n] && own.contains(addresses.text(static_cast<std::uint32_t>(n)))) out[n] = 1;
    }
    return out;
  }
};

}  // namespace known_sellers

namespace {

using known_sellers::SellerLinks;

/// Every wallet's losing tokens, each at the first time one of its losses on it closed, so
/// that the tokens a wallet lost on before a moment are counted without walking its losses.
class FirstLosses {
 public:
  void add(std::uint32_t wallet, std::uint32_t token, Date closedAt) {
    // A close that is not a number is before no moment.
    if (!std::isnan(closedAt)) raw_.push_back({wallet, token, closedAt});
  }
  /// Sorts what was added; `wallets` is one more than the largest wallet number.
  void finish(std::size_t wallets) {
    std::sort(raw_.begin(), raw_.end(), [](const Raw& a, const Raw& b) {
      if (a.wallet != b.wallet) return a.wallet < b.wallet;
      if (a.token != b.token) return a.token < b.token;
      return a.closedAt < b.closedAt;
    });
    starts_.assign(wallets + 1, 0);
    for (std::size_t i = 0; i < raw_.size(); ++i) {
      // The earliest close of each wallet and token comes first.
      if (i > 0 && raw_[i].wallet == raw_[i - 1].wallet && raw_[i].token == raw_[i - 1].token) continue;
      byToken_.push_back({raw_[i].closedAt, raw_[i].token});
      ++starts_[raw_[i].wallet + 1];
    }
    raw_ = {};
    for (std::size_t w = 0; w < wallets; ++w) starts_[w + 1] += starts_[w];
    byTime_ = byToken_;
    for (std::size_t w = 0; w < wallets; ++w) {
      std::sort(byTime_.begin() + static_cast<std::ptrdiff_t>(starts_[w]),
                byTime_.begin() + static_cast<std::ptrdiff_t>(starts_[w + 1]),
                [](const Entry& a, const Entry& b) { return a.closedAt < b.closedAt; });
    }
  }

  /// How many different tokens the wallet lost on.
  std::size_t tokens(std::uint32_t wallet) const { return starts_[wallet + 1] - starts_[wallet]; }
  /// How many of them had closed a loss at or before `t`.
  std::size_t before(std::uint32_t wallet, Date t) const {
    if (std::isnan(t)) return 0;
    const auto times = byTime(wallet);
    return static_cast<std::size_t>(
        std::upper_bound(times.begin(), times.end(), t, [](Date value, const Entry& entry) { return value < entry.closedAt; }) -
        times.begin());
  }
  /// Whether the wallet had closed a loss on `token` at or before `t`.
  bool lostBefore(std::uint32_t wallet, std::optional<std::uint32_t> token, Date t) const {
    if (!token) return false;
    const auto tokens = std::span<const Entry>(byToken_).subspan(starts_[wallet], this->tokens(wallet));
    const auto found = std::lower_bound(tokens.begin(), tokens.end(), *token,
                                        [](const Entry& entry, std::uint32_t value) { return entry.token < value; });
    return found != tokens.end() && found->token == *token && found->closedAt <= t;
  }
  /// The wallet's i-th token by first close.
  std::uint32_t tokenByTime(std::uint32_t wallet, std::size_t i) const { return byTime(wallet)[i].token; }

 private:
  struct Raw {
    std::uint32_t wallet;
    std::uint32_t token;
    Date closedAt;
  };
  struct Entry {
    Date closedAt;
    std::uint32_t token;
  };
  std::span<const Entry> byTime(std::uint32_t wallet) const {
    return std::span<const Entry>(byTime_).subspan(starts_[wallet], tokens(wallet));
  }

  std::vector<Raw> raw_{};
  std::vector<std::size_t> starts_{};
  std::vector<Entry> byToken_{};  ///< each wallet's tokens by number
  std::vector<Entry> byTime_{};   ///< each wallet's tokens by first close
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
  // Every trip given counts, as the caller chose them.
  SellerLinks links(funders);
  for (const RoundTrip& trip : counted) {
    const auto [creator, funder] = links.numbers(nonEmpty(creators, trip.asset.address));
    links.count(trip, creator, funder, links.tokens.number(trip.asset.address));
  }
  AddressSet common = own;
  const std::vector<char> flags = links.common();
  for (std::uint32_t n = 0; n < flags.size(); ++n) {
    if (flags[n]) common.emplace(links.addresses.text(n));
  }
  return common;
}

struct KnownSellers::Linking::Parts {
  known_sellers::SellerLinks links;
  std::vector<char> skip{};  ///< by address number: one of the reviewed wallets' or common

  Parts(const std::vector<RoundTrip>& trips, const AddressMap& creators, const AddressMap& funders,
        const AddressSet& own)
      : links(trips, creators, funders), skip(links.skipped(own)) {}
};

KnownSellers::Linking::Linking(const std::vector<RoundTrip>& trips, const AddressMap& creators,
                               const AddressMap& funders, const AddressSet& own)
    : parts_(std::make_unique<const Parts>(trips, creators, funders, own)) {}

KnownSellers::Linking::~Linking() = default;

KnownSellers KnownSellers::make(const std::vector<RoundTrip>& trips, const AddressMap& creators,
                                const AddressMap& funders, const AddressSet& own) {
  return make(Linking(trips, creators, funders, own));
}

KnownSellers KnownSellers::make(const Linking& linking) {
  const SellerLinks& links = linking.parts_->links;
  const std::vector<char>& skip = linking.parts_->skip;

  // The losing trips, and their ids numbered: trips of one id are flagged together.
  std::vector<std::size_t> losers;  ///< positions among the counted trips
  std::vector<std::string> loserIDs;
  for (std::size_t k = 0; k < links.counted.size(); ++k) {
    if (!isLoser(*links.counted[k])) continue;
    losers.push_back(k);
    loserIDs.push_back(links.counted[k]->id());
  }
  TextNumbers ids;
  std::vector<std::uint32_t> idNo;
  std::vector<std::uint32_t> tokenNo;
  idNo.reserve(losers.size());
  tokenNo.reserve(losers.size());
  for (std::size_t i = 0; i < losers.size(); ++i) {
    idNo.push_back(ids.number(loserIDs[i]));
    tokenNo.push_back(links.countedTokens[losers[i]]);
  }

  struct Seen {
    unsigned roles = 0;               ///< a bit per role
    std::vector<std::size_t> losers;  ///< positions in `losers`, a repeated id once
  };
  std::vector<Seen> byAddress(links.addresses.size());
  for (std::size_t i = 0; i < losers.size(); ++i) {
    for (const SellerLinks::Link& link : links.of(losers[i])) {
      if (skip[link.address]) continue;
      Seen& seen = byAddress[link.address];
      seen.roles |= 1u << static_cast<unsigned>(link.role);
      if (seen.losers.empty() || idNo[seen.losers.back()] != idNo[i]) seen.losers.push_back(i);
    }
  }

  KnownSellers report;
  std::vector<char> flaggedIDs(ids.size());
  std::vector<std::uint32_t> lostTokens;
  for (std::uint32_t n = 0; n < byAddress.size(); ++n) {
    const Seen& seen = byAddress[n];
    if (seen.losers.empty()) continue;
    lostTokens.clear();
    for (const std::size_t i : seen.losers) lostTokens.push_back(tokenNo[i]);
    std::sort(lostTokens.begin(), lostTokens.end());
    const auto count = static_cast<std::int64_t>(std::unique(lostTokens.begin(), lostTokens.end()) - lostTokens.begin());
    if (count < minTokens) continue;
    Wallet wallet{std::string(links.addresses.text(n)), {}, {}, count, 0};
    for (auto role : {Role::creator, Role::funder, Role::soldNear, Role::leftEarly}) {
      if (seen.roles & (1u << static_cast<unsigned>(role))) wallet.roles.insert(role);
    }
    wallet.trips.reserve(seen.losers.size());
    for (const std::size_t i : seen.losers) {
      wallet.trips.push_back(loserIDs[i]);
      wallet.lost += realized(*links.counted[losers[i]]);
      flaggedIDs[idNo[i]] = 1;
    }
    report.counts[wallet.address] = wallet.tokens;
    report.wallets.push_back(std::move(wallet));
  }
  // Losses are never above zero nor a non-number, and addresses are distinct: the order is
  // total, whatever order the wallets were met in.
  std::stable_sort(report.wallets.begin(), report.wallets.end(), [](const Wallet& a, const Wallet& b) {
    if (a.lost != b.lost) return a.lost < b.lost;
    return a.address < b.address;
  });
  for (std::size_t i = 0; i < losers.size(); ++i) {
    if (!flaggedIDs[idNo[i]]) continue;
    ++report.flaggedLosses;
    report.flaggedLost += realized(*links.counted[losers[i]]);
  }
  report.losses = static_cast<std::int64_t>(losers.size());
  return report;
}

void KnownSellers::addLinks(std::vector<RoundTrip>& trips, const AddressMap& creators, const AddressMap& funders,
                            const AddressSet& own) {
  addLinks(trips, Linking(trips, creators, funders, own));
}

void KnownSellers::addLinks(std::vector<RoundTrip>& trips, const Linking& linking) {
  const SellerLinks& links = linking.parts_->links;
  const std::vector<char>& skip = linking.parts_->skip;
  if (links.creatorNos.size() != trips.size()) throw std::invalid_argument("KnownSellers: a linking of other trips");

  // Each wallet's losing tokens with the time each first closed a loss.
  FirstLosses history;
  std::vector<std::uint32_t> seen;
  for (std::size_t k = 0; k < links.counted.size(); ++k) {
    const RoundTrip& trip = *links.counted[k];
    if (!isLoser(trip)) continue;
    links.distinct(k, seen);
    for (const std::uint32_t address : seen) {
      if (!skip[address]) history.add(address, links.countedTokens[k], *trip.closedAt);
    }
  }
  history.finish(links.addresses.size());

  for (std::size_t at = 0; at < trips.size(); ++at) {
    RoundTrip& trip = trips[at];
    const std::uint32_t creator = links.creatorNos[at];
    if (creator == SellerLinks::kNone || trip.basisFromTransfer) continue;
    std::uint32_t candidates[2];
    std::size_t count = 0;
    const auto consider = [&](std::uint32_t number) {
      if (number == SellerLinks::kNone || skip[number] || history.tokens(number) == 0) return;
      if (count == 0 || candidates[0] != number) candidates[count++] = number;
    };
    consider(creator);
    consider(links.funderNos[at]);

    // The different tokens either wallet lost on before the trip opened, the trip's own
    // token aside.
    const Date t = trip.openedAt;
    const std::optional<std::uint32_t> ownToken = links.tokenNos[at];
    const auto lostBefore = [&](std::uint32_t wallet) {
      return history.before(wallet, t) - (history.lostBefore(wallet, ownToken, t) ? 1 : 0);
    };
    std::size_t lost = 0;
    if (count == 1) {
      lost = lostBefore(candidates[0]);
    } else if (count == 2) {
      const bool firstFewer = history.tokens(candidates[0]) <= history.tokens(candidates[1]);
      const std::uint32_t fewer = firstFewer ? candidates[0] : candidates[1];
      const std::uint32_t more = firstFewer ? candidates[1] : candidates[0];
      lost = lostBefore(more);
      for (std::size_t i = 0, n = history.before(fewer, t); i < n; ++i) {
        const std::uint32_t token = history.tokenByTime(fewer, i);
        if (token != ownToken && !history.lostBefore(more, token, t)) ++lost;
      }
    }
    trip.links = static_cast<std::int64_t>(lost);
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
