#include "Reports/HoldBook.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <type_traits>
#include <unordered_map>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Foundation/KeyDigest.h"
#include "Foundation/Stats.h"

namespace qx::hold {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
/// Minutes since the last sell stop counting after a week.
constexpr double kSellGapCap = 10'080;

/// The middle of a list of values that grows one value at a time: the lower half in a
/// max-heap, the upper half (one more for an odd count) in a min-heap.
class RunningMiddle {
 public:
  void add(double value) {
    if (!upper_.empty() && value >= upper_.top()) {
      upper_.push(value);
    } else {
      lower_.push(value);
    }
    const std::size_t count = lower_.size() + upper_.size();
    while (lower_.size() > count / 2) {
      upper_.push(lower_.top());
      lower_.pop();
    }
    while (upper_.size() > count - count / 2) {
      lower_.push(upper_.top());
      upper_.pop();
    }
  }
  std::size_t size() const { return lower_.size() + upper_.size(); }
  /// The median: the middle value, or the mean of the two middle values of an even count.
  double median() const {
    if (size() % 2 == 1) return upper_.top();
    return (lower_.top() + upper_.top()) / 2;
  }
  /// The value at position count ÷ 2 (integer division) of the sorted values.
  double upperMiddle() const { return upper_.top(); }

 private:
  std::priority_queue<double> lower_;
  std::priority_queue<double, std::vector<double>, std::greater<>> upper_;
};

/// Times that are not numbers would break every sorted list below; such entries are left out.
bool isTime(double time) { return std::isfinite(time); }

std::size_t countBefore(const std::vector<Date>& sorted, Date at) {
  return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), at) - sorted.begin());
}

std::size_t countAtOrBefore(const std::vector<Date>& sorted, Date at) {
  return static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), at) - sorted.begin());
}

double poolFee(PoolTape::Kind kind) {
  switch (kind) {
    case PoolTape::Kind::v2:
    case PoolTape::Kind::v3:
      return 0.003;
    case PoolTape::Kind::curve:
      return 0.0125;
    case PoolTape::Kind::product:
      return 0.0025;
  }
  return 0.003;
}

/// What the states read of one fill, side by side with the others of its trip: a trip's
/// fills are summed at every one of its moments.
struct Leg {
  Date time;
  Fill::Side side;
  double qty;
  double usd;
  double feeUSD;
  const Fill* fill;
};

/// A trip's fills by time, equal times in their order.
std::vector<Leg> legsByTime(const RoundTrip& trip) {
  std::vector<Leg> legs;
  legs.reserve(trip.fills.size());
  for (const Fill& fill : trip.fills) legs.push_back({fill.time, fill.side, fill.qty, fill.usd, fill.feeUSD, &fill});
  std::stable_sort(legs.begin(), legs.end(), [](const Leg& a, const Leg& b) { return a.time < b.time; });
  return legs;
}

/// Tokens held, tokens bought and USD spent from the fills strictly before a moment.
struct Position {
  double held = 0;
  double bought = 0;
  double spent = 0;
};

Position positionBefore(const std::vector<Leg>& fills, Date t) {
  Position position;
  for (const Leg& fill : fills) {
    if (!(fill.time < t)) continue;
    switch (fill.side) {
      case Fill::Side::buy:
        position.held += fill.qty;
        position.bought += fill.qty;
        position.spent += fill.usd;
        break;
      case Fill::Side::received:
        position.held += fill.qty;
        break;
      case Fill::Side::sell:
      case Fill::Side::sent:
        position.held -= fill.qty;
        break;
    }
  }
  return position;
}

/// The sells at or after `t`: their net USD per token against `mark`, less 1.
std::optional<double> forwardFrom(const std::vector<Leg>& fills, Date t, double mark) {
  double net = 0;
  double qty = 0;
  for (const Leg& fill : fills) {
    if (fill.side != Fill::Side::sell || !(fill.time >= t)) continue;
    net += fill.usd - fill.feeUSD;
    qty += fill.qty;
  }
  if (!(qty > 0)) return std::nullopt;
  return net / qty / mark - 1;
}

/// The sample positions of a trip's examined moments: those strictly inside the hold, or, when
/// more than 40 lie there, the one nearest to each of 40 evenly spaced instants (the earlier on
/// equal distance), each once, in time order.
std::vector<std::size_t> examined(const std::vector<PricePath::Sample>& samples, Date opened, Date closed) {
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].time > opened && samples[i].time < closed) inside.push_back(i);
  }
  if (inside.size() <= HoldReport::sampleMoments) return inside;
  const double hold = closed - opened;
  const auto divisions = static_cast<double>(HoldReport::sampleMoments + 1);
  std::vector<std::size_t> picked;
  for (std::size_t c = 1; c <= HoldReport::sampleMoments; ++c) {
    const double target = opened + static_cast<double>(c) * hold / divisions;
    const auto after = std::lower_bound(inside.begin(), inside.end(), target,
                                        [&](std::size_t i, double time) { return samples[i].time < time; });
    std::size_t chosen;
    if (after == inside.end()) {
      chosen = inside.back();
    } else if (after == inside.begin()) {
      chosen = *after;
    } else {
      const std::size_t later = *after;
      const std::size_t earlier = *(after - 1);
      chosen = target - samples[earlier].time <= samples[later].time - target ? earlier : later;
    }
    if (picked.empty() || picked.back() != chosen) picked.push_back(chosen);
  }
  return picked;
}

/// A 256-bit digest of a run of bytes for the kept reads' keys, which live in memory only
/// and are never compared with another process's: four lanes of the 64-bit xxHash round,
/// each taking every fourth word, then the length and every lane mixed into each word out.
/// A change of one word always changes its lane and so every word out (each step of the
/// round and of the mixing can be undone). SHA-256 did the same work at several times the
/// cost, for a guarantee against made-up collisions that a memo key does not need.
std::array<std::uint8_t, 32> memoDigest(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  const auto entering = [](std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * kPrime2, 31) * kPrime1;
  };
  const auto wordAt = [bytes](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, 8);
    return word;
  };
  std::array<std::uint64_t, 4> lanes{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                                     0x082efa98ec4e6c89ULL};
  std::size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    for (std::size_t k = 0; k < 4; ++k) lanes[k] = entering(lanes[k], wordAt(at + 8 * k));
  }
  for (std::size_t k = 0; at + 8 <= size; at += 8, ++k) lanes[k] = entering(lanes[k], wordAt(at));
  if (at < size) {
    // The last one to seven bytes, zero-padded: the length below tells them from zeros.
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, size - at);
    lanes[3] = entering(lanes[3], word);
  }
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t k = 0; k < 4; ++k) {
    KeyDigest mixed(lanes[k]);
    mixed.add(static_cast<std::uint64_t>(size));
    for (const std::uint64_t lane : lanes) mixed.add(lane);
    const std::uint64_t word = mixed.value();
    std::memcpy(digest.data() + 8 * k, &word, 8);
  }
  return digest;
}

