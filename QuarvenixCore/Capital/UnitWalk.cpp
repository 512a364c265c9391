#include "Capital/UnitWalk.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "Records/PricePath.h"
#include "Records/PriceSnapshot.h"

namespace qx::UnitWalk {
namespace {

// An account with this many units or fewer holds none.
constexpr double kNoUnits = 1e-12;
// An inflow into an account worth less than this starts the units afresh at 1 USD.
constexpr double kWorthless = 1;
// A position's mark price stands for its value only this close to now.
constexpr double kMarkAge = 1'800;
// The snapshot's prices of a position are hour prices.
constexpr double kSnapshotBucket = 3'600;

// How many keys lie strictly before `key`.
std::size_t countBefore(const std::vector<Key>& keys, const Key& key) {
  return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
}

/// What one position's valuations keep from one key to the next: its asset's key in the
/// snapshot, whether its path's samples are in time order, and the snapshot's answer for
/// the last bucket asked. A snapshot price depends on the asset and the bucket alone, and a
/// dense history values an open position at several keys of one hour.
struct PositionMemo {
  std::optional<PriceSnapshot::AssetKey> assetKey{};
  std::optional<bool> pathInOrder{};
  std::optional<std::int64_t> bucket{};
  std::optional<double> price{};
};

/// Whether the samples' times are numbers that never fall: then the last sample at or
/// before a time is found by bisection rather than a walk back from the end.
bool inTimeOrder(const std::vector<PricePath::Sample>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::isnan(samples[i].time)) return false;
    if (i > 0 && samples[i].time < samples[i - 1].time) return false;
  }
  return true;
}

/// One position's value just before the key; 0 before its first fill, after its sale, or
/// when nothing is held. With `memo`, the snapshot is read under the position's asset key,
/// found there at the first look-up and kept, and each bucket's answer is asked once.
double heldValue(const Held& held, const Key& key, const Inputs& inputs, bool countUnpriced, double& unpriced,
                 PositionMemo* memo = nullptr) {
  const RoundTrip& trip = *held.trip;
  if (!(held.keys.front() < key)) return 0;
  if (trip.closedAt && *trip.closedAt < key.time - 1) return 0;
  const std::size_t n = countBefore(held.keys, key);
  const double qty = held.qty[n - 1];
  if (!(qty > 0)) return 0;

  // A price that is not a finite number is passed over like a missing one.
  std::optional<double> price;
  if (const PricePath* path = trip.path.get(); path && !path->samples.empty() && key.time <= path->samples.back().time) {
    const auto& samples = path->samples;
    if (memo && !memo->pathInOrder) memo->pathInOrder = inTimeOrder(samples);
    if (memo && *memo->pathInOrder) {
      // The last sample at or before the key, as the walk back finds it; the key's time is
      // a number here, at most the last sample's.
      const auto after = std::upper_bound(samples.begin(), samples.end(), key.time,
                                          [](Date time, const PricePath::Sample& sample) { return time < sample.time; });
      if (after != samples.begin()) price = Valuation::finitePrice(std::prev(after)->price);
    } else {
      for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (it->time <= key.time) {
          price = Valuation::finitePrice(it->price);
          break;
        }
      }
    }
  }
  if (!price && key.time >= inputs.valuation.now - kMarkAge && !trip.closedAt) price = Valuation::finitePrice(trip.markPrice);
  if (!price) {
    const PriceSnapshot& prices = inputs.valuation.prices;
    if (!memo) {
      price = Valuation::finitePrice(prices.price(trip.asset, key.time, kSnapshotBucket));
    } else {
      const auto bucket = PriceSnapshot::bucket(key.time, kSnapshotBucket);
      if (!bucket || bucket != memo->bucket) {
        if (!memo->assetKey) memo->assetKey = prices.keyOf(trip.asset);
        memo->price = prices.price(*memo->assetKey, trip.asset, key.time, kSnapshotBucket);
        memo->bucket = bucket;
      }
      price = Valuation::finitePrice(memo->price);
    }
  }
  const double value = Valuation::finiteOrZero(qty * price.value_or(held.price[n - 1]));
  if (!price && countUnpriced) unpriced += value;
  return value;
}

