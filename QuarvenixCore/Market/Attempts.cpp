#include "Market/Attempts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Network.h"
#include "Records/RoundTrip.h"

namespace qx::Attempts {
namespace {

// A buy fill's time and its trip's place in the list, whose id is written out only for a
// buy that lands.
struct Moment {
  Date time{};
  std::uint32_t trip{};
};

bool isBuy(const Fill& fill) { return fill.side == Fill::Side::buy && fill.qty > 0; }

/// How many trips on a walk over every trip asks for what it will read of a trip: past a
/// few thousand trips their tokens' texts and fills have left the cache, and a walk that
/// waits for each in turn costs several times what the same walk costs over fewer.
constexpr std::size_t kAhead = 8;

bool isBuy(const Try& one) { return one.intent.side == OrderIntent::Side::buy && one.intent.token.has_value(); }

/// A try's token as the try names it: its network and its token's text as given, read in
/// place.
struct NamedToken {
  Network network;
  std::string_view token;
  bool operator==(const NamedToken&) const = default;
  struct Hash {
    std::size_t operator()(const NamedToken& named) const {
      return std::hash<std::string_view>{}(named.token) ^ (named.network.idHash() * 0x9E3779B97F4A7C15ULL);
    }
  };
};

// The first moment at or after `from`, in a list sorted by time.
std::span<const Moment>::iterator firstAtOrAfter(std::span<const Moment> moments, Date from) {
  return std::lower_bound(moments.begin(), moments.end(), from,
                          [](const Moment& moment, Date time) { return moment.time < time; });
}

std::string linkKey(std::string_view tripID, Date time) {
  std::string key(tripID);
  key.append("|").append(tripTimeText(time));
  return key;
}

}  // namespace

std::vector<Boxed<Attempt>> make(const std::vector<Boxed<Try>>& tries, const std::vector<RoundTrip>& trips,
                                 std::span<const std::string_view> ids) {
  // 1. The buy tries by token, in the order the tokens first appear. The tries are read in
  // place; each attempt shares its own.
  std::vector<std::pair<AssetID, std::vector<const Boxed<Try>*>>> groups;
  std::unordered_map<AssetID, std::uint32_t> groupOf;
  // A token's tries name it by one text or a few: each text is made an asset (its address
  // put in its normal form, a native alias found) only the first time it comes, and a try
  // of a text met before goes to that text's group, which is the group of its asset.
  std::unordered_map<NamedToken, std::uint32_t, NamedToken::Hash> groupOfText;
  for (const auto& one : tries) {
    if (!isBuy(*one)) continue;
    const auto [named, first] = groupOfText.try_emplace(NamedToken{one->network, *one->intent.token}, 0);
    if (first) {
      const AssetID asset = *one->asset();
      const auto [at, added] = groupOf.try_emplace(asset, static_cast<std::uint32_t>(groups.size()));
      if (added) groups.emplace_back(asset, std::vector<const Boxed<Try>*>{});
      named->second = at->second;
    }
    groups[named->second].second.push_back(&one);
  }
  if (groups.empty()) return {};

  // 2. The buy moments of the tried tokens, by token and then by time; equal times keep the
  // order met. A trader tries few of the tokens traded: the fills of the others are never
  // walked, and the moments are one list, each token's a range of it.
  std::vector<std::pair<std::uint32_t, Moment>> met;  ///< by token number, in trip order
  for (std::size_t row = 0; row < trips.size(); ++row) {
    if (row + kAhead < trips.size()) __builtin_prefetch(trips[row + kAhead].asset.address.data());
    const RoundTrip& trip = trips[row];
    const auto group = groupOf.find(trip.asset);
    if (group == groupOf.end()) continue;
    for (const auto& fill : trip.fills) {
      if (isBuy(fill)) met.push_back({group->second, {fill.time, static_cast<std::uint32_t>(row)}});
    }
  }
  // Token g's moments are moments[starts[g] .. starts[g + 1]), placed in the order met.
  std::vector<std::size_t> starts(groups.size() + 1, 0);
  for (const auto& entry : met) ++starts[entry.first + 1];
  for (std::size_t g = 0; g < groups.size(); ++g) starts[g + 1] += starts[g];
  std::vector<Moment> moments(met.size());
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const auto& [group, moment] : met) moments[next[group]++] = moment;
  }
  met = {};
  const auto buysOf = [&](std::size_t g) {
    return std::span<Moment>(moments).subspan(starts[g], starts[g + 1] - starts[g]);
  };
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::span<Moment> list = buysOf(g);
    std::stable_sort(list.begin(), list.end(), [](const Moment& a, const Moment& b) { return a.time < b.time; });
  }

  // 3. Runs of tries, closed by a buy or by a pause longer than the gap.
  std::vector<Boxed<Attempt>> made;
  std::string built;  // a landed trip's id, where none is given
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const AssetID& asset = groups[g].first;
    std::vector<const Boxed<Try>*>& group = groups[g].second;
    std::stable_sort(group.begin(), group.end(), [](const Boxed<Try>* a, const Boxed<Try>* b) {
      return (*a)->at != (*b)->at ? (*a)->at < (*b)->at : (*a)->txID < (*b)->txID;
    });
    const std::span<const Moment> buys = buysOf(g);

    std::size_t first = 0;  // the run is the group's tries from `first` to before `end`
    const auto close = [&](std::size_t end) {
      if (first == end) return;
      // 4. The first buy from the run's first try to its last try plus the gap lands it.
      Attempt attempt{.asset = asset, .tries = {}, .outcome = Attempt::GaveUp{}};
      attempt.tries.reserve(end - first);
      for (std::size_t k = first; k < end; ++k) attempt.tries.push_back(*group[k]);
      const auto buy = firstAtOrAfter(buys, attempt.tries.front()->at);
      if (buy != buys.end() && buy->time <= attempt.tries.back()->at + gap) {
        attempt.outcome = Attempt::Landed{std::string(idAt(trips, ids, buy->trip, built)), buy->time};
      }
      made.emplace_back(std::move(attempt));
      first = end;
    };
    for (std::size_t k = 0; k < group.size(); ++k) {
      const Try& one = **group[k];
      if (first < k) {
        const auto buy = firstAtOrAfter(buys, (*group[first])->at);
        if (buy != buys.end() && buy->time <= one.at) {
          close(k);
        } else if (one.at - (*group[k - 1])->at > gap) {
          close(k);
        }
      }
    }
    close(group.size());
  }

  // 5. By start, then id. Each start is read once, not from the attempt's first try at
  // every comparison, and an id is written out only where two starts are equal.
  std::vector<std::pair<Date, std::uint32_t>> order;
  order.reserve(made.size());
  for (std::size_t i = 0; i < made.size(); ++i) order.emplace_back(made[i]->start(), static_cast<std::uint32_t>(i));
  std::stable_sort(order.begin(), order.end(), [&made](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : made[x.second]->id() < made[y.second]->id();
  });
  std::vector<Boxed<Attempt>> sorted;
  sorted.reserve(made.size());
  for (const auto& [start, at] : order) sorted.push_back(std::move(made[at]));
  return sorted;
}