/// Values laid end to end, byte for byte, for a digest. The room for a digest's values is
/// made before they are written (`start`), so each value is one copy; the buffer is kept for
/// the next digest.
class DigestBytes {
 public:
  /// Empties the buffer and makes room for `size` bytes.
  void start(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size);
    used_ = 0;
  }
  template <typename T>
  void add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (used_ + sizeof(T) > bytes_.size()) bytes_.resize(2 * (used_ + sizeof(T)));
    std::memcpy(bytes_.data() + used_, &value, sizeof(T));
    used_ += sizeof(T);
  }
  template <typename T>
  void add(const std::optional<T>& value) {
    add(value.has_value());
    add(value.value_or(T{}));
  }
  std::array<std::uint8_t, 32> digest() const { return memoDigest(bytes_.data(), used_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

/// Fills `Book::readKeys`. A read of a state sees the trips closed before it, which come
/// first in the window, and through them the window's first trips: their moments, closes and
/// tokens are chained trip by trip, and each trip's key adds its own states to the chain as
/// far as its latest state sees.
void keyReads(Book& book) {
  // The bytes of one moment and of one state, for the room each digest needs.
  constexpr std::size_t kMomentBytes = 8 * sizeof(float) + sizeof(double);
  constexpr std::size_t kStateBytes = 4 * sizeof(double) + 1 + sizeof(double) + sizeof(Features) + 1;
  DigestBytes bytes;
  std::vector<std::array<std::uint8_t, 32>> prefixes(1);
  prefixes.reserve(book.trips.size() + 1);
  for (std::size_t m = 0; m < book.trips.size(); ++m) {
    bytes.start(32 + sizeof(Date) + sizeof(std::size_t) + (book.spans[m].second - book.spans[m].first) * kMomentBytes);
    bytes.add(prefixes.back());
    bytes.add(book.closes[m]);
    bytes.add(book.tokens[m]);
    for (std::size_t i = book.spans[m].first; i < book.spans[m].second; ++i) {
      // A feature's column and mask as one value: the column where known (never NaN), else NaN.
      for (std::size_t k = 0; k < 8; ++k) bytes.add(book.known[k][i] != 0 ? book.columns[k][i] : kNaN);
      bytes.add(book.forwards[i]);
    }
    prefixes.push_back(bytes.digest());
  }
  book.readKeys.clear();
  book.readKeys.reserve(book.trips.size());
  for (std::size_t trip = 0; trip < book.trips.size(); ++trip) {
    std::size_t seen = 0;
    for (const State& state : book.states[trip]) seen = std::max(seen, countBefore(book.closes, state.at));
    bytes.start(32 + 2 * sizeof(std::size_t) + book.states[trip].size() * kStateBytes);
    bytes.add(prefixes[seen]);
    bytes.add(seen);
    bytes.add(book.tokens[trip]);
    for (const State& state : book.states[trip]) {
      bytes.add(state.at);
      bytes.add(state.held);
      bytes.add(state.mark);
      bytes.add(state.sellNow);
      bytes.add(state.usual);
      bytes.add(state.x);
      bytes.add(state.sale.has_value());
    }
    book.readKeys.push_back(bytes.digest());
  }
}

}  // namespace

// MARK: - Timeline and usual figures

std::size_t AscendingCount::operator()(Date at) {
  const auto counts = [this](Date entry, Date time) { return atOrBefore_ ? entry <= time : entry < time; };
  const auto begin = sorted_.begin();
  if (!(at >= last_)) {
    // Back in time, or not a number: the whole list, as a search from its middle.
    const auto end = atOrBefore_ ? std::upper_bound(sorted_.begin(), sorted_.end(), at)
                                 : std::lower_bound(sorted_.begin(), sorted_.end(), at);
    count_ = static_cast<std::size_t>(end - begin);
    last_ = at;
    return count_;
  }
  // Every entry before `count_` counts for `at` too. The steps double until one lands on an
  // entry that does not count (or past the end), then the last step is searched.
  std::size_t low = count_;
  std::size_t step = 1;
  while (low + step <= sorted_.size() && counts(sorted_[low + step - 1], at)) {
    low += step;
    step *= 2;
  }
  const auto from = begin + static_cast<std::ptrdiff_t>(low);
  const auto to = begin + static_cast<std::ptrdiff_t>(std::min(low + step, sorted_.size()));
  const auto end = atOrBefore_ ? std::upper_bound(from, to, at) : std::lower_bound(from, to, at);
  count_ = static_cast<std::size_t>(end - begin);
  last_ = at;
  return count_;
}

Timeline Timeline::make(const std::vector<RoundTrip>& trips) {
  Timeline timeline;
  for (const RoundTrip& trip : trips) {
    if (!trip.basisFromTransfer) {
      if (isTime(trip.openedAt)) timeline.opens.push_back(trip.openedAt);
      if (trip.closedAt && isTime(*trip.closedAt)) timeline.closes.push_back(*trip.closedAt);
    }
    for (const Fill& fill : trip.fills) {
      if (fill.side == Fill::Side::sell && isTime(fill.time)) timeline.sells.push_back(fill.time);
    }
  }
  std::sort(timeline.opens.begin(), timeline.opens.end());
  std::sort(timeline.closes.begin(), timeline.closes.end());
  std::sort(timeline.sells.begin(), timeline.sells.end());
  return timeline;
}

std::int64_t Timeline::openCount(Date t) const {
  return static_cast<std::int64_t>(countBefore(opens, t)) - static_cast<std::int64_t>(countAtOrBefore(closes, t));
}

std::optional<Date> Timeline::lastSellBefore(Date t) const {
  const std::size_t before = countBefore(sells, t);
  if (before == 0) return std::nullopt;
  return sells[before - 1];
}

std::int64_t Timeline::Reader::openCount(Date t) {
  return static_cast<std::int64_t>(opensBefore_(t)) - static_cast<std::int64_t>(closesAtOrBefore_(t));
}

std::optional<Date> Timeline::Reader::lastSellBefore(Date t) {
  const std::size_t before = sellsBefore_(t);
  if (before == 0) return std::nullopt;
  return sells_[before - 1];
}

std::optional<double> impactShare(const Fill& fill) {
  double share;
  if (fill.toll) {
    share = fill.toll->impactShare;
  } else if (fill.bill && fill.bill->impact && fill.usd > 0) {
    share = *fill.bill->impact / fill.usd;
  } else {
    return std::nullopt;
  }
  if (std::isnan(share)) return std::nullopt;
  return std::max(share, 0.0);
}

Usual Usual::make(const std::vector<const RoundTrip*>& history) {
  std::vector<std::pair<Date, double>> holds;
  std::vector<std::pair<Date, double>> shares;
  for (const RoundTrip* each : history) {
    const RoundTrip& trip = *each;
    if (trip.closedAt && isTime(*trip.closedAt) && isTime(trip.openedAt)) {
      holds.emplace_back(*trip.closedAt, *trip.closedAt - trip.openedAt);
    }
    for (const Fill& fill : trip.fills) {
      if (fill.side != Fill::Side::sell || !isTime(fill.time)) continue;
      if (const auto share = impactShare(fill); share && std::isfinite(*share)) shares.emplace_back(fill.time, *share);
    }
  }
  const auto byTime = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(holds.begin(), holds.end(), byTime);
  std::stable_sort(shares.begin(), shares.end(), byTime);

  Usual usual;
  RunningMiddle middle;
  usual.holds.push_back(std::nullopt);
  for (const auto& [close, hold] : holds) {
    usual.closeTimes.push_back(close);
    middle.add(hold);
    usual.holds.push_back(middle.size() >= 5 ? std::optional(middle.median()) : std::nullopt);
  }
  RunningMiddle impacts;
  usual.impacts.push_back(std::nullopt);
  for (const auto& [time, share] : shares) {
    usual.sellTimes.push_back(time);
    impacts.add(share);
    usual.impacts.push_back(impacts.upperMiddle());
  }
  return usual;
}

std::optional<double> Usual::hold(Date t) const {
  const std::size_t k = countBefore(closeTimes, t);
  return k < holds.size() ? holds[k] : std::nullopt;
}

std::optional<double> Usual::impact(Date t) const {
  const std::size_t k = countBefore(sellTimes, t);
  return k < impacts.size() ? impacts[k] : std::nullopt;
}

std::optional<double> Usual::Reader::hold(Date t) {
  const std::size_t k = closesBefore_(t);
  return k < usual_.holds.size() ? usual_.holds[k] : std::nullopt;
}

std::optional<double> Usual::Reader::impact(Date t) {
  const std::size_t k = sellsBefore_(t);
  return k < usual_.impacts.size() ? usual_.impacts[k] : std::nullopt;
}

// MARK: - Pool reading

std::optional<Pool> Pool::reading(const RoundTrip& trip) {
  if (!trip.tape || !trip.path) return std::nullopt;
  const PoolTape& tape = *trip.tape;
  const PoolTape::Own own = tape.own(trip);
  if (own.buys.empty()) return std::nullopt;
  const PoolSwap& swap = tape.swaps[own.buys.front()];
  const Fill* entry = nullptr;
  for (const Fill& fill : trip.fills) {
    if (fill.side != Fill::Side::buy || fill.txID != swap.txID) continue;
    if (!entry || fill.time < entry->time) entry = &fill;
  }
  if (!entry || !(entry->qty > 0)) return std::nullopt;
  if (swap.tokenIn == 0 || !(swap.cash > 0)) return std::nullopt;
  const double cashPerToken = swap.cashIn / swap.tokenIn;
  if (cashPerToken == 0) return std::nullopt;
  const double dollars = (entry->usd / entry->qty) / std::abs(cashPerToken);
  // A reading that is not a number would price every moment of the trip as nothing.
  if (!std::isfinite(dollars)) return std::nullopt;
  Pool pool;
  pool.tape = trip.tape;
  pool.network = trip.asset.network;
  pool.dollars = dollars;
  pool.entryCash = swap.cash;
  pool.exact = tape.complete && tape.kind != PoolTape::Kind::v3;
  return pool;
}

std::optional<double> Pool::price(std::size_t swap) const {
  const PoolSwap& s = tape->swaps[swap];
  if (!(s.token > 0) || !(s.cash > 0)) return std::nullopt;
  return s.cash / s.token * dollars;
}

std::optional<double> Pool::saleValue(double qty, std::size_t swap) const {
  const PoolSwap& s = tape->swaps[swap];
  if (!(s.token > 0) || !(s.cash > 0)) return std::nullopt;
  const double afterFee = qty * (1 - poolFee(tape->kind));
  return afterFee * s.cash / (s.token + afterFee) * dollars;
}

std::optional<double> Pool::depth(std::size_t swap) const {
  const PoolSwap& s = tape->swaps[swap];
  if (!(s.cash > 0) || !(entryCash > 0)) return std::nullopt;
  return s.cash / entryCash;
}

std::optional<std::size_t> Pool::swapAt(Date t) const { return tape->lastSwapIndex(t); }

std::optional<std::size_t> Pool::swapBeforeSale(const Fill& sale) const {
  // An unknown transaction id would match every swap whose id is unknown too.
  if (!sale.txID.empty()) {
    for (std::size_t i = 0; i < tape->swaps.size(); ++i) {
      const PoolSwap& s = tape->swaps[i];
      if (s.txID != sale.txID || s.tokenIn < 0) continue;
      if (i == 0) return std::nullopt;
      return i - 1;
    }
  }
  return tape->lastSwapIndex(sale.time);
}

// MARK: - States

std::vector<State> states(const RoundTrip& trip, const Usual& usual, const Timeline& timeline) {
  if (!trip.path || !trip.closedAt) return {};
  const std::vector<PricePath::Sample>& samples = trip.path->samples;
  const Date opened = trip.openedAt;
  const Date closed = *trip.closedAt;
  const std::optional<Pool> pool = Pool::reading(trip);

  // The moments are asked in time order, the samples' and then the sales'.
  Usual::Reader usualThen(usual);
  Timeline::Reader timelineThen(timeline);
  const std::vector<Leg> fills = legsByTime(trip);
  const auto entryIt = std::find_if(fills.begin(), fills.end(), [](const Leg& f) { return f.side == Fill::Side::buy; });
  const Fill* entry = entryIt == fills.end() ? nullptr : entryIt->fill;
  const double entryFee = entry ? entry->feeUSD : 0;
  const std::optional<double> entryImpact = entry ? impactShare(*entry) : std::nullopt;

  // Without the pool's own prices, the path's prices are brought to the price the trader paid
  // before impact, so that marks and the buy price agree at entry.
  double scale = 1;
  if (!pool && entry && entry->qty > 0 && !samples.empty() && samples.front().price > 0) {
    const double s = (entry->usd / entry->qty) / (1 + entryImpact.value_or(0)) / samples.front().price;
    if (std::isfinite(s) && s > 0) scale = s;
  }
  std::vector<double> marks(samples.size());
  std::vector<double> peaks(samples.size());
  double peak = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::optional<double> poolMark;
    if (pool) {
      if (const auto swap = pool->swapAt(samples[i].time)) poolMark = pool->price(*swap);
    }
    marks[i] = poolMark ? *poolMark : scale * samples[i].price;
    if (marks[i] > peak) peak = marks[i];
    peaks[i] = peak;
  }

  const auto sellNow = [&](double held, double mark, std::optional<std::size_t> swap, Date t, bool& exact) {
    if (pool && swap) {
      if (const auto value = pool->saleValue(held, *swap)) {
        exact = pool->exact;
        const double net = *value - entryFee;
        return net > 0 ? net : 0.0;
      }
    }
    exact = false;
    const double impact = entryImpact ? *entryImpact : usualThen.impact(t).value_or(0);
    const double net = (1 - impact) * mark * held - entryFee;
    return net > 0 ? net : 0.0;
  };

  // Builds the state of one moment, or none under the skip rule.
  const auto make = [&](Date t, double mark, double peakThen, const std::optional<std::size_t>& swap,
                        std::optional<HoldReport::Sale> sale) -> std::optional<State> {
    const Position position = positionBefore(fills, t);
    if (!(position.held > 0) || !(position.bought > 0) || !(mark > 0) || !(peakThen > 0)) return std::nullopt;
    State state;
    state.at = t;
    state.held = position.held;
    state.mark = mark;
    state.ret = mark / (position.spent / position.bought) - 1;
    state.fall = mark / peakThen - 1;
    state.sellNow = sellNow(position.held, mark, swap, t, state.exact);
    state.sale = sale;
    state.heldFor = t - opened;
    state.usual = usualThen.hold(t);
    state.forward = forwardFrom(fills, t, mark);

    Features& x = state.x;
    x[0] = static_cast<float>(std::log(1 + state.ret));
    x[1] = static_cast<float>(std::log(1 + state.fall));
    x[2] = state.usual ? static_cast<float>(std::log2(std::max(state.heldFor / *state.usual, 1.0 / 64))) : kNaN;
    std::optional<double> depth;
    if (pool && swap) depth = pool->depth(*swap);
    x[3] = depth ? static_cast<float>(std::log(*depth)) : kNaN;
    const auto others = std::max<std::int64_t>(timelineThen.openCount(t - 0.5) - 1, 0);
    x[4] = static_cast<float>(std::log2(1 + static_cast<double>(others)));
    double minutes = kSellGapCap;
    if (const auto last = timelineThen.lastSellBefore(t)) minutes = std::min((t - *last) / 60, kSellGapCap);
    x[5] = static_cast<float>(std::log10(1 + minutes));
    x[6] = 0;
    x[7] = 0;
    return state;
  };

  std::vector<State> result;
  for (std::size_t i : examined(samples, opened, closed)) {
    const Date t = samples[i].time;
    const std::optional<std::size_t> swap = pool ? pool->swapAt(t) : std::nullopt;
    if (auto state = make(t, marks[i], peaks[i], swap, std::nullopt)) result.push_back(std::move(*state));
  }
  for (const Leg& fill : fills) {
    if (fill.side != Fill::Side::sell || !(fill.time > opened) || !(fill.qty > 0)) continue;
    const Date t = fill.time;
    const auto atOrBefore = std::upper_bound(samples.begin(), samples.end(), t,
                                             [](Date time, const PricePath::Sample& s) { return time < s.time; });
    if (atOrBefore == samples.begin()) continue;
    const auto sample = static_cast<std::size_t>(atOrBefore - samples.begin()) - 1;
    const std::optional<std::size_t> swap = pool ? pool->swapBeforeSale(*fill.fill) : std::nullopt;
    const std::optional<double> poolMark = pool && swap ? pool->price(*swap) : std::nullopt;
    const double mark = poolMark.value_or(marks[sample]);
    const double peakThen = std::max(peaks[sample], mark);
    const HoldReport::Sale sale{fill.qty, fill.usd - fill.feeUSD};
    if (auto state = make(t, mark, peakThen, swap, sale)) result.push_back(std::move(*state));
  }
  std::stable_sort(result.begin(), result.end(), [](const State& a, const State& b) {
    if (a.at != b.at) return a.at < b.at;
    return !a.sale && b.sale;
  });
  return result;
}