/// The positions valued at keys that come in ascending order, as `valueOfHeld` values them
/// and summed in the same order, but visiting only the positions bought before the key and
/// not yet sold: each position joins and leaves once over the whole walk.
class HeldAlong {
 public:
  explicit HeldAlong(const std::vector<Held>& holdings)
      : holdings_(holdings), gone_(holdings.size(), false), memos_(holdings.size()), live_((holdings.size() + 63) / 64) {
    for (std::size_t i = 0; i < holdings.size(); ++i) {
      // A time that is not a number is before no key and after none.
      if (!std::isnan(holdings[i].keys.front().time)) byStart_.push_back(i);
      const auto& closedAt = holdings[i].trip->closedAt;
      if (closedAt && !std::isnan(*closedAt)) byClose_.push_back(i);
    }
    std::stable_sort(byStart_.begin(), byStart_.end(),
                     [&](std::size_t a, std::size_t b) { return holdings[a].keys.front() < holdings[b].keys.front(); });
    std::stable_sort(byClose_.begin(), byClose_.end(), [&](std::size_t a, std::size_t b) {
      return *holdings[a].trip->closedAt < *holdings[b].trip->closedAt;
    });
  }

  double at(const Key& key, const Inputs& inputs) {
    double unpriced = 0;
    if (std::isnan(key.time)) return valueOfHeld(key, inputs, false, unpriced);
    if (last_ && !(*last_ <= key)) restart();
    last_ = key;
    for (; started_ < byStart_.size() && holdings_[byStart_[started_]].keys.front() < key; ++started_) {
      if (!gone_[byStart_[started_]]) setLive(byStart_[started_], true);
    }
    for (; closed_ < byClose_.size() && *holdings_[byClose_[closed_]].trip->closedAt < key.time - 1; ++closed_) {
      gone_[byClose_[closed_]] = true;
      setLive(byClose_[closed_], false);
    }
    double total = 0;
    for (std::size_t word = 0; word < live_.size(); ++word) {
      for (std::uint64_t bits = live_[word]; bits != 0; bits &= bits - 1) {
        const std::size_t i = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        total += heldValue(holdings_[i], key, inputs, false, unpriced, &memos_[i]);
      }
    }
    return total;
  }

 private:
  void restart() {
    started_ = closed_ = 0;
    std::fill(live_.begin(), live_.end(), 0);
    std::fill(gone_.begin(), gone_.end(), false);
  }

  void setLive(std::size_t i, bool live) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    live_[i / 64] = live ? live_[i / 64] | bit : live_[i / 64] & ~bit;
  }

  const std::vector<Held>& holdings_;
  std::vector<std::size_t> byStart_;  ///< by first key
  std::vector<std::size_t> byClose_;  ///< the sold ones, by sale
  std::size_t started_ = 0;
  std::size_t closed_ = 0;
  std::vector<bool> gone_;
  /// By holding: what its valuations keep from one key to the next.
  std::vector<PositionMemo> memos_;
  /// Bit i for holding i while it is held: read word by word, lowest bit first, the live
  /// ones come in the order of the holdings, the order of summing, with no tree to keep.
  std::vector<std::uint64_t> live_;
  std::optional<Key> last_;
};

struct State {
  double units{};
  std::vector<Tranche> tranches{};
  std::vector<std::size_t> open{};
  std::vector<std::size_t> starts{};
  std::vector<std::optional<std::size_t>> ends{};
  std::vector<double> history{};
  std::vector<NAVPoint> series{};
};

/// The entries of the walk in the order it takes them: the steps merged with the one-week
/// look each inflow schedules. Which looks come, and where, follows from the flows alone
/// (every inflow opens the next tranche), never from a value, so the order is known before
/// anything is valued.
struct Plan {
  /// An entry: `steps[index]`, or `looks[index]` when it is not a step.
  struct Place {
    bool step{};
    std::size_t index{};
  };
  std::vector<std::pair<Key, Step>> looks{};
  std::vector<Place> order{};
};

// Keeps `looks` sorted behind the cursor; an equal key goes after the entries it equals.
// An entry before the cursor never moves, so the places already taken stay valid.
void insertLook(std::vector<std::pair<Key, Step>>& looks, std::size_t cursor, Key key, Step step) {
  const auto at = std::upper_bound(looks.begin() + static_cast<std::ptrdiff_t>(cursor), looks.end(), key,
                                   [](const Key& k, const std::pair<Key, Step>& entry) { return k < entry.first; });
  looks.insert(at, {key, std::move(step)});
}

