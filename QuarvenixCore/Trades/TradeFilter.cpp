/*
 * Decides which trips the chosen filters let through and totals a list of trips. Filters are first
 * sorted into groups by kind, and a trip is then tested against each group in turn. The totals are
 * gathered in one pass, and the averages are derived from them on request. The hash at the end
 * lets filters serve as keys in unordered containers.
 */
#include "Trades/TradeFilter.h"

#include <algorithm>

#include "Trades/TripNotes.h"

namespace qx {

// The kind decides which filters widen each other: won and lost share one, so choosing both shows
// the trips of either.
TradeFilter::Kind TradeFilter::kind() const {
  switch (which) {
    case Case::won:
    case Case::lost:
    case Case::unscored: return Kind::result;
    case Case::broke: return Kind::rule;
    case Case::network: return Kind::network;
    case Case::tag:
    case Case::untagged: return Kind::tag;
  }
  return Kind::result;
}

bool TradeFilter::appliesToOpen() const { return kind() == Kind::network || kind() == Kind::tag; }

bool TradeFilter::picks(const RoundTrip& trip, const RuleBook& book, const TripNote& note) const {
  switch (which) {
    // A result that is not a number is neither won nor lost.
    case Case::won: return trip.isScored() && trip.realizedPnL() > 0;
    // Break-even counts as lost, so a scored trip with a result of exactly 0 is picked here and
    // not by `won`.
    case Case::lost: return trip.isScored() && trip.realizedPnL() <= 0;
    case Case::unscored: return !trip.isScored();
    case Case::broke: {
      // Without a rule id the whole book is asked. With one, the trip must be among the effects of
      // that rule's replay, so an id that is not in the book, or a rule without a replay, picks
      // nothing.
      if (!rule) return !book.broken(trip).empty();
      auto found = std::find_if(book.rules.begin(), book.rules.end(),
                                [&](const RuleBook::Rule& each) { return each.id() == *rule; });
      return found != book.rules.end() && found->insight.replay && found->insight.replay->effects.contains(trip.id());
    }
    // A network filter whose network was not set picks no trip.
    case Case::network: return network && trip.asset.network.id() == network->id();
    case Case::tag: return hasTag(note, tag);
    case Case::untagged: return note.tags.empty();
  }
  return false;
}

TradeFilter::Groups TradeFilter::groups(const std::vector<TradeFilter>& filters) {
  Groups out;
  // Runs parallel to `out`: the kind at a position is the kind of the group at the same position.
  // Won, tag "Fomo", lost therefore gives two groups, {won, lost} and {Fomo}, in the order the
  // kinds first appear.
  std::vector<Kind> kinds;
  for (const auto& filter : filters) {
    auto at = std::find(kinds.begin(), kinds.end(), filter.kind());
    if (at == kinds.end()) {
      kinds.push_back(filter.kind());
      out.push_back({filter});
    } else {
      out[static_cast<std::size_t>(at - kinds.begin())].push_back(filter);
    }
  }
  return out;
}

bool TradeFilter::pass(const RoundTrip& trip, const Groups& groups, const RuleBook& book, const TripNote& note) {
  // With no groups the loop does not run and the trip passes, so an empty filter list shows
  // everything. An empty group would reject each trip, but `groups` makes none.
  for (const auto& group : groups) {
    bool picked = std::any_of(group.begin(), group.end(),
                              [&](const TradeFilter& filter) { return filter.picks(trip, book, note); });
    if (!picked) return false;
  }
  return true;
}

Tally::Tally(const std::vector<RoundTrip>& trips, const RuleBook& book) {
  count = static_cast<std::int64_t>(trips.size());
  // The loop must bind by reference, since the lists keep pointing at these trips; a copy made per
  // turn would be gone after it.
  for (const auto& trip : trips) {
    pnl += trip.realizedPnL();
    fees += trip.feeUSD;
    if (trip.isScored()) {
      scored.push_back(trip);
      scoredPnL_ += trip.realizedPnL();
      if (trip.realizedPnL() > 0) wins.push_back(trip);
    }
    // Whether the trip broke a rule, read from the index: copying the rules it broke (with
    // their replays) for every trip made each redraw of the overview cost seconds.
    const auto broken = book.brokenIndex.find(trip.id());
    if (broken != book.brokenIndex.end() && !broken->second.empty()) broke.push_back(trip);
  }
}

std::optional<double> Tally::winRate() const {
  if (scored.empty()) return std::nullopt;
  // Three wins among four scored trips give 0.75.
  return static_cast<double>(wins.size()) / static_cast<double>(scored.size());
}

std::optional<double> Tally::perTrade() const {
  if (scored.empty()) return std::nullopt;
  // Divides the sum of the scored trips alone. `pnl` also holds the results of unscored trips and
  // would distort the mean.
  return scoredPnL_ / static_cast<double>(scored.size());
}

}  // namespace qx

std::size_t std::hash<qx::TradeFilter>::operator()(const qx::TradeFilter& filter) const noexcept {
  std::size_t h = static_cast<std::size_t>(filter.which);
  // Mixing depends on order: each part is combined with shifted bits of the hash so far.
  auto mix = [&](std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  switch (filter.which) {
    case qx::TradeFilter::Case::broke:
      // Marks whether a rule is present before hashing it, which keeps "broke any rule" apart from
      // a named rule.
      mix(filter.rule ? 1 : 0);
      if (filter.rule) mix(std::hash<std::string>{}(*filter.rule));
      break;
    case qx::TradeFilter::Case::network: mix(filter.network ? std::hash<std::string>{}(filter.network->id()) : 0); break;
    case qx::TradeFilter::Case::tag: mix(std::hash<std::string>{}(filter.tag)); break;
    // The remaining cases carry no value of their own, so the case number alone is their hash.
    default: break;
  }
  return h;
}
