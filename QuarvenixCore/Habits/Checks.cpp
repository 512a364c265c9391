#include "Habits/Checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Foundation/ParallelFor.h"
#include "Foundation/Stats.h"
#include "Habits/Analyst.h"
#include "Habits/SliceCuts.h"
#include "Habits/SourceCheck.h"
#include "Habits/TypeHabits.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleVariants.h"
#include "Rules/TripSets.h"

namespace qx::Checks {
namespace {

constexpr double kMinWindow = 900;
constexpr double kMaxWindow = 86400;

double typicalWindow(TripView scored) {
  std::vector<double> holds;
  holds.reserve(scored.size());
  for (const RoundTrip& trip : scored) holds.push_back(*trip.closedAt - trip.openedAt);
  // Twice the median hold, up the duration ladder; without scored trades the ladder's
  // two-hour step.
  const double twice = holds.empty() ? 7200 : 2 * *Stats::quantileOne(holds, 0.5);
  return std::min(kMaxWindow, std::max(kMinWindow, Fmt::niceDuration(twice)));
}

}  // namespace

Context Context::make(std::vector<RoundTrip> trips, ReviewStats stats, Calendar calendar, Date now) {
  TripTable table = TripTable::of(trips);
  return make(std::move(trips), std::move(table), std::move(stats), std::move(calendar), now);
}

Context Context::make(std::vector<RoundTrip> trips, TripTable table, ReviewStats stats, Calendar calendar, Date now) {
  Context context;
  context.own_ = std::move(trips);
  context.trips = context.own_;
  index(context, std::move(table), std::move(stats), std::move(calendar), now);
  return context;
}

Context Context::over(TripView trips, TripTable table, ReviewStats stats, Calendar calendar, Date now) {
  Context context;
  if (!trips.contiguous() && !trips.empty()) {
    context.picked_.reserve(trips.size());
    for (const RoundTrip& trip : trips) context.picked_.push_back(trip);
    context.trips = context.picked_;
    context.rowByAddress_.reserve(trips.size());
    for (std::size_t row = 0; row < trips.size(); ++row)
      context.rowByAddress_.emplace_back(&trips[row], static_cast<std::uint32_t>(row));
    // By address, the first row of a trip pointed at twice first.
    std::stable_sort(context.rowByAddress_.begin(), context.rowByAddress_.end(), [](const auto& a, const auto& b) {
      return std::less<const RoundTrip*>{}(a.first, b.first);
    });
  } else {
    context.trips = trips;
  }
  index(context, std::move(table), std::move(stats), std::move(calendar), now);
  return context;
}

Context Context::over(TripView whole, std::span<const std::size_t> rows, TripTable table, ReviewStats stats,
                      Calendar calendar, Date now) {
  if (const RoundTrip* flat = whole.contiguous())
    return picked(flat, whole.size(), rows, std::move(table), std::move(stats), std::move(calendar), now);
  // Trips of a list of pointers: each one is told by its address.
  std::vector<const RoundTrip*> pointed;
  pointed.reserve(rows.size());
  for (const std::size_t row : rows) pointed.push_back(whole.at(row));
  return over(pointed, std::move(table), std::move(stats), std::move(calendar), now);
}

Context Context::subset(std::span<const std::size_t> rows, TripTable table, ReviewStats stats) const {
  if (!trips.contiguous() && whole_) {
    // Picked out of the list this context's trips are picked from.
    std::vector<std::size_t> inWhole;
    inWhole.reserve(rows.size());
    for (const std::size_t row : rows) inWhole.push_back(static_cast<std::size_t>(trips.at(row) - whole_));
    return picked(whole_, rowOfWhole_.size(), inWhole, std::move(table), std::move(stats), calendar, now);
  }
  return over(trips, rows, std::move(table), std::move(stats), calendar, now);
}

Context Context::picked(const RoundTrip* whole, std::size_t wholeSize, std::span<const std::size_t> rows,
                        TripTable table, ReviewStats stats, Calendar calendar, Date now) {
  Context context;
  context.picked_.reserve(rows.size());
  context.whole_ = whole;
  context.rowOfWhole_.assign(wholeSize, static_cast<std::uint32_t>(rows.size()));
  for (const std::size_t row : rows) {
    context.rowOfWhole_[row] = static_cast<std::uint32_t>(context.picked_.size());
    context.picked_.push_back(whole[row]);
  }
  context.trips = context.picked_;
  index(context, std::move(table), std::move(stats), std::move(calendar), now);
  return context;
}

std::optional<std::uint32_t> Context::pointedRowOf(const RoundTrip& trip) const {
  const std::less<const RoundTrip*> before;
  const auto found = std::lower_bound(rowByAddress_.begin(), rowByAddress_.end(), &trip,
                                      [&before](const auto& entry, const RoundTrip* at) { return before(entry.first, at); });
  if (found == rowByAddress_.end() || found->first != &trip) return std::nullopt;
  return found->second;
}

void Context::index(Context& context, TripTable table, ReviewStats stats, Calendar calendar, Date now) {
  if (table.size() != context.trips.size()) table = TripTable::of(context.trips);
  const std::vector<std::size_t> order = TripSets::countedClosedOrder(context.trips);
  context.scored.reserve(order.size());
  context.scoredAt_.assign(context.trips.size(), context.trips.size());
  context.rowOfScored_.reserve(order.size());
  for (std::size_t i : order) {
    context.rowOfScored_.push_back(static_cast<std::uint32_t>(i));
    context.scoredAt_[i] = context.scored.size();
    context.scored.push_back(context.trips[i]);
  }
  for (const RoundTrip& trip : context.scored) (trip.realizedPnL() > 0 ? context.wins : context.losses).push_back(trip);
  context.lossIndex = LossView(context.losses.pointers());
  context.s = std::move(stats);
  context.calendar = std::move(calendar);
  context.now = now;
  context.window = typicalWindow(context.scored);
  context.tripKeys = TripKeys::of(std::move(table));
  context.scoredAlike.reserve(context.scored.size());
  if (context.tripKeys.distinct()) {
    // The scored trades are some of those trips, each once: no two share an id.
    for (std::size_t i = 0; i < context.scored.size(); ++i) context.scoredAlike.push_back(i);
  } else {
    const TripTable& ids = context.tripKeys.table();
    std::unordered_map<std::uint32_t, std::size_t> firstOf;
    for (std::size_t i = 0; i < context.scored.size(); ++i)
      context.scoredAlike.push_back(firstOf.try_emplace(ids.idNo(order[i]), i).first->second);
  }
}

HitsMemo& HitsMemo::operator=(const HitsMemo&) {
  const std::lock_guard lock(mutex_);
  held_.clear();
  return *this;
}

HitsMemo& HitsMemo::operator=(HitsMemo&&) noexcept {
  const std::lock_guard lock(mutex_);
  held_.clear();
  return *this;
}

const RuleSpec::Hits& HitsMemo::of(const RuleSpec& spec, TripView trips, TripView counted,
                                   const std::function<RuleSpec::Hits()>& make) {
  std::shared_ptr<Held> held;
  {
    const std::lock_guard lock(mutex_);
    if (tripsAt_ != trips.identity() || tripCount_ != trips.size() || countedAt_ != counted.identity() ||
        countedCount_ != counted.size()) {
      held_.clear();
      tripsAt_ = trips.identity();
      tripCount_ = trips.size();
      countedAt_ = counted.identity();
      countedCount_ = counted.size();
    }
    std::shared_ptr<Held>& slot = held_[spec];
    if (!slot) slot = std::make_shared<Held>();
    held = slot;
  }
  std::call_once(held->made, [&] { held->hits = make(); });
  return held->hits;
}

std::shared_ptr<const FactBook> BookSlot::of(TripView trips, const Calendar& calendar, bool chainsCarried,
                                             const TripTable* ids) {
  const std::lock_guard lock(mutex_);
  if (!book_ || tripsAt_ != trips.identity() || tripCount_ != trips.size() || chainsCarried_ != chainsCarried) {
    FactBook::Context context;
    context.chainsCarried = chainsCarried;
    if (TripTable::fits(ids, trips)) context.ids = *ids;
    book_ = FactBook::over(trips, calendar, std::move(context));
    chainsCarried_ = chainsCarried;
    tripsAt_ = trips.identity();
    tripCount_ = trips.size();
  }
  return book_;
}

std::shared_ptr<const FactBook> Context::factBook() const {
  return book_->of(trips, calendar, chainsCarried, &tripKeys.table());
}

const RuleSpec::Hits& Context::hitsOf(const RuleSpec& spec) const {
  return hits_.of(spec, trips, scored, [&] {
    std::shared_ptr<const FactBook> book;
    return RuleChecker::hits(spec, trips, scored, calendar, now, [&]() -> const FactBook& {
      book = factBook();
      return *book;
    });
  });
}

void Context::keepHits(const RuleSpec& spec, RuleSpec::Hits hits) const {
  hits_.of(spec, trips, scored, [&hits] { return std::move(hits); });
}

std::optional<Replay> Context::replay(const RuleSpec& spec) const {
  if (auto rows = replayRows(spec)) return replayOfRows(*rows, tripKeys.table());
  return RuleChecker::replayOf(spec, [&]() -> const RuleSpec::Hits& { return hitsOf(spec); });
}

std::optional<Replay> Context::findingReplay(const RowReplay* rows, std::optional<Replay> replay) const {
  if (!findingReplays) return std::nullopt;
  if (rows) return replayOfRows(*rows, tripKeys.table());
  return replay;
}

std::optional<Replay> Context::findingReplay(const RuleSpec& spec) const {
  if (!findingReplays) return std::nullopt;
  return replay(spec);
}

std::optional<RowReplay> Context::replayRows(const RuleSpec& spec) const {
  if (!tripKeys.distinct() || !RuleChecker::replays(spec)) return std::nullopt;
  const RuleSpec::Hits& hits = hitsOf(spec);
  // The checker's hits point into the scored trades, which lie in `trips`; a hit anywhere
  // else has no row and is left to the replay by ids.
  std::vector<std::uint32_t> rowOfHit;
  rowOfHit.reserve(hits.size());
  for (const RoundTrip* trip : hits.trips()) {
    const std::optional<std::uint32_t> row = rowOf(*trip);
    if (!row) return std::nullopt;
    rowOfHit.push_back(*row);
  }
  return RuleChecker::rowReplayOf(spec, [&]() -> const RuleSpec::Hits& { return hits; },
                                  [&](const RuleSpec::Hits&) { return std::move(rowOfHit); });
}

TripRefs Context::violators(const RuleSpec& spec) const {
  TripRefs out;
  const RuleSpec::Hits& hits = hitsOf(spec);
  out.reserve(hits.size());
  for (const RoundTrip* trip : hits.trips()) out.push_back(*trip);
  return out;
}

std::vector<bool> Context::flaggedScored(const RuleSpec::Hits& hits) const {
  std::vector<bool> alikeHit(scored.size());
  for (const RoundTrip* trip : hits.trips()) {
    if (const std::optional<std::uint32_t> row = rowOf(*trip)) {
      if (const std::size_t at = scoredAt_[*row]; at < scored.size()) {
        alikeHit[scoredAlike[at]] = true;
        continue;
      }
    }
    // A trip from outside the scored list (an open position) matches by id alone.
    for (std::size_t i = 0; i < scored.size(); ++i)
      if (sameID(scored[i], *trip)) alikeHit[scoredAlike[i]] = true;
  }
  // Without two trips of one id each scored trade is the first of its id: the marks are it.
  if (tripKeys.distinct()) return alikeHit;
  std::vector<bool> flagged(scored.size());
  for (std::size_t i = 0; i < scored.size(); ++i) flagged[i] = alikeHit[scoredAlike[i]];
  return flagged;
}

SplitSums Context::splitSums(const RuleSpec& spec) const {
  const RuleSpec::Hits& hits = hitsOf(spec);
  const std::vector<bool> flagged = flaggedScored(hits);
  SplitSums sums;
  sums.flagged = hits.size();
  for (const RoundTrip* trip : hits.trips()) sums.flaggedTotal += trip->realizedPnL();
  for (std::size_t i = 0; i < scored.size(); ++i) {
    if (flagged[i]) continue;
    ++sums.others;
    sums.othersTotal += scored[i].realizedPnL();
  }
  return sums;
}

Flagged Context::split(const RuleSpec& spec) const {
  const RuleSpec::Hits& hits = hitsOf(spec);
  const std::vector<bool> flagged = flaggedScored(hits);
  Flagged out;
  out.flagged.reserve(hits.size());
  for (const RoundTrip* trip : hits.trips()) out.flagged.push_back(*trip);
  for (std::size_t i = 0; i < scored.size(); ++i)
    if (!flagged[i]) out.others.push_back(scored[i]);
  return out;
}

double Context::saving(const RuleSpec& spec, ReplayCache& cache) const { return cache.saving(spec, *this); }

double Context::delta(const Replay& replay) const { return tripKeys.deltaOf(replay, trips); }

double Context::delta(const RowReplay& replay) const {
  // As `TripKeys::deltaOf` weighs one replay over distinct ids: each touched trip once, in
  // the trips' order.
  double sum = 0;
  for (const auto& [row, effect] : replay.effects)
    sum += ReplayResults::outcomeOf(trips[row], std::span<const Replay::Effect>(&effect, 1)) - trips[row].realizedPnL();
  return sum;
}

bool Context::neighboursSave(const RuleSpec& spec, ReplayCache& cache) const {
  const auto variants = RuleVariants::of(spec);
  if (!variants) return false;
  const auto fitted = std::find_if(variants->begin(), variants->end(), [](const auto& variant) { return variant.isFitted; });
  if (fitted == variants->end()) return false;
  // The setting just below, then the one just above, where they exist.
  std::vector<const RuleSpec*> neighbours;
  if (fitted != variants->begin()) neighbours.push_back(&std::prev(fitted)->spec);
  if (std::next(fitted) != variants->end()) neighbours.push_back(&std::next(fitted)->spec);
  return std::all_of(neighbours.begin(), neighbours.end(), [&](const RuleSpec* neighbour) {
    return cache.changed(*neighbour, *this) && HalfCent::atLeast(saving(*neighbour, cache));
  });
}

Date Context::closeDay(const RoundTrip& trip) const { return calendar.startOfDay(trip.closedAt.value_or(trip.openedAt)); }

namespace {

/// Whether a session rule's violations can make a case whatever the sessions they fall in:
/// at least 10, losing in total (summed as the case sums them). Those that cannot are
/// turned down before their trades are looked up among the scored ones.
bool mayMakeCase(const RuleSpec::Hits& hits) {
  double total = 0;
  for (const RoundTrip* trip : hits.trips()) total += trip->realizedPnL();
  return hits.size() >= 10 && total < 0;
}

}  // namespace

std::optional<SessionCase> Context::sessionCase(const RuleSpec& spec,
                                                const std::vector<std::vector<RoundTrip>>& sessions) const {
  const RuleSpec::Hits& hits = hitsOf(spec);
  if (!mayMakeCase(hits)) return std::nullopt;
  std::set<std::string> ids;
  for (const RoundTrip* trip : hits.trips()) ids.insert(trip->id());
  std::int64_t hit = 0;
  for (const auto& session : sessions) {
    if (std::any_of(session.begin(), session.end(), [&](const RoundTrip& trip) { return ids.contains(trip.id()); }))
      ++hit;
  }
  return sessionCaseOf(spec, hits, flaggedScored(hits), hit);
}

std::optional<SessionCase> Context::sessionCase(const RuleSpec& spec,
                                                const std::vector<std::vector<std::size_t>>& sessions) const {
  const RuleSpec::Hits& hits = hitsOf(spec);
  if (!mayMakeCase(hits)) return std::nullopt;
  const std::vector<bool> flagged = flaggedScored(hits);
  std::int64_t hit = 0;
  for (const auto& session : sessions)
    if (std::any_of(session.begin(), session.end(), [&](std::size_t i) { return flagged[i]; })) ++hit;
  return sessionCaseOf(spec, hits, flagged, hit);
}

std::optional<SessionCase> Context::sessionCaseOf(const RuleSpec& spec, const RuleSpec::Hits& hits,
                                                  const std::vector<bool>& flagged, std::int64_t hit) const {
  // The sums run in the order of the lists they stand for, so the case is only copied out
  // once it is one.
  double total = 0;
  for (const RoundTrip* trip : hits.trips()) total += trip->realizedPnL();
  if (hits.size() < 10 || hit <= 2 || !(total < 0)) return std::nullopt;
  double cleanTotal = 0;
  std::size_t cleanCount = 0;
  for (std::size_t i = 0; i < scored.size(); ++i) {
    if (flagged[i]) continue;
    cleanTotal += scored[i].realizedPnL();
    ++cleanCount;
  }
  const double cleanMean = cleanCount == 0 ? 0 : cleanTotal / static_cast<double>(cleanCount);
  if (!(total / static_cast<double>(hits.size()) < cleanMean)) return std::nullopt;
  SessionCase found;
  found.spec = spec;
  found.hit = hit;
  found.violators.reserve(hits.size());
  for (const RoundTrip* trip : hits.trips()) found.violators.push_back(*trip);
  found.clean.reserve(cleanCount);
  for (std::size_t i = 0; i < scored.size(); ++i)
    if (!flagged[i]) found.clean.push_back(scored[i]);
  return found;
}

ReplayCache::ReplayCache()
    : checker_(true), replayer_([](const RuleSpec& spec, const Context& context) {
        return context.replay(spec);
      }) {}

ReplayCache::ReplayCache(Replayer replayer) : replayer_(std::move(replayer)) {}

ReplayCache::Held* ReplayCache::held(const RuleSpec& spec, const Context& context) {
  if (auto found = held_.find(spec); found != held_.end()) return &found->second;
  if (checker_) {
    if (std::optional<RowReplay> rows = context.replayRows(spec)) {
      Held made;
      made.rows = std::move(rows);
      return &held_.emplace(spec, std::move(made)).first->second;
    }
  }
  std::optional<Replay> made = replayer_(spec, context);
  if (!made) return nullptr;
  Held kept;
  kept.replay = std::move(made);
  return &held_.emplace(spec, std::move(kept)).first->second;
}

const Replay* ReplayCache::replay(const RuleSpec& spec, const Context& context) {
  Held* found = held(spec, context);
  if (!found) return nullptr;
  if (!found->replay) found->replay = replayOfRows(*found->rows, context.tripKeys.table());
  return &*found->replay;
}

std::optional<std::size_t> ReplayCache::changed(const RuleSpec& spec, const Context& context) {
  const Held* found = held(spec, context);
  if (!found) return std::nullopt;
  return found->rows ? found->rows->effects.size() : found->replay->effects.size();
}

namespace {

/// Replays by place among the context's scored trades made replays by row of its trips,
/// as `replayRows` holds them: each effect at its place's row, in row order. Each scored
/// trade lies at a row of its own, so a replay that holds each place at most once has one
/// order by row. The places are put in row order once for all the replays, and a replay holding
/// many of them is laid out by walking that order rather than sorted itself.
void placesToRows(std::vector<RowReplay>& replays, const Context& context) {
  const std::size_t count = context.scored.size();
  std::vector<std::uint32_t> byRow(count);
  for (std::uint32_t place = 0; place < count; ++place) byRow[place] = place;
  const auto rowBefore = [&](std::uint32_t a, std::uint32_t b) { return context.rowOfScored(a) < context.rowOfScored(b); };
  if (!std::is_sorted(byRow.begin(), byRow.end(), rowBefore)) std::sort(byRow.begin(), byRow.end(), rowBefore);
  const auto byRowOf = [](const RowReplay::Row& a, const RowReplay::Row& b) { return a.first < b.first; };
  std::vector<std::uint32_t> slot(count, 0);  // 1 + the effect at each place, in the replay at hand
  for (RowReplay& replay : replays) {
    bool distinct = replay.effects.size() * 8 >= count;  // worth a walk over every place
    for (std::size_t k = 0; distinct && k < replay.effects.size(); ++k) {
      std::uint32_t& at = slot[replay.effects[k].first];
      if (at != 0) distinct = false;
      at = static_cast<std::uint32_t>(k + 1);
    }
    if (distinct) {
      std::vector<RowReplay::Row> laid;
      laid.reserve(replay.effects.size());
      for (const std::uint32_t place : byRow) {
        if (slot[place] == 0) continue;
        laid.emplace_back(context.rowOfScored(place), std::move(replay.effects[slot[place] - 1].second));
        slot[place] = 0;
      }
      replay.effects = std::move(laid);
      continue;
    }
    for (const auto& effect : replay.effects) slot[effect.first] = 0;
    for (auto& effect : replay.effects) effect.first = context.rowOfScored(effect.first);
    std::sort(replay.effects.begin(), replay.effects.end(), byRowOf);
  }
}

}  // namespace

double ReplayCache::saving(const RuleSpec& spec, const Context& context) {
  const Held* found = held(spec, context);
  if (!found) return 0;
  return found->rows ? context.delta(*found->rows) : context.delta(*found->replay);
}

void ReplayCache::replayTrailingStops(std::span<const double> trails, std::span<const double> arms,
                                      const Context& context) {
  if (!checker_) return;
  if (!context.tripKeys.distinct()) {
    std::vector<Replay> replays = RuleChecker::trailingStopReplays(trails, arms, context.scored);
    for (std::size_t j = 0; j < arms.size(); ++j) {
      for (std::size_t i = 0; i < trails.size(); ++i) {
        Held kept;
        kept.replay = std::move(replays[j * trails.size() + i]);
        held_.try_emplace(RuleSpec{RuleSpec::TrailingStop{trails[i], arms[j]}}, std::move(kept));
      }
    }
    return;
  }
  // The stops are replayed by place among the scored trades; held by row of the trips.
  std::vector<RowReplay> replays = RuleChecker::trailingStopRows(trails, arms, context.scored);
  placesToRows(replays, context);
  for (std::size_t j = 0; j < arms.size(); ++j) {
    for (std::size_t i = 0; i < trails.size(); ++i) {
      Held kept;
      kept.rows = std::move(replays[j * trails.size() + i]);
      held_.try_emplace(RuleSpec{RuleSpec::TrailingStop{trails[i], arms[j]}}, std::move(kept));
    }
  }
}

void ReplayCache::replayTakeProfits(std::span<const double> targets, const Context& context) {
  if (!checker_ || !context.tripKeys.distinct()) return;
  // Replayed by place among the scored trades; held by row of the trips.
  std::vector<RowReplay> replays = RuleChecker::takeProfitRows(targets, context.scored);
  placesToRows(replays, context);
  for (std::size_t k = 0; k < targets.size(); ++k) {
    Held kept;
    kept.rows = std::move(replays[k]);
    held_.try_emplace(RuleSpec{RuleSpec::TakeProfit{targets[k]}}, std::move(kept));
  }
}

const RowReplay* ReplayCache::rows(const RuleSpec& spec, const Context& context) {
  const Held* found = held(spec, context);
  return found && found->rows ? &*found->rows : nullptr;
}

ReplayedTrips::ReplayedTrips(const Context& context, const RowReplay* rows, const Replay* replay, TripView among)
    : context_(context), rows_(context.tripKeys.distinct() ? rows : nullptr), replay_(replay) {
  if (!rows_ && replay_) results_ = ReplayResults::applyOf(*replay_, among);
  if (rows_) {
    // Each trip is asked for once or twice: its row's effect is looked up in one array.
    effectAt_.assign(context.trips.size(), nullptr);
    for (const auto& [row, effect] : rows_->effects)
      if (row < effectAt_.size() && !effectAt_[row]) effectAt_[row] = &effect;
  }
}

const Replay::Effect* ReplayedTrips::effect(const RoundTrip& trip) const {
  if (rows_) {
    // Rows of distinct ids stand for the ids, so the trip's row finds its id's effect.
    const std::optional<std::uint32_t> at = context_.rowOf(trip);
    if (!at) return nullptr;  // not one of the context's trips
    return effectAt_[*at];
  }
  if (!replay_) return nullptr;
  const auto found = replay_->effects.find(trip.id());
  return found != replay_->effects.end() ? &found->second : nullptr;
}

std::optional<double> ReplayedTrips::result(const RoundTrip& trip) const {
  if (rows_) {
    const Replay::Effect* changed = effect(trip);
    if (!changed) return std::nullopt;
    return ReplayResults::outcomeOf(trip, std::span<const Replay::Effect>(changed, 1));
  }
  const auto found = results_.find(trip.id());
  if (found == results_.end()) return std::nullopt;
  return found->second;
}

std::vector<Entry> registry() {
  return {
      {"sample", sample},
      {"edge", edge},
      {"timeStop", timeStop},
      {"priceStop", priceStop},
      {"giveBack", [](const Context& context) { return giveBack(context); }},
      {"cooldown", cooldown},
      {"rebuy", rebuy},
      {"tokenLimit", tokenLimit},
      {"fees", fees},
      {"sizing", sizing},
      {"addToLoser", addToLoser},
      {"concentration", concentration},
      {"wipeouts", wipeouts},
      {"chase", chase},
      {"tokenAge", tokenAge},
      {"marketCap", marketCap},
      {"placeInLine", placeInLine},
      {"tryLimit", tryLimit},
      {"knownSeller", knownSeller},
      {"chainLimit", chainLimit},
      {"roomExit", roomExit},
      {"exits", exits},
      {"flips", flips},
      {"stale", stale},
      {"underwater", underwater},
  };
}

std::vector<Entry> dayRegistry() {
  return {
      {"dailyStop", dailyStop},
      {"profitLock", profitLock},
      {"session", session},
      {"openLimit", openLimit},
      {"hours", hours},
      {"weekday", weekday},
      {"sourceMute", Sources::insight},
      {"driftCap", driftCap},
  };
}

std::optional<std::string_view> checkProposing(std::string_view ruleKey) {
  static const std::map<std::string_view, std::string_view> table = {
      {"timestop", "timeStop"},     {"pricestop", "priceStop"},     {"takeprofit", "giveBack"},
      {"trailstop", "giveBack"},    {"cooldown", "cooldown"},       {"rebuy", "rebuy"},
      {"tokenlimit", "tokenLimit"}, {"fees", "fees"},               {"bigsize", "sizing"},
      {"tilt", "sizing"},           {"adddown", "addToLoser"},      {"chase", "chase"},
      {"newtoken", "tokenAge"},     {"mcap", "marketCap"},          {"line", "placeInLine"},
      {"tries", "tryLimit"},        {"sellers", "knownSeller"},     {"chain", "chainLimit"},
      {"room", "roomExit"},         {"flips", "flips"},             {"stale", "stale"},
      {"dailystop", "dailyStop"},   {"profitlock", "profitLock"},   {"sessiontrades", "session"},
      {"sessionlength", "session"}, {"openlimit", "openLimit"},     {"hours", "hours"},
      {"weekday", "weekday"},       {"source", "sourceMute"},       {"drift", "driftCap"},
  };
  const auto found = table.find(ruleKey);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

Log::Running& Log::current() {
  thread_local Running running;
  return running;
}

std::vector<Insight> runList(const std::vector<Entry>& entries, const Context& context,
                             const std::optional<Network>& network, std::vector<Examined>& examined) {
  // The checks only read the context (its memos and books are shared under their locks):
  // they run side by side, each into its own place, and come out in the entries' order.
  struct Ran {
    std::vector<Insight> found{};
    std::optional<Examined> record{};
  };
  std::vector<Ran> ran(entries.size());
  parallelFor(entries.size(), defaultWorkers(entries.size()), [&](std::size_t i) {
    const Entry& entry = entries[i];
    const Log::Own log(*context.log);
    ran[i].found = entry.run(context);
    if (!Examined::ruleKind(entry.id)) return;
    Examined record;
    record.check = entry.id;
    record.network = network;
    record.trades = static_cast<std::int64_t>(context.scored.size());
    const auto& found = ran[i].found;
    const bool leak =
        std::any_of(found.begin(), found.end(), [](const Insight& insight) { return insight.kind == Insight::Kind::leak; });
    if (leak) {
      record.result = Examined::Cost{};
    } else if (const auto& unmet = log.unmet) {
      record.result = Examined::Needs{unmet->need, unmet->have, unmet->unit};
    } else {
      record.result = Examined::NoCost{};
    }
    ran[i].record = std::move(record);
  });
  std::vector<Insight> insights;
  for (Ran& each : ran) {
    if (each.record) examined.push_back(std::move(*each.record));
    for (Insight& insight : each.found) insights.push_back(std::move(insight));
  }
  return insights;
}

namespace {

/// The checks of one scope run each at most once, as the passes after them read their
/// findings; the findings and examined records come out in the entries' order. The checks
/// asked at once run side by side, each into its own place.
class LateChecks {
 public:
  LateChecks(const std::vector<Entry>& entries, const Context& context, const std::optional<Network>& network)
      : entries_(entries), context_(context), network_(network), ran_(entries.size()) {}

  /// Runs the checks of these keys.
  template <typename Keys>
  void run(const Keys& keys) {
    runWhere([&](std::size_t i) { return keys.contains(entries_[i].id); });
  }

  /// Whether a check of the scope finds a rule of this key: only the check proposing such
  /// rules runs for it, or every check when no single one does.
  bool finds(const std::string& ruleKey) {
    const std::optional<std::size_t> at = proposing(ruleKey);
    if (at) {
      runAt(*at);
    } else {
      runWhere([](std::size_t) { return true; });
    }
    return *knows(ruleKey);
  }

  /// The same when no check must run for the answer; none otherwise.
  std::optional<bool> knows(const std::string& ruleKey) const {
    const auto hasKey = [&ruleKey](const Insight& insight) { return insight.spec && insight.spec->key() == ruleKey; };
    const auto findsKey = [&](const std::optional<Ran>& ran) {
      return std::any_of(ran->insights.begin(), ran->insights.end(), hasKey);
    };
    if (const std::optional<std::size_t> at = proposing(ruleKey)) {
      if (!ran_[*at]) return std::nullopt;
      return findsKey(ran_[*at]);
    }
    if (std::any_of(ran_.begin(), ran_.end(), [](const std::optional<Ran>& ran) { return !ran; })) return std::nullopt;
    return std::any_of(ran_.begin(), ran_.end(), findsKey);
  }

  /// The findings of the checks run so far, in the entries' order.
  std::vector<Insight> found() const {
    std::vector<Insight> all;
    for (const std::optional<Ran>& ran : ran_)
      if (ran) all.insert(all.end(), ran->insights.begin(), ran->insights.end());
    return all;
  }

  /// The same findings moved out, their examined records appended to `examined`.
  std::vector<Insight> take(std::vector<Examined>& examined) && {
    std::vector<Insight> all;
    for (std::optional<Ran>& ran : ran_) {
      if (!ran) continue;
      for (Insight& insight : ran->insights) all.push_back(std::move(insight));
      for (Examined& record : ran->examined) examined.push_back(std::move(record));
    }
    return all;
  }

 private:
  struct Ran {
    std::vector<Insight> insights{};
    std::vector<Examined> examined{};
  };

  /// The place of the one check proposing rules of this key; none when no single check
  /// among the entries does.
  std::optional<std::size_t> proposing(const std::string& ruleKey) const {
    const std::optional<std::string_view> check = checkProposing(ruleKey);
    if (!check) return std::nullopt;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].id == *check) return i;
    return std::nullopt;
  }

  /// Runs the checks not run yet that `asked` picks, side by side.
  template <typename Asked>
  void runWhere(const Asked& asked) {
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!ran_[i] && asked(i)) todo.push_back(i);
    parallelFor(todo.size(), defaultWorkers(todo.size()), [&](std::size_t at) { runAt(todo[at]); });
  }