Plan planOf(const std::vector<std::pair<Key, Step>>& steps, Date now) {
  Plan plan;
  plan.order.reserve(steps.size());
  std::size_t next = 0;
  std::size_t cursor = 0;
  std::size_t tranches = 0;
  while (next < steps.size() || cursor < plan.looks.size()) {
    const bool takeStep = next < steps.size() && (cursor >= plan.looks.size() ||
                                                  !(plan.looks[cursor].first < steps[next].first));
    if (!takeStep) {
      plan.order.push_back({false, cursor++});
      continue;
    }
    plan.order.push_back({true, next});
    if (const auto* flow = std::get_if<CashFlow>(&steps[next].second); flow && flow->isIn()) {
      const std::size_t index = tranches++;
      if (flow->time + kSecondsPerWeek <= now)
        insertLook(plan.looks, cursor, Key{flow->time + kSecondsPerWeek, Key::kLast, 0}, Look{index});
    }
    ++next;
  }
  return plan;
}

/// The positions' value just before each key, as `HeldAlong` gives it key after key, for
/// keys that come in ascending order (those whose time is not a number aside). Each
/// position is valued at the keys it is held over, position after position in the order of
/// summing, so one position's trip, fills and path are read together rather than every
/// open position's once per key: a long history's open positions do not stay in the cache
/// from one key to the next. Every key's sum adds the same values in the same order.
std::vector<double> heldAlongAscending(const std::vector<const Key*>& keys, const Inputs& inputs) {
  std::vector<double> values(keys.size(), 0.0);
  std::vector<std::size_t> timed;  // the keys with a time, ascending
  timed.reserve(keys.size());
  for (std::size_t p = 0; p < keys.size(); ++p) {
    if (std::isnan(keys[p]->time)) {
      double unpriced = 0;
      values[p] = valueOfHeld(*keys[p], inputs, false, unpriced);
    } else {
      timed.push_back(p);
    }
  }
  double unpriced = 0;
  for (const Held& held : inputs.holdings) {
    // A time that is not a number is before no key and after none.
    const Key& first = held.keys.front();
    if (std::isnan(first.time)) continue;
    // Held from the first key after its first fill until a key more than a second after
    // its sale.
    const auto begin =
        std::partition_point(timed.begin(), timed.end(), [&](std::size_t p) { return !(first < *keys[p]); });
    auto end = timed.end();
    if (const auto& closedAt = held.trip->closedAt; closedAt && !std::isnan(*closedAt))
      end = std::partition_point(begin, end, [&](std::size_t p) { return !(*closedAt < keys[p]->time - 1); });
    PositionMemo memo;
    for (auto at = begin; at < end; ++at) values[*at] += heldValue(held, *keys[*at], inputs, false, unpriced, &memo);
  }
  return values;
}

// The tranche's one-week look is in the walk's plan.
void buy(State& state, const CashFlow& flow, double value) {
  double price = 1;
  if (state.units <= kNoUnits || value < kWorthless) {
    // Write the open tranches off: what they were paid stays, their units are gone.
    for (std::size_t index : state.open) {
      Tranche& tranche = state.tranches[index];
      if (tranche.unitsLeft > 0) state.ends[index] = state.history.size();
      tranche.unitsLeft = 0;
    }
    state.open.clear();
    state.units = 0;
  } else {
    price = value / state.units;
  }
  const double units = flow.usd / price;
  Tranche tranche;
  tranche.flow = flow;
  tranche.navpuIn = price;
  tranche.units = units;
  tranche.unitsLeft = units;
  tranche.lowest = price;
  const std::size_t index = state.tranches.size();
  state.tranches.push_back(std::move(tranche));
  state.starts.push_back(state.history.size());
  state.ends.push_back(units > 0 ? std::nullopt : std::optional<std::size_t>(state.history.size()));
  if (units != 0) state.open.push_back(index);
  state.units += units;
}