void addTries(std::vector<RoundTrip>& trips, const std::vector<Boxed<Attempt>>& attempts,
              const std::function<bool(const RoundTrip&)>& covered, std::span<const std::string_view> ids) {
  // 1. The landed attempts by trip and buy time; a later one replaces an earlier one. Few
  // attempts land, so a trip's key is written out only when its first buy falls at the
  // time of one (equal times are the only ones whose texts can match; a time that is not
  // a number is always looked up).
  // Looked up by hash: a tree of thousands of keys would be walked node by node, each node
  // a miss, for every trip whose first buy falls at a landed time.
  std::unordered_map<std::string, const Boxed<Attempt>*> landed;
  std::vector<Date> landedTimes;
  for (const auto& attempt : attempts) {
    if (const auto* outcome = std::get_if<Attempt::Landed>(&attempt->outcome)) {
      landed.insert_or_assign(linkKey(outcome->tripID, outcome->at), &attempt);
      landedTimes.push_back(outcome->at);
    }
  }
  std::erase_if(landedTimes, [](Date time) { return std::isnan(time); });
  std::sort(landedTimes.begin(), landedTimes.end());
  const auto mayHaveLanded = [&landedTimes](Date time) {
    return std::isnan(time) || std::binary_search(landedTimes.begin(), landedTimes.end(), time);
  };

  // 2. Only a trip's first buy counts.
  std::string built;  // a trip's id, where none is given
  for (std::size_t row = 0; row < trips.size(); ++row) {
    if (row + kAhead < trips.size()) __builtin_prefetch(trips[row + kAhead].fills.data());
    RoundTrip& trip = trips[row];
    const auto buy = std::find_if(trip.fills.begin(), trip.fills.end(), [](const Fill& fill) { return isBuy(fill); });
    if (buy == trip.fills.end() || trip.basisFromTransfer) continue;
    const auto found =
        mayHaveLanded(buy->time) ? landed.find(linkKey(idAt(trips, ids, row, built), buy->time)) : landed.end();
    if (found != landed.end()) {
      trip.tries = static_cast<std::int64_t>((*found->second)->tries.size());
      trip.attempt = *found->second;
    } else if (covered && covered(trip)) {
      trip.tries = 0;
    }
  }
}

}  // namespace qx::Attempts