  void runAt(std::size_t i) {
    if (ran_[i]) return;
    Ran made;
    made.insights = runList({entries_[i]}, context_, network_, made.examined);
    ran_[i] = std::move(made);
  }

  const std::vector<Entry>& entries_;
  const Context& context_;
  const std::optional<Network>& network_;
  std::vector<std::optional<Ran>> ran_;
};

/// The check run, narrowed to `part` when there is one: a scope the part holds whole runs
/// every check and the passes after them (trade types, buying again), or, held whole only
/// for those passes, the part's checks and the others only as the passes read them; any
/// other scope runs only the part's checks for it, and a scope left with none is skipped.
/// The run's trips are those of `source` at `picked`, in that order, or all of them without
/// `picked`; every context reads them where `source` keeps them, and `ledger` gives only the
/// counts. Carried chain places reach the fact books only in a run over all of `source`,
/// the list they were linked over.
RunResult runChosen(const std::vector<RoundTrip>& source, const std::vector<std::size_t>* picked,
                    const LedgerResult& ledger, const std::vector<Network>& networks, const Calendar& calendar,
                    Date now, const Part* part, std::stop_token cancel, TripChains chains = TripChains::linkAgain,
                    const TripTable* sourceIds = nullptr) {
  const bool chainsCarried = chains == TripChains::carried && !picked;
  std::vector<const RoundTrip*> pointed;
  if (picked) {
    pointed.reserve(picked->size());
    for (const std::size_t row : *picked) pointed.push_back(&source[row]);
  }
  const TripView trips = picked ? TripView(pointed) : TripView(source);
  // A context over the trips at `at` of the run's (all of them without), told by their rows
  // in `source`.
  const auto contextOf = [&](const std::vector<std::size_t>* at, TripTable table, ReviewStats stats) {
    if (!at && !picked) return Context::over(source, std::move(table), std::move(stats), calendar, now);
    if (!at || !picked)
      return Context::over(source, at ? *at : *picked, std::move(table), std::move(stats), calendar, now);
    std::vector<std::size_t> inWhole;
    inWhole.reserve(at->size());
    for (const std::size_t row : *at) inWhole.push_back((*picked)[row]);
    return Context::over(source, inWhole, std::move(table), std::move(stats), calendar, now);
  };
  RunResult result;
  result.stats = Analyst::stats(trips, ledger.counts(std::nullopt), std::nullopt);
  const bool replays = !part || part->replays;
  const auto append = [&result](std::vector<Insight> insights) {
    for (Insight& insight : insights) result.insights.push_back(std::move(insight));
  };
  const auto whole = [part](const std::optional<Network>& scope) { return !part || part->whole.contains(scope); };
  // The types a whole scope runs its habits inside: all unless the part names some.
  const auto typesOnly = [part](const std::optional<Network>& scope) -> const std::set<std::string>* {
    if (!part) return nullptr;
    const auto found = part->types.find(scope);
    return found == part->types.end() ? nullptr : &found->second;
  };
  const auto typeSearch = [&](const std::optional<Network>& scope) {
    const std::set<std::string>* only = typesOnly(scope);
    return !only || !only->empty();
  };
  const auto buyingAgain = [&](const std::optional<Network>& scope) {
    return !typesOnly(scope) || part->again.contains(scope);
  };
  const auto habitTypes = [&](const TradeTypes::Found& types, const std::optional<Network>& scope) {
    const std::set<std::string>* only = typesOnly(scope);
    if (!only) return types;
    TradeTypes::Found kept;
    for (const auto& entry : types)
      if (only->contains(entry.type.id)) kept.push_back(entry);
    return kept;
  };
  const auto chosen = [&](std::vector<Entry> entries, const std::optional<Network>& scope) {
    if (whole(scope)) return entries;
    const auto keys = part->checks.find(scope);
    std::erase_if(entries,
                  [&](const Entry& entry) { return keys == part->checks.end() || !keys->second.contains(entry.id); });
    return entries;
  };

  // The checks of one scope (a network, or none for the run over all trips) and the passes
  // that read their findings, the typed habits and buying again: the findings of each, in
  // that order, unscoped.
  struct ScopeFound {
    std::vector<Insight> checks{}, typed{}, again{};
  };
  const auto runScope = [&](const std::vector<Entry>& entries, const Context& context,
                            const std::optional<Network>& scope, std::vector<Examined>& examined,
                            std::vector<TypeStats>& byType) {
    ScopeFound found;
    if (!whole(scope)) {
      found.checks = runList(entries, context, scope, examined);
      return found;
    }
    // The types' ids are the context's own: copied from its table, found at the trades' rows.
    const TradeTypes::RowOf rowOf = [&context](const RoundTrip& trip) { return context.rowOf(trip); };
    const TradeTypes::TableIDs ids{context.tripKeys.table(), rowOf};
    const auto typeStats = [&](TradeTypes::Found types) {
      if (part && !part->typeFigures) return;
      for (TypeStats& entry : TradeTypes::statsOf(context.trips, context.tripKeys.table(), scope, std::move(types), rowOf))
        byType.push_back(std::move(entry));
    };
    if (!typesOnly(scope)) {
      // The typed habits and buying again read the findings; the findings move in first. The
      // trade types read only the fact book: they are found beside the checks. Their search,
      // one long step where the checks are many short ones, is handed out first, so that it
      // starts at once and the checks fill the workers around it.
      TradeTypes::Found types;
      const std::function<void()> sides[] = {[&] { types = TradeTypes::find(*context.factBook(), ids); },
                                             [&] { found.checks = runList(entries, context, scope, examined); }};
      parallelFor(2, defaultWorkers(2), [&](std::size_t side) { sides[side](); });
      // The typed habits and buying again read the findings alone, side by side too.
      const std::function<void()> after[] = {[&] { found.typed = TradeTypes::habits(context, scope, found.checks, types); },
                                             [&] { found.again = buyAgain(context, found.checks); }};
      parallelFor(2, defaultWorkers(2), [&](std::size_t side) { after[side](); });
      typeStats(std::move(types));
      return found;
    }
    // Held whole for the passes alone: the part's checks, those buying again reads, and
    // any other only when the typed habits ask for its rule.
    LateChecks late(entries, context, scope);
    const bool searching = typeSearch(scope);
    // The type search reads only the fact book: it runs beside the part's checks, handed out
    // first as the longer.
    TradeTypes::Found types;
    const std::function<void()> sides[] = {
        [&] {
          // Without their figures, the search looks only for the types the habits run inside.
          if (searching)
            types = part->typeFigures ? TradeTypes::find(*context.factBook(), ids)
                                      : TradeTypes::find(*context.factBook(), *typesOnly(scope), ids);
        },
        [&] {
          if (const auto keys = part->checks.find(scope); keys != part->checks.end()) late.run(keys->second);
          if (buyingAgain(scope)) late.run(buyAgainReads());
        },
    };
    parallelFor(2, defaultWorkers(2), [&](std::size_t side) { sides[side](); });
    if (searching) {
      const TradeTypes::FoundRules rules{[&late](const std::string& key) { return late.knows(key); },
                                         [&late](const std::string& key) { return late.finds(key); }};
      const auto read = part->typedKeys.find(scope);
      found.typed = TradeTypes::habitsAsking(context, scope, rules, habitTypes(types, scope), registry(),
                                             read == part->typedKeys.end() ? nullptr : &read->second);
      typeStats(std::move(types));
    }
    if (buyingAgain(scope)) found.again = buyAgain(context, late.found());
    found.checks = std::move(late).take(examined);
    return found;
  };

  if (networks.size() < 2) {
    std::vector<Entry> entries = registry();
    for (Entry& entry : dayRegistry()) entries.push_back(std::move(entry));
    entries = chosen(std::move(entries), std::nullopt);
    if (entries.empty()) return result;
    Context context = contextOf(nullptr, TripTable{}, result.stats);
    context.findingReplays = replays;
    context.chainsCarried = chainsCarried;
    ScopeFound found = runScope(entries, context, std::nullopt, result.examined, result.byType);
    append(std::move(found.checks));
    append(std::move(found.typed));
    append(std::move(found.again));
    return result;
  }

  // The ids of all trips, numbered once for every network's context and the day checks'.
  // The caller's, where it made them for the whole list: the same table again, or the part
  // of it at the picked rows.
  const TripTable ids = !picked && TripTable::fits(sourceIds, trips)  ? *sourceIds
                        : picked && TripTable::fits(sourceIds, source) ? TripTable::subset(*sourceIds, *picked)
                                                                       : TripTable::of(trips);
  // Each network's scope, and the day checks over all trips, read the trips alone: they run
  // side by side, each into its own place, and are put together in the networks' order,
  // the day checks last.
  struct Scope {
    std::optional<NetworkStats> stats{};
    ScopeFound found{};
    std::vector<Insight> days{};
    std::vector<Examined> examined{};
    std::vector<TypeStats> byType{};
  };
  std::vector<Scope> scopes(networks.size() + 1);
  const std::vector<Entry> dayEntries = chosen(dayRegistry(), std::nullopt);
  parallelFor(scopes.size(), defaultWorkers(scopes.size()), [&](std::size_t at) {
    if (cancel.stop_requested()) return;
    Scope& into = scopes[at];
    if (at == networks.size()) {
      if (dayEntries.empty()) return;
      Context all = contextOf(nullptr, ids, result.stats);
      all.findingReplays = replays;
      all.chainsCarried = chainsCarried;
      into.days = runList(dayEntries, all, std::nullopt, into.examined);
      return;
    }
    const Network& network = networks[at];
    // The network's trips in the whole list's order, as `tripsOn` picks them, pointed at:
    // its statistics read them alone, in that order, rather than pass over every trip.
    std::vector<std::size_t> rows;
    std::vector<const RoundTrip*> own;
    for (std::size_t i = 0; i < trips.size(); ++i) {
      if (trips[i].asset.network != network) continue;
      rows.push_back(i);
      own.push_back(&trips[i]);
    }
    ReviewStats stats = Analyst::stats(own, ledger.counts(network), network);
    into.stats = NetworkStats{network, stats};
    const std::vector<Entry> entries = chosen(registry(), network);
    if (entries.empty()) return;
    Context context = contextOf(&rows, TripTable::subset(ids, rows), std::move(stats));
    context.findingReplays = replays;
    // All of the network's trips: they link alone as they do among all trips.
    context.chainsCarried = chainsCarried;
    into.found = runScope(entries, context, network, into.examined, into.byType);
  });
  if (cancel.stop_requested()) return result;
  for (std::size_t at = 0; at < scopes.size(); ++at) {
    Scope& scope = scopes[at];
    if (scope.stats) result.byNetwork.push_back(std::move(*scope.stats));
    for (Examined& record : scope.examined) result.examined.push_back(std::move(record));
    for (TypeStats& entry : scope.byType) result.byType.push_back(std::move(entry));
    if (at == networks.size()) {
      append(std::move(scope.days));
      continue;
    }
    const Network& network = networks[at];
    for (Insight& insight : scope.found.checks) result.insights.push_back(std::move(insight).scopedToNetwork(network));
    append(std::move(scope.found.typed));
    for (Insight& insight : scope.found.again) result.insights.push_back(std::move(insight).scopedToNetwork(network));
  }
  return result;
}

}  // namespace

