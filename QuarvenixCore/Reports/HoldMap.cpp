#include "Reports/HoldMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Http.h"
#include "Foundation/KeyedSort.h"
#include "Foundation/ParallelFor.h"
#include "Foundation/SharedText.h"
#include "Records/RoundTrip.h"
#include "Reports/HoldBook.h"

namespace qx {
namespace {

constexpr std::size_t kCellKeys = 50;

std::int64_t fallBin(double fall) {
  for (std::size_t k = 0; k < HoldReport::fallBins.size(); ++k) {
    if (fall > HoldReport::fallBins[k]) return static_cast<std::int64_t>(k);
  }
  return 4;
}

std::int64_t timeBin(double ratio) {
  for (std::size_t k = 0; k + 1 < HoldReport::timeBins.size(); ++k) {
    if (ratio < HoldReport::timeBins[k]) return static_cast<std::int64_t>(k);
  }
  return 4;
}

std::size_t cellKey(const hold::State& state) {
  const double ratio = state.usual ? state.heldFor / *state.usual : std::nan("");
  return static_cast<std::size_t>(fallBin(state.fall) * 10 + timeBin(ratio));
}

bool takesPart(const RoundTrip& trip) {
  return trip.isScored() && trip.path && !trip.basisFromTransfer && !trip.asset.isNative() && !trip.asset.isStable() &&
         *trip.closedAt - trip.openedAt > 0;
}

/// The running sums of the hold map, by cell key.
struct CellSums {
  std::array<std::int64_t, kCellKeys> ticks{};
  std::array<double, kCellKeys> edges{};
  std::array<double, kCellKeys> costs{};
  std::array<std::vector<std::string>, kCellKeys> trades{};
};

/// Whether the read of a state can price a moment, the one use of its look-alikes: a
/// `sell` verdict while the tokens were kept, or a `hold` verdict on a sale.
bool canBeMoment(const hold::State& state, const hold::Look& look) {
  const HoldReport::Verdict::Case kind = look.verdict.kind;
  return state.sale ? kind == HoldReport::Verdict::Case::hold : kind == HoldReport::Verdict::Case::sell;
}

/// Lets go of the look-alikes of the reads that cannot price a moment, most of them, so
/// that the reads kept for the next report hold only the look-alikes a report names.
void keepOnlyMomentsLookAlikes(const std::vector<hold::State>& states, std::vector<hold::Look>& looks) {
  for (std::size_t n = 0; n < looks.size(); ++n) {
    if (!canBeMoment(states[n], looks[n])) std::vector<std::uint32_t>().swap(looks[n].neighbours);
  }
}

/// Turns one window trip's states and reads into its ticks, moments and cell sums.
void assemble(const hold::Book& book, std::size_t trip, const SharedText& id, const std::vector<hold::Look>& looks,
              const std::vector<SharedText>& ids, HoldReport& report, CellSums& cells) {
  const std::vector<hold::State>& states = book.states[trip];

  std::vector<HoldReport::Tick> ticks;
  ticks.reserve(states.size());
  for (std::size_t n = 0; n < states.size(); ++n) {
    const hold::State& s = states[n];
    ticks.push_back({s.at, s.ret, s.fall, s.held, s.mark, s.sellNow, s.exact, s.sale, looks[n].verdict});
  }
  report.byTrip[id.str()] = std::move(ticks);

  const auto moment = [&](std::size_t n, HoldReport::Moment::Kind kind, double cost, bool counted) {
    HoldReport::Moment m;
    m.id = {id, static_cast<std::int64_t>(n)};
    m.kind = kind;
    m.cost = cost;
    m.counted = counted;
    m.read = looks[n].verdict.value;
    m.trades.reserve(looks[n].neighbours.size());
    for (const std::uint32_t neighbour : looks[n].neighbours) m.trades.push_back(ids[neighbour]);
    return m;
  };

  // A run of `sell` ticks while the trader kept the tokens is one moment, at its first tick;
  // only the first such moment of a trip is counted, the later ones repeat the same choice.
  const std::size_t firstMoment = report.moments.size();
  bool inRun = false;
  bool heldCounted = false;
  for (std::size_t n = 0; n < states.size(); ++n) {
    const hold::State& s = states[n];
    const HoldReport::Verdict& v = looks[n].verdict;
    if (!s.sale) {
      if (canBeMoment(s, looks[n])) {
        if (!inRun) {
          report.moments.push_back(moment(n, HoldReport::Moment::Kind::held, -v.value.edge, !heldCounted));
          heldCounted = true;
        }
        inRun = true;
      } else {
        inRun = false;
      }
      continue;
    }
    inRun = false;
    if (!canBeMoment(s, looks[n])) continue;
    const double cost = (1 + v.value.mean) * s.mark * s.sale->qty - s.sale->net;
    if (cost > 0) report.moments.push_back(moment(n, HoldReport::Moment::Kind::earlySale, cost, true));
  }

  for (std::size_t n = 0; n < states.size(); ++n) {
    const hold::State& s = states[n];
    if (looks[n].verdict.kind == HoldReport::Verdict::Case::notEnough) continue;
    if (!(s.held > 0) || !(s.mark > 0) || !(s.usual && *s.usual > 0)) continue;
    const std::size_t key = cellKey(s);
    cells.ticks[key] += 1;
    cells.edges[key] += looks[n].verdict.value.edge / (s.held * s.mark);
  }
  for (std::size_t m = firstMoment; m < report.moments.size(); ++m) {
    const HoldReport::Moment& priced = report.moments[m];
    if (!priced.counted) continue;
    const hold::State& s = states[static_cast<std::size_t>(priced.id.tick)];
    if (!(s.usual && *s.usual > 0)) continue;
    const std::size_t key = cellKey(s);
    cells.costs[key] += priced.cost;
    if (cells.trades[key].empty() || id != cells.trades[key].back()) cells.trades[key].push_back(id.str());
  }
}

}  // namespace

namespace HoldMap {

std::vector<KeptReads::Reads> KeptReads::find(const std::vector<ReadKey>& keys) const {
  std::vector<Reads> found;
  found.reserve(keys.size());
  const std::lock_guard lock(mutex_);
  for (const ReadKey& key : keys) {
    const auto at = reads_.find(key);
    found.push_back(at == reads_.end() ? nullptr : at->second);
  }
  return found;
}

void KeptReads::keep(std::map<ReadKey, Reads> reads) {
  {
    const std::lock_guard lock(mutex_);
    reads_.swap(reads);
  }
  // The reads no longer kept are let go here, outside the lock.
}

std::size_t KeptReads::size() const {
  const std::lock_guard lock(mutex_);
  return reads_.size();
}

using Moment = HoldReport::Moment;
using Tick = HoldReport::Tick;
using Cell = HoldReport::Cell;
using Verdict = HoldReport::Verdict;

std::optional<HoldReport> make(const std::vector<RoundTrip>& trips, std::size_t workers, std::stop_token stop,
                               KeptReads* kept) {
  // By network id, ascending: the trips that take part and the network's scored trips.
  std::map<std::string, std::vector<const RoundTrip*>> selected;
  std::map<std::string, std::vector<const RoundTrip*>> scored;
  std::int64_t of = 0;
  for (const RoundTrip& trip : trips) {
    if (trip.isScored()) scored[trip.asset.network.id()].push_back(&trip);
    if (!takesPart(trip)) continue;
    selected[trip.asset.network.id()].push_back(&trip);
    ++of;
  }
  if (of == 0) return std::nullopt;

  HoldReport report;
  report.of = of;
  const hold::Timeline timeline = hold::Timeline::make(trips);
  CellSums cells;
  std::map<ReadKey, KeptReads::Reads> toKeep;
  for (auto& [networkID, chosen] : selected) {
    if (stop.stop_requested()) throw TransportError(TransportFailure::cancelled);
    const hold::Usual usual = hold::Usual::make(scored[networkID]);

    // The window: the most recently closed trips. The book orders them by close and id.
    stableSortByKey(chosen, [](const RoundTrip& trip) { return *trip.closedAt; });
    if (chosen.size() > HoldReport::windowTrips)
      chosen.erase(chosen.begin(), chosen.end() - static_cast<std::ptrdiff_t>(HoldReport::windowTrips));
    const hold::Book book = hold::Book::make(chosen, usual, timeline);

    // Every read sees only the book; each trip's reads go to that trip's own slot, so the
    // result is the same whatever the number of workers and the order they finish in. Kept
    // reads under the same key are the very reads these would give.
    const std::size_t count = book.trips.size();
    std::vector<KeptReads::Reads> looks = kept ? kept->find(book.readKeys) : std::vector<KeptReads::Reads>(count);
    std::vector<std::size_t> unread;
    for (std::size_t i = 0; i < count; ++i) {
      if (!looks[i]) unread.push_back(i);
    }
    parallelFor(unread.size(), workers == 0 ? defaultWorkers(unread.size()) : workers, [&](std::size_t u) {
      if (stop.stop_requested()) throw TransportError(TransportFailure::cancelled);
      std::vector<hold::Look> read = hold::reads(book, unread[u]);
      keepOnlyMomentsLookAlikes(book.states[unread[u]], read);
      looks[unread[u]] = std::make_shared<const std::vector<hold::Look>>(std::move(read));
    });

    // One text per window trip, which every moment naming the trip shares.
    std::vector<SharedText> ids;
    ids.reserve(count);
    for (const RoundTrip* trip : book.trips) ids.emplace_back(trip->id());
    for (std::size_t i = 0; i < count; ++i) {
      assemble(book, i, ids[i], *looks[i], ids, report, cells);
      toKeep.insert_or_assign(book.readKeys[i], std::move(looks[i]));
    }
  }
  if (kept) kept->keep(std::move(toKeep));

  for (const Moment& moment : report.moments) {
    if (!moment.counted) continue;
    (moment.kind == Moment::Kind::held ? report.holdCost : report.earlySaleCost) += moment.cost;
  }
  for (const auto& [id, ticks] : report.byTrip) {
    const bool graded = std::any_of(ticks.begin(), ticks.end(),
                                    [](const Tick& tick) { return tick.verdict.kind != Verdict::Case::notEnough; });
    if (graded) ++report.graded;
  }
  for (std::int64_t fall = 0; fall < 5; ++fall) {
    for (std::int64_t time = 0; time < 5; ++time) {
      const auto key = static_cast<std::size_t>(fall * 10 + time);
      Cell cell;
      cell.fall = fall;
      cell.time = time;
      cell.ticks = cells.ticks[key];
      if (cell.ticks >= 1) cell.edgePer100 = 100 * cells.edges[key] / static_cast<double>(cell.ticks);
      cell.cost = cells.costs[key];
      cell.trades = cells.trades[key];
      report.cells.push_back(std::move(cell));
    }
  }
  return report;
}

}  // namespace HoldMap
}  // namespace qx
