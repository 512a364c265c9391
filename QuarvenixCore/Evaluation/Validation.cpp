#include "Evaluation/Validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Evaluation/NetworkTrips.h"
#include "Foundation/HalfCent.h"
#include "Foundation/KeyedSort.h"
#include "Habits/Checks.h"
#include "Records/TripRefs.h"
#include "RuleBooks/Ranges.h"
#include "RuleBooks/ReplayResults.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripTable.h"

namespace qx {
namespace {

std::vector<Replay> laterReplays(const Validation& validation, const std::set<std::string>& on) {
  std::vector<Replay> replays;
  for (const std::string& id : on) {
    const auto found = validation.results.find(id);
    if (found != validation.results.end() && found->second.replay) replays.push_back(*found->second.replay);
  }
  return replays;
}

constexpr std::array<std::string_view, 4> kValidationVerdicts{"heldUp", "didNotHold", "tooFew", "recent"};

// Too few trades on either side of the cut to judge anything.
constexpr std::int64_t kMinEarlier = 30;
constexpr std::int64_t kMinLater = 15;
// Later trips a rule must act on before its result counts.
constexpr std::int64_t kMinTouched = 3;

}  // namespace

std::optional<Validation> Validation::run(const LedgerResult& ledger, const std::vector<Insight>& insights,
                                          const Calendar& calendar, Date now, const TripTable* ids) {
  // 1, 2. The counted trips in close order (ledger order among equal closes), and the cut
  // at the open of the one at 70 %.
  std::vector<const RoundTrip*> counted;
  for (const RoundTrip& trip : ledger.trips)
    if (trip.isScored()) counted.push_back(&trip);
  if (counted.empty()) return std::nullopt;
  stableSortByKey(counted, [](const RoundTrip& trip) { return *trip.closedAt; });
  const auto k = static_cast<std::size_t>(std::floor(static_cast<double>(counted.size()) * 0.7));
  Validation validation;
  validation.cut = counted[k]->openedAt;
  const Date cut = validation.cut;

  // 3, 4. Earlier: opened before the cut and over by it, counted or not; a trade that spans
  // the cut is on neither side.
  const auto isEarlier = [cut](const RoundTrip& trip) {
    return trip.openedAt < cut && trip.closedAt && *trip.closedAt <= cut;
  };
  // Read in place, by their rows in the ledger.
  std::vector<std::size_t> earlierRows;
  for (std::size_t row = 0; row < ledger.trips.size(); ++row) {
    const RoundTrip& trip = ledger.trips[row];
    if (isEarlier(trip)) {
      earlierRows.push_back(row);
      if (trip.isScored()) ++validation.earlier;
    }
  }
  // 5. Later: the counted trips opened at or after the cut, in close order, read in place
  // (as `laterOf` picks them again from the review's trips).
  TripRefs laterTrips;
  laterTrips.reserve(counted.size() - k);
  for (const RoundTrip* trip : counted)
    if (trip->openedAt >= cut) laterTrips.push_back(*trip);
  counted = std::vector<const RoundTrip*>();
  validation.later = static_cast<std::int64_t>(laterTrips.size());
  if (validation.earlier < kMinEarlier || validation.later < kMinLater) return std::nullopt;
  std::set<Network> laterNetworks;  // catalogue order
  for (const RoundTrip& trip : laterTrips) laterNetworks.insert(trip.asset.network);
  validation.laterNetworks.assign(laterNetworks.begin(), laterNetworks.end());

  // 7-10. The rule each finding had at the cut; the run there, its findings and the rows
  // it read are scratch, gone before the later trades are judged.
  std::map<std::string, RuleSpec> earlierRules;
  {
    // 7. The ledger as it stood at the cut: only the trips and their fees per network.
    LedgerResult earlierCounts;
    for (const std::size_t row : earlierRows)
      earlierCounts.byNetwork[ledger.trips[row].asset.network].feeUSD += ledger.trips[row].feeUSD;

    // 8, 9. The habit checks as of the cut, over every network the review knows: only those
    // that can find today's rule findings again.
    std::set<Network> known;  // catalogue order
    for (const RoundTrip& trip : ledger.trips) known.insert(trip.asset.network);
    const std::vector<Network> networks(known.begin(), known.end());
    Checks::Part part = checksFor(insights, networks);
    // Only the findings' rules are read.
    part.typeFigures = false;
    part.replays = false;
    const Checks::RunResult atCut =
        Checks::runPart(ledger.trips, earlierRows, earlierCounts, networks, calendar, cut, part, ids);

    // 10. The first of two findings with one id.
    for (const Insight& found : atCut.insights)
      if (found.spec) earlierRules.try_emplace(found.id, *found.spec);
  }
  earlierRows = std::vector<std::size_t>();

  // 11, 12. Each of today's rule findings against the later trades.
  // With the review's ids, none repeated, a trip is told by its row in the ledger: a hit is
  // a later trip exactly when its row is one, its replay writes its ids from the table and
  // is weighed by the later trips' places, no id text built or looked up.
  const bool byRows = TripTable::fits(ids, ledger.trips) && ids->distinct();
  constexpr std::uint32_t kNotLater = static_cast<std::uint32_t>(-1);
  std::vector<std::uint32_t> laterPlace;  // by row: the place among the later trips
  if (byRows) {
    laterPlace.assign(ledger.trips.size(), kNotLater);
    for (std::size_t place = 0; place < laterTrips.size(); ++place)
      laterPlace[static_cast<std::size_t>(&laterTrips[place] - ledger.trips.data())] = static_cast<std::uint32_t>(place);
  }
  // The row of each hit, when every one points into the ledger's trips.
  const auto rowsOfHits = [&](const RuleSpec::Hits& hits) -> std::optional<std::vector<std::uint32_t>> {
    std::vector<std::uint32_t> rows;
    rows.reserve(hits.size());
    const std::less<const RoundTrip*> before;
    const RoundTrip* first = ledger.trips.data();
    const RoundTrip* end = first + ledger.trips.size();
    for (const RoundTrip* trip : hits.trips()) {
      if (before(trip, first) || !before(trip, end)) return std::nullopt;
      rows.push_back(static_cast<std::uint32_t>(trip - first));
    }
    return rows;
  };
  // Otherwise a later trip is told by its id. With no id repeated, the later ids are looked
  // up in their keys, and a hit on a network whose ids are all its own is a later trip
  // exactly when it is one itself: counted and opened at or after the cut, no id text needed.
  std::optional<TripKeys> laterIDs;
  std::set<std::string, std::less<>> laterKeys;  // only when ids repeat
  const auto laterKeysOf = [&]() -> const TripKeys& {
    if (!laterIDs) {
      laterIDs = TripKeys::of(laterTrips);
      if (!laterIDs->distinct())
        for (const RoundTrip& trip : laterTrips) laterKeys.insert(trip.id());
    }
    return *laterIDs;
  };
  const auto isLaterID = [&](std::string_view id) {
    const TripKeys& keys = laterKeysOf();
    return keys.distinct() ? keys.find(id).has_value() : laterKeys.contains(id);
  };
  NetworkTrips byNetwork(ledger.trips, ids);
  // Per network, its counted trips that are later ones, in the counted trips' order.
  std::map<std::optional<Network>, TripRefs> laterCounted;
  const auto laterOf = [&](const std::optional<Network>& network, const NetworkTrips::Set& on) -> const TripRefs& {
    const auto [found, made] = laterCounted.try_emplace(network);
    if (made)
      for (const RoundTrip& trip : on.counted)
        if (trip.isScored() && trip.openedAt >= cut) found->second.push_back(trip);
    return found->second;
  };
  for (const Insight& finding : insights) {
    if (!finding.spec) continue;
    Result result;
    const auto earlierRule = earlierRules.find(finding.id);
    if (earlierRule != earlierRules.end()) {
      const RuleSpec& rule = earlierRule->second;
      const NetworkTrips::Set& on = byNetwork.on(finding.network);
      result.spec = rule;
      const auto bookOf = [&]() -> const FactBook& { return on.book(calendar); };
      // With ids of its own the later hits are set apart first, and the replay is written
      // out for them alone: an earlier hit's id is never built. A rule that judges each
      // trip alone is asked about the later trips only.
      const bool ownIDs = on.keys.distinct();
      RuleSpec::Hits hits;
      RuleSpec::Hits laterHits;
      if (ownIDs && RuleChecker::judgesEachTripAlone(rule)) {
        laterHits = RuleChecker::hits(rule, on.trips, laterOf(finding.network, on), calendar, now, bookOf);
        result.touched = static_cast<std::int64_t>(laterHits.size());
      } else {
        // The rule's hits worked out once: they count the later trips it acts on and give its replay.
        hits = RuleChecker::hits(rule, on.trips, on.counted, calendar, now, bookOf);
        for (const auto& hit : hits) {
          if (ownIDs ? !(hit.first->isScored() && hit.first->openedAt >= cut) : !isLaterID(hit.first->id())) continue;
          ++result.touched;
          if (ownIDs) laterHits.push_back(hit);
        }
      }
      result.verdict = Verdict::tooFew;
      const auto hitsRead = [&]() -> const RuleSpec::Hits& { return ownIDs ? laterHits : hits; };
      std::optional<std::vector<std::uint32_t>> hitRows;
      if (byRows && ownIDs && RuleChecker::replays(rule)) hitRows = rowsOfHits(laterHits);
      std::optional<double> kept;
      if (hitRows) {
        // By rows: the replay of the later hits, weighed over the later trips in their order
        // as `TripKeys::deltaOf` weighs it.
        const std::optional<RowReplay> rows =
            RuleChecker::rowReplayOf(rule, hitsRead, [&](const RuleSpec::Hits&) { return std::move(*hitRows); });
        TripKeys::Placed placed;
        placed.reserve(rows->effects.size());
        for (const auto& [row, effect] : rows->effects)
          if (laterPlace[row] != kNotLater) placed.emplace_back(laterPlace[row], &effect);
        kept = TripKeys::deltaOfPlaced(std::move(placed), laterTrips);
        result.replay = replayOfRows(*rows, *ids);
      } else if (std::optional<Replay> replay = RuleChecker::replayOf(rule, hitsRead)) {
        if (!ownIDs)
          std::erase_if(replay->effects, [&isLaterID](const auto& entry) { return !isLaterID(entry.first); });
        kept = laterKeysOf().deltaOf(*replay, laterTrips);
        result.replay = std::move(*replay);
      }
      if (kept) {
        result.kept = kept;
        // A result that is not a number keeps nothing.
        if (result.touched >= kMinTouched) result.verdict = HalfCent::atLeast(*kept) ? Verdict::heldUp : Verdict::didNotHold;
      }
    }
    validation.results.insert_or_assign(finding.id, std::move(result));
  }
  return validation;
}

Checks::Part Validation::checksFor(const std::vector<Insight>& findings, const std::vector<Network>& networks) {
  // A finding is scoped to a network by its id's prefix (a run per network), or belongs to
  // the run over all trips and to the day checks.
  Checks::Part part;
  // The scopes held whole for a finding that is not a trade type's: those run every pass.
  std::set<std::optional<Network>> untyped;
  for (const Insight& finding : findings) {
    if (!finding.spec) continue;
    std::optional<Network> scope;
    std::string_view key = finding.id;
    if (networks.size() >= 2) {
      for (const Network& network : networks) {
        const std::string prefix = network.id() + ".";
        if (key.starts_with(prefix)) {
          scope = network;
          key.remove_prefix(prefix.size());
          break;
        }
      }
    }
    // The check that finds a rule finding is the one proposing its rule's key; a finding of
    // no such check, like the trade-type search's, needs more of its network's run.
    if (const auto check = Checks::checkProposing(key)) {
      part.checks[scope].emplace(*check);
      continue;
    }
    part.whole.insert(scope);
    // A trade type's finding, "type.<type id>.<rule key>", needs the habits inside that type
    // only, and of them the rule of its key (with the type search and the checks they read);
    // buying again's needs only the checks it reads.
    constexpr std::string_view typed = "type.";
    const std::size_t end = key.starts_with(typed) ? key.find('.', typed.size()) : std::string_view::npos;
    if (end != std::string_view::npos) {
      const std::string type(key.substr(typed.size(), end - typed.size()));
      part.types[scope].insert(type);
      part.typedKeys[scope][type].emplace(key.substr(end + 1));
    } else if (key == "again") {
      part.types[scope];
      part.again.insert(scope);
    } else {
      untyped.insert(scope);
    }
  }
  for (const auto& scope : untyped) {
    part.types.erase(scope);
    part.typedKeys.erase(scope);
  }
  return part;
}

TripRefs Validation::laterOf(TripView trips) const {
  std::vector<const RoundTrip*> picked;
  for (const RoundTrip& trip : trips)
    if (trip.isScored() && trip.openedAt >= cut) picked.push_back(&trip);
  // Put in close order as the counted trips are, the list's order kept among equal closes;
  // a list of closed trips in close order is in it already.
  const auto byClose = [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; };
  if (!std::is_sorted(picked.begin(), picked.end(), byClose))
    stableSortByKey(picked, [](const RoundTrip& trip) { return *trip.closedAt; });
  TripRefs later;
  later.reserve(picked.size());
  for (const RoundTrip* trip : picked) later.push_back(*trip);
  return later;
}

double Validation::kept(const std::set<std::string>& on, TripView trips) const {
  const std::vector<Replay> replays = laterReplays(*this, on);
  if (replays.empty()) return 0;
  return ReplayResults::delta(replays, laterOf(trips));
}

std::optional<Estimate> Validation::estimate(const std::set<std::string>& on, TripView trips, const Calendar& calendar,
                                             Date now) const {
  std::vector<Replay> replays = laterReplays(*this, on);
  if (replays.empty()) return std::nullopt;
  auto found = Ranges::estimates({std::move(replays)}, TripView(laterOf(trips)).copy(), calendar, now);
  return found.empty() ? std::nullopt : found.front();
}

double Validation::laterActual(TripView trips) const {
  double total = 0;
  for (const RoundTrip& trip : laterOf(trips)) total += trip.realizedPnL();
  return total;
}

std::string_view toString(Validation::Verdict verdict) { return kValidationVerdicts[static_cast<std::size_t>(verdict)]; }

std::optional<Validation::Verdict> validationVerdictFromString(std::string_view text) {
  for (std::size_t i = 0; i < kValidationVerdicts.size(); ++i) {
    if (kValidationVerdicts[i] == text) return static_cast<Validation::Verdict>(i);
  }
  return std::nullopt;
}

}  // namespace qx