// Spread over the open tranches by their remaining units, never first-in-first-out, so
// every tranche keeps its share of the account.
void redeem(State& state, const CashFlow& flow, double value) {
  if (!(state.units > kNoUnits && value > 0)) return;
  const double price = value / state.units;
  const double quotient = flow.usd / price;
  const double redeemed = std::isnan(quotient) ? state.units : std::min(quotient, state.units);
  for (std::size_t index : state.open) {
    Tranche& tranche = state.tranches[index];
    if (!(tranche.unitsLeft > 0)) continue;
    const double share = tranche.unitsLeft / state.units;
    tranche.unitsLeft -= share * redeemed;
    tranche.paidOut += share * redeemed * price;
    if (!(tranche.unitsLeft > 0)) state.ends[index] = state.history.size();
  }
  std::erase_if(state.open, [&state](std::size_t index) { return state.tranches[index].unitsLeft == 0; });
  state.units -= redeemed;
}

// `held` is the positions' value just before the key.
void apply(State& state, const Key& key, const Step& step, const Inputs& inputs, double held) {
  const double value = Valuation::finiteOrZero(valueOfLines(key, inputs) + held);
  if (const auto* look = std::get_if<Look>(&step)) {
    if (!look->tranche) {
      const double perUnit = value / state.units;
      const bool holds = state.units > kNoUnits;
      state.series.push_back(NAVPoint{key.time, value, holds ? std::optional<double>(perUnit) : std::nullopt});
      if (holds && !std::isnan(perUnit)) state.history.push_back(perUnit);
      return;
    }
    if (state.units <= kNoUnits) return;
    const double perUnit = value / state.units;
    Tranche& tranche = state.tranches[*look->tranche];
    tranche.week = perUnit / tranche.navpuIn - 1;
    if (!std::isnan(perUnit)) state.history.push_back(perUnit);
    return;
  }
  const CashFlow& flow = std::get<CashFlow>(step);
  if (flow.isIn()) {
    buy(state, flow, value);
  } else {
    redeem(state, flow, value);
  }
}

}  // namespace

std::optional<Held> heldOf(const RoundTrip& trip, const BalanceLines::TxPlaces& seq) {
  std::vector<std::int64_t> places;
  places.reserve(trip.fills.size());
  std::string key;
  for (const Fill& fill : trip.fills) {
    const auto found = seq.find(BalanceLines::txKey(fill.network, fill.txID, key));
    places.push_back(found == seq.end() ? -1 : found->second);
  }
  return heldAt(trip, places);
}

std::optional<Held> heldAt(const RoundTrip& trip, std::span<const std::int64_t> places) {
  // Fills mostly come in time order already; where no time is not a number, that order is
  // the sorted one and costs no sort, nor a list of the order.
  const bool timed = std::none_of(trip.fills.begin(), trip.fills.end(), [](const Fill& fill) { return std::isnan(fill.time); });
  const bool inOrder = timed && std::is_sorted(trip.fills.begin(), trip.fills.end(),
                                               [](const Fill& a, const Fill& b) { return a.time < b.time; });
  std::vector<std::uint32_t> order;
  if (!inOrder) {
    order.resize(trip.fills.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return trip.fills[a].time < trip.fills[b].time; });
  }
  const auto fillAt = [&](std::size_t i) { return inOrder ? static_cast<std::uint32_t>(i) : order[i]; };
  Held held;
  held.trip = &trip;
  const auto known = static_cast<std::size_t>(std::count_if(places.begin(), places.end(), [](std::int64_t place) { return place >= 0; }));
  held.keys.reserve(known);
  held.qty.reserve(known);
  held.price.reserve(known);
  double running = 0;
  double last = 0;
  for (std::size_t i = 0; i < trip.fills.size(); ++i) {
    const std::uint32_t k = fillAt(i);
    if (places[k] < 0) continue;
    const Fill* fill = &trip.fills[k];
    if (fill->qty > 0 && fill->usd > 0 && std::isfinite(fill->usd / fill->qty)) last = fill->usd / fill->qty;
    const bool adds = fill->side == Fill::Side::buy || fill->side == Fill::Side::received;
    running += adds ? fill->qty : -fill->qty;
    held.keys.push_back(Key{fill->time, places[k], 1});
    held.qty.push_back(std::max(running, 0.0));
    held.price.push_back(last);
  }
  if (held.keys.empty()) return std::nullopt;
  return held;
}