RunResult runRegistry(const LedgerResult& ledger, const std::vector<Network>& networks, const Calendar& calendar,
                      Date now, std::stop_token cancel, TripChains chains) {
  return runChosen(ledger.trips, nullptr, ledger, networks, calendar, now, nullptr, std::move(cancel), chains);
}

RunResult runPart(const LedgerResult& ledger, const std::vector<Network>& networks, const Calendar& calendar,
                  Date now, const Part& part) {
  return runChosen(ledger.trips, nullptr, ledger, networks, calendar, now, &part, {});
}

RunResult runPart(const std::vector<RoundTrip>& whole, const std::vector<std::size_t>& rows,
                  const LedgerResult& counts, const std::vector<Network>& networks, const Calendar& calendar,
                  Date now, const Part& part, const TripTable* ids) {
  return runChosen(whole, &rows, counts, networks, calendar, now, &part, {}, TripChains::linkAgain, ids);
}

RunResult runForNetworks(const LedgerResult& ledger, const Calendar& calendar, Date now, std::stop_token cancel,
                         TripChains chains, const TripTable* ids) {
  std::set<Network> networks;  // catalogue order
  for (const RoundTrip& trip : ledger.trips) networks.insert(trip.asset.network);
  return runChosen(ledger.trips, nullptr, ledger, std::vector<Network>(networks.begin(), networks.end()), calendar, now,
                   nullptr, std::move(cancel), chains, ids);
}