// MARK: - The book of a window

Book Book::make(const std::vector<const RoundTrip*>& window, const Usual& usual, const Timeline& timeline) {
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(window.size());
  for (std::size_t i = 0; i < window.size(); ++i) order.emplace_back(window[i]->id(), i);
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const Date ca = *window[a.second]->closedAt;
    const Date cb = *window[b.second]->closedAt;
    if (ca != cb) return ca < cb;
    return a.first < b.first;
  });

  // Every trip's states first, so that the columns and blocks are sized once: growing them
  // moment by moment copied each several times.
  std::vector<std::vector<State>> windowStates;
  windowStates.reserve(order.size());
  std::size_t moments = 0;
  std::size_t blocks = 0;
  for (const auto& [id, at] : order) {
    std::vector<State>& tripStates = windowStates.emplace_back(hold::states(*window[at], usual, timeline));
    const auto own = static_cast<std::size_t>(
        std::count_if(tripStates.begin(), tripStates.end(), [](const State& state) { return !state.sale && state.forward; }));
    moments += own;
    blocks += (own + blockMoments - 1) / blockMoments;
  }

  Book book;
  for (std::size_t k = 0; k < 8; ++k) {
    book.columns[k].reserve(moments);
    book.known[k].reserve(moments);
    book.blockLows[k].reserve(blocks);
    book.blockHighs[k].reserve(blocks);
  }
  book.forwards.reserve(moments);
  book.counts.reserve(moments + 1);
  book.sums.reserve(moments + 1);
  book.squares.reserve(moments + 1);
  book.blockFeatures.reserve(blocks);
  book.blockStarts.reserve(blocks + 1);
  book.blockTrips.reserve(blocks);
  book.blockTokens.reserve(blocks);
  book.blockKnown.reserve(blocks);
  book.trips.reserve(order.size());
  book.closes.reserve(order.size());
  book.tokens.reserve(order.size());
  book.states.reserve(order.size());
  book.spans.reserve(order.size());
  book.firstBlocks.reserve(order.size() + 1);

  std::unordered_map<AssetID, std::size_t> tokenIndex;
  std::array<float, 8> count{};
  std::array<double, 8> sum{};
  std::array<double, 8> square{};
  book.counts.push_back(count);
  book.sums.push_back(sum);
  book.squares.push_back(square);
  for (std::size_t o = 0; o < order.size(); ++o) {
    const RoundTrip& trip = *window[order[o].second];
    book.closes.push_back(*trip.closedAt);
    book.tokens.push_back(tokenIndex.try_emplace(trip.asset, tokenIndex.size()).first->second);
    std::vector<State> tripStates = std::move(windowStates[o]);
    const std::size_t start = book.forwards.size();
    for (const State& state : tripStates) {
      if (state.sale || !state.forward) continue;
      for (std::size_t k = 0; k < 8; ++k) {
        const bool isKnown = !std::isnan(state.x[k]);
        book.columns[k].push_back(isKnown ? state.x[k] : 0.0f);
        book.known[k].push_back(isKnown ? 1.0f : 0.0f);
      }
      book.forwards.push_back(*state.forward);
      for (std::size_t k = 0; k < 8; ++k) {
        const float value = state.x[k];
        if (std::isnan(value)) continue;
        count[k] += 1;
        sum[k] += value;
        square[k] += static_cast<double>(value) * value;
      }
      book.counts.push_back(count);
      book.sums.push_back(sum);
      book.squares.push_back(square);
    }
    const std::size_t end = book.forwards.size();
    for (std::size_t first = start; first < end; first += blockMoments) {
      const std::size_t last = std::min(first + blockMoments, end);
      std::array<BlockFeature, 8>& lanes = book.blockFeatures.emplace_back();
      for (std::size_t k = 0; k < 8; ++k) {
        lanes[k].values.fill(0.0f);
        lanes[k].known.fill(0.0f);
        for (std::size_t i = first; i < last; ++i) {
          lanes[k].values[i - first] = book.columns[k][i];
          lanes[k].known[i - first] = book.known[k][i];
        }
      }
      for (std::size_t k = 0; k < 8; ++k) {
        float low = kInfinity;
        float high = -kInfinity;
        for (std::size_t i = first; i < last; ++i) {
          // A moment whose feature is NaN leaves that feature out of its distance, so no
          // bound on it may skip the block.
          if (book.known[k][i] == 0) {
            low = -kInfinity;
            high = kInfinity;
            break;
          }
          low = std::min(low, book.columns[k][i]);
          high = std::max(high, book.columns[k][i]);
        }
        book.blockLows[k].push_back(low);
        book.blockHighs[k].push_back(high);
      }
      std::uint8_t allKnown = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        if (std::all_of(book.known[k].begin() + static_cast<std::ptrdiff_t>(first),
                        book.known[k].begin() + static_cast<std::ptrdiff_t>(last), [](float known) { return known != 0; }))
          allKnown |= static_cast<std::uint8_t>(1u << k);
      }
      book.blockKnown.push_back(allKnown);
      book.blockStarts.push_back(last);
      book.blockTrips.push_back(static_cast<std::uint32_t>(book.trips.size()));
      book.blockTokens.push_back(book.tokens.back());
    }
    book.firstBlocks.push_back(book.blockStarts.size() - 1);
    book.spans.emplace_back(start, end);
    book.states.push_back(std::move(tripStates));
    book.trips.push_back(&trip);
  }
  keyReads(book);
  return book;
}