double valueOfLines(const Key& key, const Inputs& inputs) {
  double total = 0;
  for (const auto& [asset, line] : inputs.lines) {
    const std::size_t n = countBefore(line.keys, key);
    const double balance = n > 0 ? line.values[n - 1] : line.opening;
    if (balance == 0) continue;
    total += Valuation::finiteOrZero(balance * inputs.valuation.usdOrZero(asset, key.time));
  }
  return total;
}

double valueOfHeld(const Key& key, const Inputs& inputs, bool countUnpriced, double& unpriced) {
  double total = 0;
  for (const Held& held : inputs.holdings) total += heldValue(held, key, inputs, countUnpriced, unpriced);
  return total;
}

MinTable::MinTable(const std::vector<double>& history) {
  levels_.push_back(history);
  for (std::size_t k = 1; (std::size_t{1} << k) <= history.size(); ++k) {
    const std::vector<double>& below = levels_.back();
    const std::size_t half = std::size_t{1} << (k - 1);
    std::vector<double> level(history.size() - (std::size_t{1} << k) + 1);
    for (std::size_t j = 0; j < level.size(); ++j) level[j] = below[j + half] < below[j] ? below[j + half] : below[j];
    levels_.push_back(std::move(level));
  }
}

std::optional<double> MinTable::lowestBetween(std::size_t start, std::size_t end) const {
  if (start >= end) return std::nullopt;
  std::size_t k = 0;
  while ((std::size_t{1} << (k + 1)) <= end - start) ++k;
  const std::vector<double>& level = levels_[k];
  const double right = level[end - (std::size_t{1} << k)];
  return right < level[start] ? right : level[start];
}

Outcome run(const std::vector<std::pair<Key, Step>>& steps, const Inputs& inputs) {
  const Plan plan = planOf(steps, inputs.valuation.now);
  const auto entryAt = [&](const Plan::Place& place) -> const std::pair<Key, Step>& {
    return place.step ? steps[place.index] : plan.looks[place.index];
  };
  std::vector<const Key*> keys;
  keys.reserve(plan.order.size());
  for (const Plan::Place& place : plan.order) keys.push_back(&entryAt(place).first);

  // The positions' values, all at once when the keys ascend; key after key otherwise.
  const Key* last = nullptr;
  bool ascending = true;
  for (const Key* key : keys) {
    if (std::isnan(key->time)) continue;
    if (last && !(*last <= *key)) ascending = false;
    last = key;
  }
  std::vector<double> held;
  if (ascending) {
    held = heldAlongAscending(keys, inputs);
  } else {
    HeldAlong along(inputs.holdings);
    held.reserve(keys.size());
    for (const Key* key : keys) held.push_back(along.at(*key, inputs));
  }

  State state;
  for (std::size_t p = 0; p < plan.order.size(); ++p) {
    const auto& [key, step] = entryAt(plan.order[p]);
    apply(state, key, step, inputs, held[p]);
  }

  const MinTable table(state.history);
  for (std::size_t i = 0; i < state.tranches.size(); ++i) {
    const std::size_t end = state.ends[i].value_or(state.history.size());
    if (state.starts[i] < end) {
      const auto lowest = table.lowestBetween(state.starts[i], end);
      if (lowest && *lowest < state.tranches[i].lowest) state.tranches[i].lowest = *lowest;
    }
  }

  Outcome outcome;
  const Key final{inputs.valuation.now, Key::kLast, 2};
  double unpriced = 0;
  outcome.navNow = Valuation::finiteOrZero(valueOfLines(final, inputs) + valueOfHeld(final, inputs, true, unpriced));
  outcome.unpricedNow = unpriced;
  const bool holds = state.units > kNoUnits;
  if (holds) outcome.navpuNow = outcome.navNow / state.units;
  for (Tranche& tranche : state.tranches) tranche.valueNow = tranche.paidOut + tranche.unitsLeft * (holds ? *outcome.navpuNow : 0);
  outcome.tranches = std::move(state.tranches);
  outcome.series = std::move(state.series);
  return outcome;
}

}  // namespace qx::UnitWalk