std::vector<Insight> run(const std::vector<RoundTrip>& trips, const ReviewStats& stats, const Calendar& calendar,
                         Date now) {
  const Context context = Context::over(trips, TripTable{}, stats, calendar, now);
  std::vector<Insight> insights;
  for (const auto& entries : {registry(), dayRegistry()}) {
    for (const Entry& entry : entries) {
      for (Insight& insight : entry.run(context)) insights.push_back(std::move(insight));
    }
  }
  return insights;
}

namespace {

// The helpers below read a list of trips and a view of one alike.
/// The winning trips and the sum of all results, in the trips' order, in one walk: the
/// trips of a list lie anywhere, so each one's first line (where its result is) is asked
/// for a few trips ahead.
struct WinsAndSum {
  std::int64_t wins = 0;
  double sum = 0;
};
template <typename Trips>
WinsAndSum winsAndSum(const Trips& trips) {
  constexpr std::size_t kAhead = 8;
  WinsAndSum out;
  const std::size_t n = trips.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&trips[i + kAhead]);
    const double result = trips[i].realizedPnL();
    if (result > 0) ++out.wins;
    out.sum += result;
  }
  return out;
}

template <typename Trips>
std::string tallyOfTrips(const Trips& trips) {
  const auto [wins, sum] = winsAndSum(trips);
  const auto rest = static_cast<std::int64_t>(trips.size()) - wins;
  // Translator: Wins–losses and their total result: 5–3 for $120.00
  return L10n("%lld–%lld for %@", {wins, rest, Fmt::usd(sum)});
}

}  // namespace