// MARK: - Reads

namespace {

/// The median as the statistics' quantile at one half gives it: the two middle values of
/// the order that puts NaN last, the lower one plus half their gap (or the middle value
/// plus none of its own), picked out without sorting every value.
double middleOf(const std::vector<double>& values) {
  const auto nanLast = [](double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  };
  const std::size_t count = values.size();
  const double h = static_cast<double>(count - 1) * 0.5;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  const auto hi = static_cast<std::size_t>(std::ceil(h));
  // Reads have at most fifty look-alikes. Without NaN or −0 among them, values that compare
  // equal are the same bits, and the value at a sorted position is the largest of those with
  // no more values below them than the position: each value's count below is taken four
  // values side by side, and the largest picked the same way, with no branch on the values.
  // Each value of the list is spread over the lanes once and compared with a few fours at
  // a time, whose counts stay in registers.
  constexpr std::size_t kCounted = 64;
  const bool plain = std::none_of(values.begin(), values.end(),
                                  [](double value) { return std::isnan(value) || (value == 0 && std::signbit(value)); });
  if (count >= 1 && count <= kCounted && plain) {
    using FourValues = double __attribute__((vector_size(4 * sizeof(double))));
    using FourCounts = std::int64_t __attribute__((vector_size(4 * sizeof(std::int64_t))));
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    // Seven fours' counts, the value spread and a comparison fill fifteen of the 256-bit
    // registers; an eighth four would keep its count in memory.
    constexpr std::size_t kChunk = 7;
    const std::size_t fours = (count + 3) / 4;
    // The lanes past the values hold +∞ and are never picked.
    std::array<FourValues, (kCounted / 4 + kChunk - 1) / kChunk * kChunk> lanes;
    for (std::size_t q = 0; q < lanes.size(); ++q) {
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t i = 4 * q + k;
        lanes[q][k] = i < count ? values[i] : std::numeric_limits<double>::infinity();
      }
    }
    const double* const data = values.data();
    const FourCounts his = FourCounts{} + static_cast<std::int64_t>(hi);
    const FourCounts los = FourCounts{} + static_cast<std::int64_t>(lo);
    const FourCounts counts = FourCounts{} + static_cast<std::int64_t>(count);
    FourValues highs = FourValues{} + kNone;
    FourValues lows = highs;
    for (std::size_t first = 0; first < fours; first += kChunk) {
      // A comparison's lane is −1 where it holds. The fours of a chunk past the list hold
      // +∞ only and are left out below.
      std::array<FourCounts, kChunk> below{};
      for (std::size_t j = 0; j < count; ++j) {
        const double value = data[j];
        const FourValues spread = {value, value, value, value};
#pragma GCC unroll 7
        for (std::size_t q = 0; q < kChunk; ++q) below[q] -= spread < lanes[first + q];
      }
      for (std::size_t q = first; q < std::min(first + kChunk, fours); ++q) {
        const FourValues mine = lanes[q];
        const FourCounts belowMine = below[q - first];
        const FourCounts inList = (FourCounts{0, 1, 2, 3} + static_cast<std::int64_t>(4 * q)) < counts;
        const FourValues forHigh = (inList & (belowMine <= his)) ? mine : FourValues{} + kNone;
        const FourValues forLow = (inList & (belowMine <= los)) ? mine : FourValues{} + kNone;
        highs = highs < forHigh ? forHigh : highs;
        lows = lows < forLow ? forLow : lows;
      }
    }
    const double high = std::max(std::max(highs[0], highs[1]), std::max(highs[2], highs[3]));
    const double low = std::max(std::max(lows[0], lows[1]), std::max(lows[2], lows[3]));
    return low + (h - static_cast<double>(lo)) * (high - low);
  }
  std::array<double, kCounted> room;
  std::vector<double> more;
  double* first = room.data();
  if (values.size() > room.size()) {
    more = values;
    first = more.data();
  } else {
    std::copy(values.begin(), values.end(), first);
  }
  std::nth_element(first, first + hi, first + count, nanLast);
  const double high = first[hi];
  // Every value before the upper middle one is at most it; the largest of them is the lower.
  const double low = lo == hi ? high : *std::max_element(first, first + hi, nanLast);
  return low + (h - static_cast<double>(lo)) * (high - low);
}

