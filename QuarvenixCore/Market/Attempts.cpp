#include "Market/Attempts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "Foundation/Boxed.h"
#include "Records/RoundTrip.h"

namespace qx::Attempts {
namespace {

// A buy fill's time and its trip, whose id is written out only for a buy that lands.
struct Moment {
  Date time{};
  const RoundTrip* trip{};
};

bool isBuy(const Fill& fill) { return fill.side == Fill::Side::buy && fill.qty > 0; }

bool isBuy(const Try& one) { return one.intent.side == OrderIntent::Side::buy && one.intent.token.has_value(); }

// The first moment at or after `from`, in a list sorted by time.
std::vector<Moment>::const_iterator firstAtOrAfter(const std::vector<Moment>& moments, Date from) {
  return std::lower_bound(moments.begin(), moments.end(), from,
                          [](const Moment& moment, Date time) { return moment.time < time; });
}

std::string linkKey(const std::string& tripID, Date time) { return tripID + "|" + tripTimeText(time); }

}  // namespace

std::vector<Boxed<Attempt>> make(const std::vector<Boxed<Try>>& tries, const std::vector<RoundTrip>& trips) {
  // 1. The buy moments of each token, by time; equal times keep the order met.
  std::unordered_map<AssetID, std::vector<Moment>> moments;
  for (const auto& trip : trips) {
    for (const auto& fill : trip.fills) {
      if (isBuy(fill)) moments[trip.asset].push_back({fill.time, &trip});
    }
  }
  for (auto& [asset, list] : moments) {
    std::stable_sort(list.begin(), list.end(), [](const Moment& a, const Moment& b) { return a.time < b.time; });
  }

  // 2. The buy tries by token, in the order the tokens first appear. The tries are read in
  // place; each attempt shares its own.
  std::vector<std::pair<AssetID, std::vector<const Boxed<Try>*>>> groups;
  std::unordered_map<AssetID, std::size_t> groupOf;
  for (const auto& one : tries) {
    if (!isBuy(*one)) continue;
    const AssetID asset = *one->asset();
    const auto [at, added] = groupOf.try_emplace(asset, groups.size());
    if (added) groups.emplace_back(asset, std::vector<const Boxed<Try>*>{});
    groups[at->second].second.push_back(&one);
  }

  // 3. Runs of tries, closed by a buy or by a pause longer than the gap.
  std::vector<Boxed<Attempt>> made;
  static const std::vector<Moment> none;
  for (auto& entry : groups) {
    const AssetID& asset = entry.first;
    std::vector<const Boxed<Try>*>& group = entry.second;
    std::stable_sort(group.begin(), group.end(), [](const Boxed<Try>* a, const Boxed<Try>* b) {
      return (*a)->at != (*b)->at ? (*a)->at < (*b)->at : (*a)->txID < (*b)->txID;
    });
    const auto found = moments.find(asset);
    const std::vector<Moment>& buys = found == moments.end() ? none : found->second;

    std::size_t first = 0;  // the run is the group's tries from `first` to before `end`
    const auto close = [&](std::size_t end) {
      if (first == end) return;
      // 4. The first buy from the run's first try to its last try plus the gap lands it.
      Attempt attempt{.asset = asset, .tries = {}, .outcome = Attempt::GaveUp{}};
      attempt.tries.reserve(end - first);
      for (std::size_t k = first; k < end; ++k) attempt.tries.push_back(*group[k]);
      const auto buy = firstAtOrAfter(buys, attempt.tries.front()->at);
      if (buy != buys.end() && buy->time <= attempt.tries.back()->at + gap) {
        attempt.outcome = Attempt::Landed{buy->trip->id(), buy->time};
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

  // 5. By start, then id; a box moves as a pointer does.
  std::stable_sort(made.begin(), made.end(), [](const Boxed<Attempt>& x, const Boxed<Attempt>& y) {
    return x->start() != y->start() ? x->start() < y->start() : x->id() < y->id();
  });
  return made;
}

void addTries(std::vector<RoundTrip>& trips, const std::vector<Boxed<Attempt>>& attempts,
              const std::function<bool(const RoundTrip&)>& covered) {
  // 1. The landed attempts by trip and buy time; a later one replaces an earlier one. Few
  // attempts land, so a trip's key is written out only when its first buy falls at the
  // time of one (equal times are the only ones whose texts can match; a time that is not
  // a number is always looked up).
  std::map<std::string, const Boxed<Attempt>*> landed;
  std::vector<Date> landedTimes;
  for (const auto& attempt : attempts) {
    if (const auto* outcome = std::get_if<Attempt::Landed>(&attempt->outcome)) {
      landed[linkKey(outcome->tripID, outcome->at)] = &attempt;
      landedTimes.push_back(outcome->at);
    }
  }
  std::erase_if(landedTimes, [](Date time) { return std::isnan(time); });
  std::sort(landedTimes.begin(), landedTimes.end());
  const auto mayHaveLanded = [&landedTimes](Date time) {
    return std::isnan(time) || std::binary_search(landedTimes.begin(), landedTimes.end(), time);
  };

  // 2. Only a trip's first buy counts.
  for (auto& trip : trips) {
    const auto buy = std::find_if(trip.fills.begin(), trip.fills.end(), [](const Fill& fill) { return isBuy(fill); });
    if (buy == trip.fills.end() || trip.basisFromTransfer) continue;
    const auto found = mayHaveLanded(buy->time) ? landed.find(linkKey(trip.id(), buy->time)) : landed.end();
    if (found != landed.end()) {
      trip.tries = static_cast<std::int64_t>((*found->second)->tries.size());
      trip.attempt = *found->second;
    } else if (covered && covered(trip)) {
      trip.tries = 0;
    }
  }
}

}  // namespace qx::Attempts