std::string tally(TripView trips) { return tallyOfTrips(trips); }
double sumRealized(TripView trips) { return winsAndSum(trips).sum; }

namespace {

SplitSums sumsOf(const Flagged& split) {
  return SplitSums{split.flagged.size(), sumRealized(split.flagged), split.others.size(), sumRealized(split.others)};
}

}  // namespace

bool flaggedLose(const Flagged& split, std::size_t minFlagged, std::size_t minOthers) {
  return flaggedLose(sumsOf(split), minFlagged, minOthers);
}

bool flaggedLose(const SplitSums& split, std::size_t minFlagged, std::size_t minOthers) {
  if (split.flagged < minFlagged || split.others < minOthers || split.flagged == 0 || split.others == 0) return false;
  const double total = split.flaggedTotal;
  return total < 0 && total / static_cast<double>(split.flagged) < split.othersTotal / static_cast<double>(split.others);
}

std::optional<std::size_t> costliest(const std::vector<Flagged>& splits, std::size_t minFlagged, std::size_t minOthers) {
  std::vector<SplitSums> sums;
  sums.reserve(splits.size());
  for (const Flagged& split : splits) sums.push_back(sumsOf(split));
  return costliest(sums, minFlagged, minOthers);
}

std::optional<std::size_t> costliest(const std::vector<SplitSums>& splits, std::size_t minFlagged, std::size_t minOthers) {
  std::optional<std::size_t> kept;
  double keptTotal = 0;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (!flaggedLose(splits[i], minFlagged, minOthers)) continue;
    const double total = splits[i].flaggedTotal;
    if (!kept || total < keptTotal) {
      kept = i;
      keptTotal = total;
    }
  }
  return kept;
}