/// The binomial tail of a read, from a table for the counts of look-alikes a read can have:
/// each entry is the statistics' own figure, worked out once.
double readTail(std::int64_t n, std::int64_t k) {
  constexpr std::int64_t kMost = HoldReport::mostNeighbours;
  static const auto table = [] {
    std::vector<double> tails((kMost + 1) * (kMost + 1));
    for (std::int64_t m = 0; m <= kMost; ++m) {
      for (std::int64_t j = 0; j <= m; ++j) tails[static_cast<std::size_t>(m * (kMost + 1) + j)] = Stats::binomialTail(m, j);
    }
    return tails;
  }();
  if (n < 0 || n > kMost || k < 0 || k > n) return Stats::binomialTail(n, k);
  return table[static_cast<std::size_t>(n * (kMost + 1) + k)];
}

}  // namespace

HoldReport::Verdict verdict(const std::vector<double>& forwards, double value, double sellNow) {
  if (!(value > 0) || forwards.empty()) return HoldReport::Verdict::notEnough(0);
  const double spot = sellNow / value - 1;
  HoldReport::Read read;
  read.neighbours = static_cast<std::int64_t>(forwards.size());
  double total = 0;
  for (double f : forwards) {
    if (f < spot) ++read.worse;
    if (f > spot) ++read.better;
    total += f;
  }
  read.mean = total / static_cast<double>(forwards.size());
  read.median = middleOf(forwards);
  read.edge = value * (1 + read.mean) - sellNow;
  const std::int64_t decided = read.worse + read.better;
  if (readTail(decided, read.worse) <= 0.01 && read.edge < 0) return HoldReport::Verdict::sell(read);
  if (readTail(decided, read.better) <= 0.01 && read.edge > 0) return HoldReport::Verdict::hold(read);
  return HoldReport::Verdict::even(read);
}

std::array<float, 8> factors(const Book& book, std::size_t prefix) {
  std::array<float, 8> factor{};
  for (std::size_t k = 0; k < 8; ++k) {
    const double count = book.counts[prefix][k];
    const double mean = book.sums[prefix][k] / std::max(count, 1.0);
    double variance = (book.squares[prefix][k] - mean * mean * count) / std::max(count - 1, 1.0);
    if (!(variance > 0)) variance = 0;
    const double sd = count < 2 ? 0 : std::sqrt(variance);
    const double scale = std::isnan(sd) ? floors[k] : std::max(floors[k], sd);
    factor[k] = static_cast<float>(weights[k] / (scale * scale));
  }
  return factor;
}

namespace {

/// A moment of an earlier trip within reach of the state being read, ordered by one key:
/// its distance's bits above its point. A distance within reach is a float in [0, 1], whose
/// bits grow with its value, and the points of a trip lie after those of the trips before
/// it, so the key orders by distance, then trip, then point. A window's trips and moments
/// fit 32 bits many times over (400 trips of at most 40 moments each).
struct Candidate {
  std::uint64_t key;
  std::uint32_t trip;

  float distance() const { return std::bit_cast<float>(static_cast<std::uint32_t>(key >> 32)); }
  std::uint32_t point() const { return static_cast<std::uint32_t>(key); }
};

Candidate candidateAt(float distance, std::uint32_t trip, std::size_t point) {
  return {(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(distance)) << 32) | point, trip};
}

/// The nearest moments of a read so far: until the most are in, in the order they came;
/// from then on nearest first, each nearer moment put in its place and the farthest let go,
/// so the list keeps the very moments a heap of the nearest would keep. The keys differ, so
/// a key's place is the count of keys below it, found without a branch on their order. A
/// distance within reach has its sign bit clear, so the keys keep their order as signed
/// numbers; the room past the list holds the largest number, which no key is below.
class NearestList {
 public:
  static constexpr std::size_t kMost = HoldReport::mostNeighbours;

  void clear() {
    count_ = 0;
    keys_.fill(kEmpty);
  }
  std::size_t size() const { return count_; }
  bool full() const { return count_ == kMost; }
  /// Once full, the farthest moment kept.
  std::int64_t farthestKey() const { return keys_[kMost - 1]; }
  float farthest() const { return keyed(kMost - 1).distance(); }
  /// The moment at `place`: in order of arrival, or nearest first once full or `order`ed.
  Candidate keyed(std::size_t place) const { return {static_cast<std::uint64_t>(keys_[place]), trips_[place]}; }

  /// Adds a moment to a list that is not full; the list is put in order as it fills.
  void add(const Candidate& found) {
    keys_[count_] = static_cast<std::int64_t>(found.key);
    trips_[count_] = found.trip;
    if (++count_ == kMost) order();
  }
  /// Puts a moment nearer than the farthest of a full list in its place; the farthest goes.
  void replaceFarthest(const Candidate& found) {
    const auto key = static_cast<std::int64_t>(found.key);
    std::size_t place = 0;
    for (std::size_t j = 0; j < kRoom; ++j) place += keys_[j] < key ? 1 : 0;
    for (std::size_t j = kMost - 1; j > place; --j) {
      keys_[j] = keys_[j - 1];
      trips_[j] = trips_[j - 1];
    }
    keys_[place] = key;
    trips_[place] = found.trip;
  }
  /// Puts the moments in order, nearest first.
  void order() {
    std::array<std::int64_t, kRoom> keys = keys_;
    std::array<std::uint32_t, kRoom> trips = trips_;
    for (std::size_t i = 0; i < count_; ++i) {
      std::size_t place = 0;
      for (std::size_t j = 0; j < kRoom; ++j) place += keys[j] < keys[i] ? 1 : 0;
      keys_[place] = keys[i];
      trips_[place] = trips[i];
    }
  }

 private:
  static constexpr std::size_t kRoom = (kMost + 3) / 4 * 4;
  static constexpr std::int64_t kEmpty = std::numeric_limits<std::int64_t>::max();
  std::array<std::int64_t, kRoom> keys_{};
  std::array<std::uint32_t, kRoom> trips_{};
  std::size_t count_ = 0;
};

/// One number per moment of a block, worked on side by side: each lane's arithmetic is that
/// of a float of its own, step for step.
using BlockLanes = float __attribute__((vector_size(Book::blockMoments * sizeof(float))));
/// Per moment of a block, whether it passes a test: all bits set or none.
using BlockMask = std::int32_t __attribute__((vector_size(Book::blockMoments * sizeof(std::int32_t))));
constexpr BlockMask kLaneNumbers = {0, 1, 2, 3, 4, 5, 6, 7};
static_assert(Book::blockMoments == 8);

/// A block of an earlier trip's moments with the least distance any of them can have.
struct Reach {
  float bound;
  std::uint32_t block;
};

/// Bands of bounds in [0, 1], four to each halving: a positive float's bits grow with its
/// value, and the top eleven are its sign, exponent and two leading fraction bits. Bounds below
/// 2⁻¹⁶ share band 0; a larger band always holds larger bounds. Finer bands order the blocks
/// little better and cost more to count.
constexpr std::uint32_t kBandShift = 21;
constexpr std::uint32_t kFirstBand = std::bit_cast<std::uint32_t>(0x1p-16f) >> kBandShift;
constexpr std::uint32_t kBands = (std::bit_cast<std::uint32_t>(1.0f) >> kBandShift) - kFirstBand + 1;

std::uint32_t band(float bound) {
  return std::max(std::bit_cast<std::uint32_t>(bound) >> kBandShift, kFirstBand) - kFirstBand;
}

/// The lanes of a mask that pass, as the bits of one number (lane 0 lowest), a lane at a time.
struct MaskByLane {
  static unsigned bits(const BlockMask& mask) {
    unsigned lanes = 0;
    for (std::size_t i = 0; i < Book::blockMoments; ++i) lanes |= static_cast<unsigned>(mask[i] & 1) << i;
    return lanes;
  }
  /// Writes the numbers `first` + i and the values of the lanes i in `lanes`, lowest first,
  /// to `numbers` and `kept` (each with room for eight), and returns how many.
  static std::size_t pack(unsigned lanes, std::uint32_t first, const BlockLanes& values, std::uint32_t* numbers,
                          float* kept) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < Book::blockMoments; ++i) {
      numbers[count] = first + static_cast<std::uint32_t>(i);
      kept[count] = values[i];
      count += (lanes >> i) & 1;
    }
    return count;
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
/// The same bits in one instruction of the processor's 256-bit lanes.
struct MaskInWideLanes {
  __attribute__((target("avx2"))) static unsigned bits(const BlockMask& mask) {
    __m256 lanes;
    std::memcpy(&lanes, &mask, sizeof lanes);
    return static_cast<unsigned>(_mm256_movemask_ps(lanes));
  }
  /// The same numbers and values moved into place by one permutation each: per set of lanes,
  /// the lanes it keeps, lowest first, one byte each.
  __attribute__((target("avx2"))) static std::size_t pack(unsigned lanes, std::uint32_t first, const BlockLanes& values,
                                                          std::uint32_t* numbers, float* kept) {
    static constexpr auto kOrders = [] {
      std::array<std::uint64_t, 256> orders{};
      for (unsigned set = 0; set < 256; ++set) {
        unsigned at = 0;
        for (unsigned i = 0; i < 8; ++i) {
          if ((set >> i) & 1) orders[set] |= static_cast<std::uint64_t>(i) << (8 * at++);
        }
      }
      return orders;
    }();
    const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kOrders[lanes])));
    const __m256i firstNumbers = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256 valueLanes;
    std::memcpy(&valueLanes, &values, sizeof valueLanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(numbers), _mm256_permutevar8x32_epi32(firstNumbers, order));
    _mm256_storeu_ps(kept, _mm256_permutevar8x32_ps(valueLanes, order));
    return static_cast<std::size_t>(std::popcount(lanes));
  }
};
#endif

/// How far beyond the farthest look-alike of a trip's last read the next read looks first.
constexpr float kGuessGrowth = 1.35;

/// The reads of one window trip's states, in turn. A trip's successive moments lie close
/// together, so the farthest look-alike of one tells how far to look first for the next.
/// `Lanes` turns a mask of lanes into bits.
template <typename Lanes>
class TripReader {
 public:
  TripReader(const Book& book, std::size_t trip);

  Look read(const State& state);

 private:
  /// Adds to `ordered_` the blocks of the trips closed before the state whose bound lies in
  /// (`above`, `upTo`] (none of the trip's own token), nearest band first.
  void gather(std::size_t closedBefore, float above, float upTo);
  /// Offers every moment of the gathered blocks `ordered_[first, last)` no farther than
  /// `farthestAllowed` (and, `beyond`, farther than `offered_`) to `nearest_`, skipping blocks
  /// that cannot hold a moment nearer than its farthest once it is full.
  template <bool beyond>
  void offer(std::size_t first, std::size_t last, float farthestAllowed);
  /// Works out the distances of a block's moments into `out`, and returns the lanes of those
  /// in reach and no farther than `limit` (and, `beyond`, farther than `offered_`), as the bits
  /// of one number.
  unsigned distances(std::uint32_t block, float limit, bool beyond, BlockLanes& out) const;
  /// Works out the distances of the first `count` blocks of `reaches`, each against its own
  /// limit, and moves those with moments in reach to the front of `reaches`, `out` and
  /// `lanes`; returns how many.
  std::size_t batchDistances(std::array<const Reach*, 8>& reaches, const std::array<float, 8>& limits,
                             std::size_t count, bool beyond, std::array<BlockLanes, 8>& out,
                             std::array<unsigned, 8>& lanes) const;
  /// With `beyond`, clears the lanes of `within` whose distance in `out` is not past `offered_`.
  void keepPastOffered(BlockMask& within, const BlockLanes& out, bool beyond) const {
    if (beyond) within &= out > offered_;
  }

  const Book& book_;
  /// Added to each block's bound: 0 for the blocks of other tokens' trips, +∞ for those of
  /// the trip's own token, which none of its reads may take.
  std::vector<float> tokenBounds_;
  /// A little more than the farthest look-alike of the trip's last read moment; 1 (the whole
  /// reach) when it had too few.
  float guess_ = 1;
  /// What a distance reads of each feature in `used_`: the state's value, its factor and
  /// weight, each in every lane, whether the value is finite, and the feature.
  struct UsedFeature {
    BlockLanes value;
    BlockLanes factor;
    BlockLanes weight;
    bool finite;
    std::size_t feature;
  };
  std::array<UsedFeature, 8> usedFeatures_{};
  /// The features in `used_` as bits (feature k as bit k), and the sum of their weights in
  /// every lane.
  std::uint8_t usedBits_ = 0;
  BlockLanes usedWeight_{};
  /// Scratch, grown once for the trip's reads.
  std::array<std::size_t, 8> used_{};
  std::size_t usedCount_ = 0;
  std::vector<float> bounds_;
  std::vector<std::uint32_t> passing_;
  std::vector<float> passingBounds_;
  std::vector<std::uint32_t> passingBands_;
  /// The gathered blocks: the first `orderedCount_` (the room is kept for the next read).
  std::vector<Reach> ordered_;
  std::size_t orderedCount_ = 0;
  /// How far the moments already offered to `nearest_` reach: every moment no farther than it
  /// was offered.
  BlockLanes offered_{};
  /// The nearest moments so far.
  NearestList nearest_;
  /// Scratch of `offer`: the moments in reach of one batch of blocks, room for eight blocks'
  /// eight moments each.
  std::array<float, 8 * Book::blockMoments> reachDistances_{};
  std::array<std::uint32_t, 8 * Book::blockMoments> reachPoints_{};
  std::array<std::uint32_t, 8 * Book::blockMoments> reachTrips_{};
  /// The forwards of the nearest, nearest first.
  std::vector<double> forwards_;
  /// Per window trip, the last read that counted it among the trips of its look-alikes
  /// (0: none); the reads are numbered from 1.
  std::vector<std::uint32_t> stampOfTrip_;
  std::uint32_t stamp_ = 0;
};

template <typename Lanes>
TripReader<Lanes>::TripReader(const Book& book, std::size_t trip) : book_(book), stampOfTrip_(book.trips.size()) {
  const std::size_t own = book.tokens[trip];
  tokenBounds_.reserve(book.blockTokens.size());
  for (const std::size_t token : book.blockTokens) tokenBounds_.push_back(token == own ? kInfinity : 0.0f);
}