TripRefs othersThan(TripView trips, TripView flagged) {
  std::vector<const RoundTrip*> all;
  all.reserve(trips.size());
  for (const RoundTrip& trip : trips) all.push_back(&trip);
  std::vector<const RoundTrip*> marked;
  marked.reserve(flagged.size());
  for (const RoundTrip& trip : flagged) marked.push_back(&trip);
  TripRefs others;
  for (const RoundTrip* trip : othersThan(all, marked)) others.push_back(*trip);
  return others;
}

std::vector<const RoundTrip*> othersThan(const std::vector<const RoundTrip*>& trips,
                                         const std::vector<const RoundTrip*>& flagged) {
  // Only a flagged trip opened at the same moment can share a trip's id (see `sameID`), so
  // the flagged trips are sorted by that moment and each trip meets only those.
  std::vector<std::pair<Date, const RoundTrip*>> byMoment;
  std::vector<const RoundTrip*> noMoment;  // openings that are not a number
  for (const RoundTrip* trip : flagged) {
    if (std::isnan(trip->openedAt)) noMoment.push_back(trip);
    else byMoment.emplace_back(trip->openedAt, trip);
  }
  std::sort(byMoment.begin(), byMoment.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto isFlagged = [&](const RoundTrip& trip) {
    const auto matches = [&](const RoundTrip* other) { return sameID(*other, trip); };
    if (std::isnan(trip.openedAt)) return std::any_of(noMoment.begin(), noMoment.end(), matches);
    const auto [from, to] = std::equal_range(byMoment.begin(), byMoment.end(), std::pair<Date, const RoundTrip*>{trip.openedAt, nullptr},
                                             [](const auto& a, const auto& b) { return a.first < b.first; });
    return std::any_of(from, to, [&](const auto& entry) { return matches(entry.second); });
  };
  std::vector<const RoundTrip*> others;
  for (const RoundTrip* trip : trips)
    if (!isFlagged(*trip)) others.push_back(trip);
  return others;
}

double meanRealized(TripView trips) {
  return trips.empty() ? 0 : sumRealized(trips) / static_cast<double>(trips.size());
}

bool enough(const Context& context, std::int64_t need, std::size_t have, Examined::Unit unit) {
  const auto count = static_cast<std::int64_t>(have);
  if (count >= need) return true;
  context.log->record(need, count, unit);
  return false;
}

std::int64_t knownNeed(const Context& context) {
  const auto n = static_cast<std::int64_t>(context.scored.size());
  return n <= 22 ? 12 : (n + 1) / 2;
}

Insight ruleLeak(std::string id, std::string title, std::string detail, std::optional<double> impact, Advice advice,
                 const RuleSpec& spec, const Context& context) {
  Insight insight;
  insight.id = std::move(id);
  insight.kind = Insight::Kind::leak;
  insight.title = std::move(title);
  insight.detail = std::move(detail);
  insight.impactUSD = impact;
  insight.advice = std::move(advice);
  insight.replay = context.findingReplay(spec);
  insight.spec = spec;
  return insight;
}

std::vector<Insight> only(Insight insight) {
  std::vector<Insight> found;
  found.push_back(std::move(insight));
  return found;
}

std::optional<Threshold> bestThreshold(std::span<const std::pair<double, double>> pairs,
                                       std::span<const double> candidates) {
  std::optional<Threshold> best;
  for (double cut : candidates) {
    double belowSum = 0;
    double restSum = 0;
    std::size_t below = 0;
    std::size_t rest = 0;
    for (const auto& [value, result] : pairs) {
      // A value that is not a number compares false both ways and falls on neither side.
      if (value < cut) {
        belowSum += result;
        ++below;
      } else if (value >= cut) {
        restSum += result;
        ++rest;
      }
    }
    if (below < 5 || rest < 5 || !(belowSum < 0)) continue;
    if (!(belowSum / static_cast<double>(below) < restSum / static_cast<double>(rest))) continue;
    if (!best || belowSum < best->total) best = Threshold{cut, belowSum};
  }
  return best;
}

std::optional<Threshold> bestAgeCut(std::span<const std::pair<double, double>> pairs) {
  return bestThreshold(pairs, kAgeCuts);
}

std::optional<SessionCase> worstCase(const std::vector<SessionCase>& cases) {
  const SessionCase* worst = nullptr;
  double worstSum = 0;
  for (const SessionCase& candidate : cases) {
    const double sum = sumRealized(candidate.violators);
    if (!worst || sum < worstSum) {
      worst = &candidate;
      worstSum = sum;
    }
  }
  if (!worst) return std::nullopt;
  return *worst;
}

std::pair<TripRefs, TripRefs> splitByAge(TripView trips, double cut) {
  std::pair<TripRefs, TripRefs> split;
  for (const RoundTrip& trip : trips) {
    const double age = trip.tokenAgeAtEntry.value_or(0);
    (age < cut ? split.first : split.second).push_back(trip);
  }
  return split;
}

std::vector<TokenDay> byTokenDay(TripView trips, const Calendar& calendar) {
  // Keyed by the token itself and the day in the run's calendar: two tokens that share a
  // symbol, or one date in two years, are different groups.
  std::vector<TokenDay> groups;
  std::map<std::pair<AssetID, Date>, std::size_t> at;
  for (const RoundTrip& trip : trips) {
    const Date day = calendar.startOfDay(trip.openedAt);
    auto [slot, added] = at.try_emplace({trip.asset, day}, groups.size());
    if (added) groups.push_back(TokenDay{trip.asset, day, {}});
    groups[slot->second].trips.push_back(trip);
  }
  return groups;
}

std::map<std::int64_t, std::vector<Pair>> groupPairs(const std::vector<Pair>& pairs) {
  std::map<std::int64_t, std::vector<Pair>> groups;
  for (const Pair& pair : pairs) groups[pair.first].push_back(pair);
  return groups;
}

void sortGroups(std::vector<std::pair<std::int64_t, std::vector<Pair>>>& groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::string openLine(const RoundTrip& trip, const Calendar& calendar) {
  // Translator: An open position: its token, the day it opened and what it cost
  return L10n("%@ since %@ (%@)", {trip.symbol, Fmt::day(trip.openedAt, calendar), Fmt::usd(trip.remainingCost())});
}

std::vector<RoundTrip> byResult(std::vector<RoundTrip> trips) {
  std::stable_sort(trips.begin(), trips.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.realizedPnL() < b.realizedPnL(); });
  return trips;
}

std::vector<RoundTrip> byOpenCost(std::vector<RoundTrip> trips) {
  std::stable_sort(trips.begin(), trips.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.remainingCost() > b.remainingCost(); });
  return trips;
}

TripRefs byResult(const TripRefs& trips) {
  std::vector<const RoundTrip*> order = trips.pointers();
  std::stable_sort(order.begin(), order.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->realizedPnL() < b->realizedPnL(); });
  TripRefs sorted;
  sorted.reserve(order.size());
  for (const RoundTrip* trip : order) sorted.push_back(*trip);
  return sorted;
}

TripRefs byOpenCost(const TripRefs& trips) {
  std::vector<const RoundTrip*> order = trips.pointers();
  std::stable_sort(order.begin(), order.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->remainingCost() > b->remainingCost(); });
  TripRefs sorted;
  sorted.reserve(order.size());
  for (const RoundTrip* trip : order) sorted.push_back(*trip);
  return sorted;
}

}  // namespace qx::Checks