template <typename Lanes>
Look TripReader<Lanes>::read(const State& state) {
  Look look;
  look.verdict = HoldReport::Verdict::notEnough(0);
  if (!state.usual || !(state.held > 0) || !(state.mark > 0)) return look;
  const std::size_t closedBefore = countBefore(book_.closes, state.at);
  if (closedBefore == 0) return look;
  const std::size_t prefix = book_.spans[closedBefore - 1].second;

  // The spread of each feature over the moments of the trips already closed.
  const std::array<float, 8> factor = factors(book_, prefix);

  // The features known for this state that weigh in the distance, in feature order; those
  // without weight are 0 at every moment and would only add zeros. A moment's distance is
  // the sum of its terms over these features (those known at the moment) divided by their
  // weights, so it is never below the sum of the least terms its block allows divided by
  // all their weights.
  const Features& x = state.x;
  usedCount_ = 0;
  float usedWeight = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    if (weights[k] == 0 || std::isnan(x[k])) continue;
    used_[usedCount_++] = k;
    usedWeight += weights[k];
  }
  if (usedCount_ == 0) return look;
  usedBits_ = 0;
  for (std::size_t u = 0; u < usedCount_; ++u) {
    const std::size_t k = used_[u];
    usedFeatures_[u] = {BlockLanes{} + x[k], BlockLanes{} + factor[k], BlockLanes{} + weights[k],
                        std::isfinite(x[k]), k};
    usedBits_ |= static_cast<std::uint8_t>(1u << k);
  }
  usedWeight_ = BlockLanes{} + usedWeight;

  // The least distance of each block of the trips closed before, feature by feature over
  // contiguous columns. Rounding keeps the order of every step (a gap is no larger than the
  // moment's own difference, a sum of smaller terms is no larger, and so is its quotient by a
  // larger weight), so a bound is never above a distance of its block. A bound that is not a
  // number (infinite values) becomes 0, which reads its block; the blocks of the trip's own
  // token get +∞, which no read gathers.
  const std::size_t blockCount = book_.firstBlocks[closedBefore];
  bounds_.resize((blockCount + Book::blockMoments - 1) / Book::blockMoments * Book::blockMoments);
  float* bound = bounds_.data();
  for (std::size_t u = 0; u < usedCount_; ++u) {
    const std::size_t k = used_[u];
    const float xk = x[k];
    const float f = factor[k];
    const float* low = book_.blockLows[k].data();
    const float* high = book_.blockHighs[k].data();
    // The first feature's terms start the sums (a term is never below +0, so 0 plus it is
    // itself); the last one's end them with the quotient and the token's bound.
    const bool firstTerm = u == 0;
    const bool lastTerm = u + 1 == usedCount_;
    if (firstTerm && !lastTerm) {
      for (std::size_t b = 0; b < blockCount; ++b) {
        const float gap = std::max(std::max(low[b] - xk, xk - high[b]), 0.0f);
        bound[b] = f * gap * gap;
      }
    } else if (!lastTerm) {
      for (std::size_t b = 0; b < blockCount; ++b) {
        const float gap = std::max(std::max(low[b] - xk, xk - high[b]), 0.0f);
        bound[b] += f * gap * gap;
      }
    } else {
      const float* tokenBound = tokenBounds_.data();
      for (std::size_t b = 0; b < blockCount; ++b) {
        const float gap = std::max(std::max(low[b] - xk, xk - high[b]), 0.0f);
        const float term = f * gap * gap;
        const float least = (firstTerm ? term : bound[b] + term) / usedWeight;
        bound[b] = (least == least ? least : 0.0f) + tokenBound[b];
      }
    }
  }
  std::fill(bounds_.begin() + static_cast<std::ptrdiff_t>(blockCount), bounds_.end(), kInfinity);

  // Only moments within reach (a distance of at most 1) count. First only those within the
  // guess are looked for: when they fill the list, every moment left out lies farther than
  // all of them. Else the search goes on over the rest of the reach.
  nearest_.clear();
  orderedCount_ = 0;
  const float guess = std::min(guess_, 1.0f);
  gather(closedBefore, -1, guess);
  offer<false>(0, orderedCount_, guess);
  if (guess < 1 && !nearest_.full()) {
    // The list never filled, so it holds every moment within the guess, and only blocks with
    // bounds within it could hold one. The search goes on over the whole reach with the
    // moments of the blocks already read that lie beyond the guess, then the blocks beyond it.
    offered_ = BlockLanes{} + guess;
    const std::size_t read = orderedCount_;
    gather(closedBefore, guess, 1);
    offer<true>(0, read, 1);
    offer<false>(read, orderedCount_, 1);
  }
  guess_ = nearest_.full() ? kGuessGrowth * nearest_.farthest() : 1;

  // Every moment within reach was kept until the list was full, so its length is how many
  // lie within reach, up to the most kept.
  if (nearest_.size() < HoldReport::leastNeighbours) {
    look.verdict = HoldReport::Verdict::notEnough(static_cast<std::int64_t>(nearest_.size()));
    return look;
  }
  // Nearest first: a full list is in order already.
  if (!nearest_.full()) nearest_.order();
  const std::size_t found = nearest_.size();
  forwards_.resize(found);
  look.neighbours.resize(found);
  for (std::size_t i = 0; i < found; ++i) {
    const Candidate near = nearest_.keyed(i);
    forwards_[i] = book_.forwards[near.point()];
    look.neighbours[i] = near.trip;
  }
  look.verdict = verdict(forwards_, state.held * state.mark, state.sellNow);
  if (look.verdict.kind != HoldReport::Verdict::Case::notEnough) {
    // The earlier trips the look-alikes come from, each once: a trip counts where this
    // read's stamp is not yet on it.
    ++stamp_;
    std::int64_t trips = 0;
    for (const std::uint32_t trip : look.neighbours) {
      trips += stampOfTrip_[trip] != stamp_ ? 1 : 0;
      stampOfTrip_[trip] = stamp_;
    }
    look.verdict.value.trips = trips;
  }
  return look;
}

template <typename Lanes>
void TripReader<Lanes>::gather(std::size_t closedBefore, float above, float upTo) {
  // No bound gathered lies in a band above that of `upTo`: only the bands up to it are counted.
  const std::size_t top = band(upTo) + 1;
  std::array<std::uint32_t, kBands + 1> bandStarts;
  std::fill(bandStarts.begin(), bandStarts.begin() + static_cast<std::ptrdiff_t>(top) + 1, 0u);
  // The blocks of the trips closed before come first, in trip order.
  const std::size_t blockCount = book_.firstBlocks[closedBefore];
  // Eight bounds at a time (the bounds run on past the last block with bounds beyond reach),
  // only those that pass moved into place, so that no branch waits on a bound.
  if (passing_.size() < bounds_.size()) {
    passing_.resize(bounds_.size());
    passingBounds_.resize(bounds_.size());
    passingBands_.resize(bounds_.size());
  }
  std::size_t passed = 0;
  for (std::size_t first = 0; first < blockCount; first += Book::blockMoments) {
    BlockLanes eight;
    std::memcpy(&eight, bounds_.data() + first, sizeof eight);
    const BlockMask between = (eight > above) & (eight <= upTo);
    passed += Lanes::pack(Lanes::bits(between), static_cast<std::uint32_t>(first), eight, passing_.data() + passed,
                          passingBounds_.data() + passed);
  }
  // A counting sort by band; the starts up to the lowest band gathered are all 0.
  std::uint32_t lowest = static_cast<std::uint32_t>(top);
  for (std::size_t p = 0; p < passed; ++p) {
    const std::uint32_t in = band(passingBounds_[p]);
    passingBands_[p] = in;
    ++bandStarts[in + 1];
    lowest = std::min(lowest, in);
  }
  for (std::size_t k = lowest + 1; k <= top; ++k) bandStarts[k] += bandStarts[k - 1];
  if (ordered_.size() < orderedCount_ + passed) ordered_.resize(orderedCount_ + passed);
  Reach* const added = ordered_.data() + orderedCount_;
  orderedCount_ += passed;
  for (std::size_t p = 0; p < passed; ++p) {
    const std::uint32_t b = passing_[p];
    const std::uint32_t in = passingBands_[p];
    added[bandStarts[in]++] = {passingBounds_[p], b};
  }
}

template <typename Lanes>
unsigned TripReader<Lanes>::distances(std::uint32_t block, float limit, bool beyond, BlockLanes& out) const {
  // Sums and weights of the block's moments, filled feature by feature: each moment still
  // adds its terms in feature order, so the distances are bit for bit those of a
  // moment-by-moment loop, while each step works on the block's line of one feature.
  const std::size_t n = book_.blockStarts[block + 1] - book_.blockStarts[block];
  const std::array<Book::BlockFeature, 8>& features = book_.blockFeatures[block];
  const BlockMask inBlock = kLaneNumbers < static_cast<std::int32_t>(n);
  if ((book_.blockKnown[block] & usedBits_) == usedBits_) {
    // Every feature used is known at every moment of the block: each mask is 1, which leaves
    // every term as it is and makes every moment's weight the sum of the weights used (at
    // least the floor), so the masks need not be read.
    BlockLanes sum{};
    for (std::size_t u = 0; u < usedCount_; ++u) {
      const UsedFeature& used = usedFeatures_[u];
      BlockLanes values;
      std::memcpy(&values, features[used.feature].values.data(), sizeof values);
      const BlockLanes d = used.value - values;
      sum += used.factor * d * d;
    }
    out = sum / usedWeight_;
    BlockMask within = (out <= limit) & inBlock;
    keepPastOffered(within, out, beyond);
    return Lanes::bits(within);
  }
  BlockLanes sum{};
  BlockLanes weight{};
  for (std::size_t u = 0; u < usedCount_; ++u) {
    const UsedFeature& used = usedFeatures_[u];
    const BlockLanes& f = used.factor;
    const BlockLanes& w = used.weight;
    // The whole block's width at once, each lane on its own: the lanes past the block's
    // moments are never read.
    BlockLanes values;
    BlockLanes known;
    std::memcpy(&values, features[used.feature].values.data(), sizeof values);
    std::memcpy(&known, features[used.feature].known.data(), sizeof known);
    const BlockLanes d = used.value - values;
    if (used.finite) {
      // An unknown value is stored as 0, so its term is finite and the 0 mask drops it.
      sum += known * (f * d * d);
      weight += known * w;
    } else {
      // An infinite term times a 0 mask is not a number: the unknown lanes add +0
      // instead, which leaves their sums as they are (a sum is never −0).
      const BlockMask isKnownLane = known != 0.0f;
      const BlockLanes term = f * d * d;
      BlockMask bits;
      BlockLanes masked;
      std::memcpy(&bits, &term, sizeof bits);
      bits &= isKnownLane;
      std::memcpy(&masked, &bits, sizeof masked);
      sum += masked;
      std::memcpy(&bits, &w, sizeof bits);
      bits &= isKnownLane;
      std::memcpy(&masked, &bits, sizeof masked);
      weight += masked;
    }
  }
  // A weight is a sum of feature weights, none of them between 0 and the floor, so the
  // floor leaves every positive one as it is; a moment with no known feature (weight 0)
  // is left out.
  static_assert(std::all_of(weights.begin(), weights.end(), [](float w) { return w == 0 || w >= 0.25f; }));
  const BlockLanes divisor = weight < 0.25f ? BlockLanes{} + 0.25f : weight;
  out = sum / divisor;
  BlockMask within = (out <= limit) & (weight > 0.0f) & inBlock;
  keepPastOffered(within, out, beyond);
  return Lanes::bits(within);
}

template <typename Lanes>
std::size_t TripReader<Lanes>::batchDistances(std::array<const Reach*, 8>& reaches, const std::array<float, 8>& limits,
                                              std::size_t count, bool beyond, std::array<BlockLanes, 8>& out,
                                              std::array<unsigned, 8>& lanes) const {
  // The blocks known throughout for the features used have their distances summed feature by
  // feature for all eight at once, each feature's value and factor read once; the lanes of
  // the other blocks (and those past `count`) sum block 0's moments, which are not used, and
  // those blocks go through `distances` on their own. Each moment's sum adds the same terms
  // in the same order either way.
  constexpr std::size_t kBatch = 8;
  std::array<const std::array<Book::BlockFeature, 8>*, kBatch> lines;
  unsigned whole = 0;
  for (std::size_t j = 0; j < kBatch; ++j) {
    const bool known = j < count && (book_.blockKnown[reaches[j]->block] & usedBits_) == usedBits_;
    lines[j] = &book_.blockFeatures[known ? reaches[j]->block : 0];
    whole |= known ? 1u << j : 0u;
  }
  const auto termOf = [&](const UsedFeature& used, std::size_t j, BlockLanes& term) {
    BlockLanes values;
    std::memcpy(&values, (*lines[j])[used.feature].values.data(), sizeof values);
    const BlockLanes d = used.value - values;
    term = used.factor * d * d;
  };
  // The first feature used (a read has at least one) starts the sums: a term, a positive
  // factor times a square, is never −0, so 0 plus it would be itself.
  std::array<BlockLanes, kBatch> sums;
#pragma GCC unroll 8
  for (std::size_t j = 0; j < kBatch; ++j) termOf(usedFeatures_[0], j, sums[j]);
  for (std::size_t u = 1; u < usedCount_; ++u) {
    const UsedFeature& used = usedFeatures_[u];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kBatch; ++j) {
      BlockLanes term;
      termOf(used, j, term);
      sums[j] += term;
    }
  }
  std::size_t filled = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t block = reaches[j]->block;
    unsigned found;
    if ((whole >> j) & 1) {
      const std::size_t n = book_.blockStarts[block + 1] - book_.blockStarts[block];
      out[filled] = sums[j] / usedWeight_;
      BlockMask within = (out[filled] <= limits[j]) & (kLaneNumbers < static_cast<std::int32_t>(n));
      keepPastOffered(within, out[filled], beyond);
      found = Lanes::bits(within);
    } else {
      found = distances(block, limits[j], beyond, out[filled]);
    }
    lanes[filled] = found;
    reaches[filled] = reaches[j];
    filled += found != 0 ? 1 : 0;
  }
  return filled;
}

template <typename Lanes>
template <bool beyond>
void TripReader<Lanes>::offer(std::size_t first, std::size_t last, float farthestAllowed) {
  // Which moments the list ends with does not depend on the order the blocks come in; near
  // blocks first fill it with near moments early, so the later blocks are mostly skipped.
  // The distances of a few blocks are worked out before their moments are offered, so that
  // the arithmetic of one block overlaps the next instead of waiting on the list's branches;
  // a block taken in by a limit that the earlier blocks of its batch then lower only offers
  // moments that the list turns away.
  constexpr std::size_t kBatch = 8;
  std::array<BlockLanes, kBatch> batch;
  std::array<unsigned, kBatch> batchLanes;
  std::array<const Reach*, kBatch> batchReaches;
  std::array<float, kBatch> batchLimits;
  const Reach* next = ordered_.data() + first;
  const Reach* const end = ordered_.data() + last;
  bool done = false;
  while (!done && next != end) {
    std::size_t picked = 0;
    for (; picked < kBatch && next != end; ++next) {
      const Reach& reach = *next;
      // Within reach, and once the list is full no farther than its farthest (which is
      // within reach itself).
      float limit = farthestAllowed;
      if (nearest_.full()) {
        const float farthest = nearest_.farthest();
        if (band(reach.bound) > band(farthest)) {
          done = true;
          break;
        }
        // A block whose bound equals the farthest distance kept may still hold a moment of an
        // earlier trip at that distance, which would win the tie.
        if (reach.bound > farthest) continue;
        limit = farthest;
      }
      batchReaches[picked] = &reach;
      batchLimits[picked] = limit;
      ++picked;
    }
    // The limit only falls while the moments are offered, so a block none of whose moments
    // is within it now has nothing for the list and is passed over whole.
    const std::size_t filled = batchDistances(batchReaches, batchLimits, picked, beyond, batch, batchLanes);
    // The moments in reach of the batch, block by block and lowest lane first, moved side by
    // side so that one loop offers them all (a loop per block mostly guesses its end wrong).
    std::size_t inReach = 0;
    for (std::size_t j = 0; j < filled; ++j) {
      const auto start = static_cast<std::uint32_t>(book_.blockStarts[batchReaches[j]->block]);
      const std::uint32_t trip = book_.blockTrips[batchReaches[j]->block];
      std::fill_n(reachTrips_.data() + inReach, Book::blockMoments, trip);
      inReach += Lanes::pack(batchLanes[j], start, batch[j], reachPoints_.data() + inReach,
                             reachDistances_.data() + inReach);
    }
    float limit = nearest_.full() ? nearest_.farthest() : farthestAllowed;
    for (std::size_t r = 0; r < inReach; ++r) {
      const float distance = reachDistances_[r];
      if (!(distance <= limit)) continue;
      const Candidate candidate = candidateAt(distance, reachTrips_[r], reachPoints_[r]);
      if (!nearest_.full()) {
        nearest_.add(candidate);
      } else if (static_cast<std::int64_t>(candidate.key) < nearest_.farthestKey()) {
        nearest_.replaceFarthest(candidate);
      } else {
        continue;
      }
      if (nearest_.full()) limit = nearest_.farthest();
    }
  }
}

template <typename Lanes = MaskByLane>
std::vector<Look> readsOf(const Book& book, std::size_t trip) {
  TripReader<Lanes> reader(book, trip);
  std::vector<Look> looks;
  looks.reserve(book.states[trip].size());
  for (const State& state : book.states[trip]) looks.push_back(reader.read(state));
  return looks;
}

#if defined(__x86_64__) && defined(__GNUC__)
/// The same reads with the processor's 256-bit lanes: a block's eight moments and eight
/// blocks' bounds each in one instruction. Each lane's float arithmetic is the same step
/// for step (the target has no fused multiply-add to contract into), so the reads are the
/// same bits.
__attribute__((target("avx2"), flatten)) std::vector<Look> readsInWideLanes(const Book& book, std::size_t trip) {
  return readsOf<MaskInWideLanes>(book, trip);
}
#endif

}  // namespace

std::vector<Look> reads(const Book& book, std::size_t trip, LaneWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (lanesOf(width) >= 4) return readsInWideLanes(book, trip);
#else
  (void)width;
#endif
  return readsOf(book, trip);
}

}  // namespace qx::hold
