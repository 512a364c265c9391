#include "Standings/Seismograph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Date.h"
#include "Foundation/DecodingError.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/OwnFolder.h"
#include "Foundation/Stats.h"
#include "Records/DayLog.h"
#include "Rules/TripSets.h"

namespace qx::Seismograph {
namespace {

using Feature = TraderState::Feature;
using Kind = Pulse::Kind;
using Reading = Log::Reading;

constexpr double kTimeframeSpan = 3'600;
constexpr double kRestingSpan = 129'600;  // 36 hours
constexpr double kHrvRecent = 7'200;
constexpr double kHistory = 1'209'600;  // 14 days
constexpr std::size_t kHrvReferences = 10;
constexpr std::size_t kUsualReadings = 5;
constexpr int kSleepDays = 14;
constexpr std::size_t kSleepNights = 5;
constexpr int kDebtDays = 3;
constexpr double kFlatSpread = 1e-9;

bool byTime(const Pulse& a, const Pulse& b) { return a.at < b.at; }

void set(Measured& features, Feature feature, double value) {
  if (std::isfinite(value)) features[feature] = value;
}

/// The upper median: the element at ⌊n / 2⌋ of the sorted values.
double upperMedian(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

/// The upper median of the positive readings of one kind and key inside a window that only
/// moves forward in time. The readings are ranked by value once; a Fenwick tree counts those
/// inside the window by rank, so each step and each median costs a logarithm of the
/// readings, not a pass over the window.
class SlidingMedian {
 public:
  /// `readings` in time order.
  explicit SlidingMedian(const std::vector<const Reading*>& readings) : tree_(readings.size() + 1, 0) {
    times_.reserve(readings.size());
    for (const Reading* pulse : readings) times_.push_back(pulse->at);
    std::vector<std::size_t> order(readings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return readings[a]->value < readings[b]->value; });
    rank_.resize(readings.size());
    byRank_.reserve(readings.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
      rank_[order[r]] = r;
      byRank_.push_back(readings[order[r]]->value);
    }
  }

  /// The upper median of the readings at or after `start` and before `end`; none with fewer
  /// than 5 of them. Neither bound may be earlier than in the call before.
  std::optional<double> over(Date start, Date end) {
    for (; last_ < times_.size() && times_[last_] < end; ++last_) change(rank_[last_], 1);
    for (; first_ < last_ && times_[first_] < start; ++first_) change(rank_[first_], -1);
    if (count_ < static_cast<std::int64_t>(kUsualReadings)) return std::nullopt;
    return byRank_[kth(count_ / 2)];
  }

 private:
  void change(std::size_t rank, int by) {
    count_ += by;
    for (std::size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += by;
  }

  /// The rank of the k-th smallest reading in the window, counting from 0.
  std::size_t kth(std::int64_t k) const {
    std::size_t position = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (position + step < tree_.size() && tree_[position + step] <= k) {
        position += step;
        k -= tree_[position];
      }
    }
    return position;  // the tree counts from 1, the ranks from 0
  }

  std::vector<Date> times_;
  std::vector<std::size_t> rank_;   ///< by time order
  std::vector<double> byRank_;      ///< the values, ascending
  std::vector<std::int64_t> tree_;  ///< window counts by rank, 1-based
  std::size_t first_ = 0;
  std::size_t last_ = 0;
  std::int64_t count_ = 0;
};

/// The usual levels of one kind: a sliding median per key over the kind's positive
/// readings. A reading at a time that is not a number lies in no window.
class UsualLevels {
 public:
  UsualLevels(const Log& log, Kind kind) : medianOf_(log.keyCount(), kNoMedian) {
    // The keys by their numbers: a reading's key is found without reading its text.
    std::vector<std::vector<const Reading*>> byKey;
    for (const Reading& pulse : log.ofKind(kind)) {
      if (!(pulse.value > 0) || std::isnan(pulse.at)) continue;
      std::uint32_t& median = medianOf_[pulse.keyNumber()];
      if (median == kNoMedian) {
        median = static_cast<std::uint32_t>(byKey.size());
        byKey.emplace_back();
      }
      byKey[median].push_back(&pulse);
    }
    medians_.reserve(byKey.size());
    for (const auto& readings : byKey) medians_.emplace_back(readings);
  }

  /// As `usual` gives it for the key numbered `key` in the log; `t` may not be earlier than
  /// in the call before for the same key.
  std::optional<double> at(std::uint32_t key, Date t) {
    if (key >= medianOf_.size() || medianOf_[key] == kNoMedian) return std::nullopt;
    return medians_[medianOf_[key]].over(t - kHistory, t);
  }

 private:
  static constexpr std::uint32_t kNoMedian = UINT32_MAX;
  std::vector<std::uint32_t> medianOf_;  ///< by key number
  std::vector<SlidingMedian> medians_;
};

/// A window over one kind's readings that only moves forward in time: the readings
/// `Log::slice` gives, found by stepping on from where the last window ended rather than
/// by a search over all of them. Both ends must not move back.
class Cursor {
 public:
  Cursor(const Log& log, Kind kind) : list_(log.ofKind(kind)) {}

  std::span<const Reading> over(Date start, Date end) {
    while (first_ < list_.size() && list_[first_].at < start) ++first_;
    last_ = std::max(last_, first_);
    while (last_ < list_.size() && list_[last_].at < end) ++last_;
    return list_.subspan(first_, last_ - first_);
  }

 private:
  std::span<const Reading> list_;
  std::size_t first_ = 0;
  std::size_t last_ = 0;
};

/// Measures the features at instants taken in time order, keeping between them what the
/// windows of earlier instants worked out: the windows of readings and the usual levels of
/// slippage and fees slide along, and the sleep debt, which depends on the day alone, is
/// worked out once a day.
class Meter {
 public:
  explicit Meter(const Log& log)
      : log_(log),
        slippage_(log, Kind::slippage),
        fees_(log, Kind::priorityFee),
        // A reading at a time that is not a number leaves the log out of time order,
        // where only a search finds what it would.
        stepping_(log.timed()),
        alive_(log, Kind::alive),
        looks_(log, Kind::look),
        appSwitches_(log, Kind::appSwitch),
        tabSwitches_(log, Kind::tabSwitch),
        timeframes_(log, Kind::timeframe),
        slippageReadings_(log, Kind::slippage),
        feeReadings_(log, Kind::priorityFee),
        heart_(log, Kind::heartRate),
        resting_(log, Kind::restingHeartRate),
        hrvRecent_(log, Kind::hrv),
        hrvHistory_(log, Kind::hrv) {}

  /// The features at `t`, as `features` gives them; `t` may not be earlier than in the
  /// call before.
  Measured at(Date t);

 private:
  /// The readings of a kind at or after `start` and before `end`, from its cursor.
  std::span<const Reading> slice(Cursor& cursor, Kind kind, Date start, Date end) const {
    return stepping_ ? cursor.over(start, end) : log_.slice(kind, start, end);
  }

  /// Readings of a kind as a ratio to their usual level for the same key.
  void setRatio(Measured& features, Feature feature, Kind kind, Cursor& readings, UsualLevels& levels, Date t) const {
    const auto recent = slice(readings, kind, t - window, t);
    if (recent.empty()) return;
    const Reading& latest = recent.back();
    if (auto level = levels.at(latest.keyNumber(), t)) set(features, feature, latest.value / *level);
  }

  /// The local day of `t`, as `Calendar::dayParts` gives it, asking the calendar only for
  /// an instant outside the span of the day asked last.
  std::optional<Calendar::DayParts> dayOf(Date t);

  /// The sleep debt of the day that holds `t` (`today`), from the nights of its 14 days.
  std::optional<double> sleepDebt(Date t, const Calendar::DayParts& today) const;

  const Log& log_;
  UsualLevels slippage_;
  UsualLevels fees_;
  /// The day of the last instant and its sleep debt.
  std::optional<Calendar::DayParts> day_;
  std::optional<double> debt_;
  /// The milliseconds, as the calendar counts them, known to lie in one local day: from
  /// the first instant asked in it to its last millisecond.
  struct DaySpan {
    double from = 0;
    double to = 0;
    Calendar::DayParts day;
  };
  std::optional<DaySpan> daySpan_;
  /// Per key number, the last instant (counted from 1) a look in its window named it: the
  /// tokens looked at are counted without reading their texts.
  std::vector<std::uint64_t> lookedAt_;
  std::uint64_t instant_ = 0;
  /// The heart-rate variability readings the instant's recent one is scored against, kept
  /// for the next instant's.
  std::vector<double> hrvReference_;
  bool stepping_;
  Cursor alive_;
  Cursor looks_;
  Cursor appSwitches_;
  Cursor tabSwitches_;
  Cursor timeframes_;
  Cursor slippageReadings_;
  Cursor feeReadings_;
  Cursor heart_;
  Cursor resting_;
  Cursor hrvRecent_;
  Cursor hrvHistory_;
};

/// The day before `day` in the proleptic Gregorian calendar.
Calendar::DayParts dayBefore(Calendar::DayParts day) {
  if (day.day > 1) {
    --day.day;
    return day;
  }
  if (--day.month == 0) {
    day.month = 12;
    --day.year;
  }
  day.day = static_cast<int>(daysInMonth(day.year, static_cast<unsigned>(day.month)));
  return day;
}

std::optional<double> Meter::sleepDebt(Date t, const Calendar::DayParts& today) const {
  std::vector<double> nights;
  std::vector<std::optional<double>> recent;
  // A day the calendar cannot form (no key) has no night.
  const auto take = [&](int daysAgo, const std::string* key) {
    std::optional<double> hours;
    if (key)
      if (const auto found = log_.nights.find(*key); found != log_.nights.end()) hours = found->second;
    if (hours) nights.push_back(*hours);
    if (daysAgo < kDebtDays) recent.push_back(hours);
  };
  // A day moved back by whole local days is the civil day that many days before (the
  // calendar keeps the wall time, and a change of clocks moves it within its day), so the
  // 14 day keys follow from today's date without asking the calendar 28 times. Years where
  // the calendar may still be Julian, or whose key is not four digits, ask it day by day.
  if (today.year >= 1600 && today.year <= 9999) {
    Calendar::DayParts day = today;
    // "YYYY-MM-DD" written digit by digit: a formatted print per key cost more than the
    // rest of the debt. The year has four digits here, month and day two.
    std::string key(10, '-');
    const auto digits = [&key](std::size_t at, int value, std::size_t count) {
      for (std::size_t i = count; i-- > 0; value /= 10) key[at + i] = static_cast<char>('0' + value % 10);
    };
    for (int ago = 0; ago < kSleepDays; ++ago, day = dayBefore(day)) {
      digits(0, day.year, 4);
      digits(5, day.month, 2);
      digits(8, day.day, 2);
      take(ago, &key);
    }
  } else {
    for (int d = 0; d > -kSleepDays; --d) {
      const auto moved = log_.calendar.addingDays(t, d);
      const std::string key = moved ? DayLog::key(*moved, log_.calendar) : std::string();
      take(-d, moved ? &key : nullptr);
    }
  }
  if (nights.size() < kSleepNights || !recent.front()) return std::nullopt;
  const double usualNight = upperMedian(nights);
  double debt = 0;
  for (const auto& hours : recent)
    if (hours) debt += std::max(usualNight - *hours, 0.0);
  return debt;
}

std::optional<Calendar::DayParts> Meter::dayOf(Date t) {
  if (!std::isfinite(t)) return std::nullopt;
  // The calendar reads an instant as its millisecond, rounded down.
  const auto millisecond = [](Date at) { return std::floor(at * 1000.0); };
  const double ms = millisecond(t);
  if (daySpan_ && ms >= daySpan_->from && ms <= daySpan_->to) return daySpan_->day;
  daySpan_.reset();
  const auto day = log_.calendar.dayParts(t);
  if (!day) return day;
  // A local day is a run of milliseconds: with the day's last one on the same day, every
  // millisecond from `t` to it is too. The next day starts 26 hours after this one's start
  // at the latest (23 to 25 hours make a day where the clocks change); a span that does not
  // check out holds `t` alone.
  daySpan_ = DaySpan{ms, ms, *day};
  const Date next = log_.calendar.startOfDay(log_.calendar.startOfDay(t) + 93'600);
  if (std::isfinite(next)) {
    const Date last = (millisecond(next) - 1) / 1000.0;
    if (millisecond(last) > ms && log_.calendar.dayParts(last) == day) daySpan_->to = millisecond(last);
  }
  return day;
}

Measured Meter::at(Date t) {
  Measured out;

  // Looks and switches say something only while the watch was running to see them.
  if (slice(alive_, Kind::alive, t - window, t).size() >= 2) {
    // Only how many keys differ is counted: each key is counted at the first look that names
    // it this instant.
    if (lookedAt_.empty()) lookedAt_.assign(log_.keyCount(), 0);
    ++instant_;
    std::size_t tokens = 0;
    for (const Reading& look : slice(looks_, Kind::look, t - window, t)) {
      if (!look.key()) continue;
      std::uint64_t& last = lookedAt_[look.keyNumber()];
      if (last != instant_) {
        last = instant_;
        ++tokens;
      }
    }
    set(out, Feature::scanVelocity, static_cast<double>(tokens) / 3);
    const auto switches =
        slice(appSwitches_, Kind::appSwitch, t - window, t).size() + slice(tabSwitches_, Kind::tabSwitch, t - window, t).size();
    set(out, Feature::switchRate, static_cast<double>(switches) / 15);
  }

  if (const auto frames = slice(timeframes_, Kind::timeframe, t - kTimeframeSpan, t); !frames.empty() && frames.back().value > 0)
    set(out, Feature::timeframe, frames.back().value);

  setRatio(out, Feature::slippageX, Kind::slippage, slippageReadings_, slippage_, t);
  setRatio(out, Feature::feeX, Kind::priorityFee, feeReadings_, fees_, t);

  const auto heart = slice(heart_, Kind::heartRate, t - window, t);
  const auto resting = slice(resting_, Kind::restingHeartRate, t - kRestingSpan, t);
  if (!heart.empty() && !resting.empty()) {
    double sum = 0;
    for (const Reading& pulse : heart) sum += pulse.value;
    set(out, Feature::hrDelta, sum / static_cast<double>(heart.size()) - resting.back().value);
  }

  if (const auto recent = slice(hrvRecent_, Kind::hrv, t - kHrvRecent, t); !recent.empty()) {
    std::vector<double>& reference = hrvReference_;
    reference.clear();
    for (const Reading& pulse : slice(hrvHistory_, Kind::hrv, t - kHistory, t - kHrvRecent)) reference.push_back(pulse.value);
    if (reference.size() >= kHrvReferences) {
      double mean = 0;
      for (double value : reference) mean += value;
      mean /= static_cast<double>(reference.size());
      const auto variance = Stats::sampleVariance(reference);
      if (variance && *variance > 0) set(out, Feature::hrvZ, (recent.back().value - mean) / std::sqrt(*variance));
    }
  }

  // The 14 nights before an instant are those of its day: a day's instants share them.
  const auto day = dayOf(t);
  if (!day) return out;
  if (day != day_) {
    day_ = day;
    debt_ = sleepDebt(t, *day);
  }
  if (debt_) set(out, Feature::sleepDebt, *debt_);
  return out;
}

/// The features at the opening of every trip opened at or after `first`, by position (empty
/// for the others), measured in order of opening.
std::vector<Measured> measure(const std::vector<RoundTrip>& trips, const Log& log, Date first) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < trips.size(); ++i)
    if (trips[i].openedAt >= first) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return trips[a].openedAt < trips[b].openedAt; });
  std::vector<Measured> out(trips.size());
  Meter meter(log);
  for (const std::size_t i : order) out[i] = meter.at(trips[i].openedAt);
  return out;
}

void update(Baseline::Running& running, double x) {
  running.n += 1;
  const double delta = x - running.mean;
  running.mean += delta / static_cast<double>(running.n);
  running.m2 += delta * (x - running.mean);
}

/// Each kind's readings grouped into their own run, in the order the pulses come: sets
/// `starts` (one more than the kinds) to where each kind's run starts and returns, per place,
/// the position of the pulse that goes there. A kind no slice asks for (none the enumeration
/// names) is left out, past every run.
template <class Given>
std::vector<std::uint32_t> runsByKind(std::span<const Given> pulses, std::span<std::size_t> starts) {
  const std::size_t kinds = starts.size() - 1;
  std::vector<std::size_t> next(kinds, 0);
  for (const Given& pulse : pulses)
    if (static_cast<std::size_t>(pulse.kind) < kinds) ++next[static_cast<std::size_t>(pulse.kind)];
  starts[0] = 0;
  for (std::size_t k = 0; k < kinds; ++k) starts[k + 1] = starts[k] + next[k];
  std::copy(starts.begin(), starts.end() - 1, next.begin());
  std::vector<std::uint32_t> source(starts[kinds]);
  for (std::size_t at = 0; at < pulses.size(); ++at) {
    const auto k = static_cast<std::size_t>(pulses[at].kind);
    if (k < kinds) source[next[k]++] = static_cast<std::uint32_t>(at);
  }
  return source;
}

}  // namespace

Log::Log(std::vector<Pulse> pulses, std::map<std::string, double> nights_, Calendar calendar_)
    : nights(std::move(nights_)), calendar(std::move(calendar_)) {
  // Readers mostly hand their pulses over in time order already; a time that is not a
  // number orders with nothing, so the sort alone knows where it leaves such a pulse.
  const bool ordered = std::is_sorted(pulses.begin(), pulses.end(), byTime) &&
                       std::none_of(pulses.begin(), pulses.end(), [](const Pulse& pulse) { return std::isnan(pulse.at); });
  if (!ordered) std::stable_sort(pulses.begin(), pulses.end(), byTime);
  // A list found in order holds no time that is not a number.
  timed_ = ordered || std::none_of(pulses.begin(), pulses.end(), [](const Pulse& pulse) { return std::isnan(pulse.at); });
  if (!pulses.empty()) first_ = pulses.front().at;
  const std::vector<std::uint32_t> source = runsByKind(std::span<const Pulse>(pulses), std::span<std::size_t>(starts_));
  // Each key once, numbered in the order met; every reading then names its own.
  std::vector<Reading::KeyPlace> keys;
  std::vector<std::uint32_t> keyOf(pulses.size());
  {
    std::map<std::string_view, std::uint32_t> numbers;
    std::optional<std::uint32_t> none;
    for (const std::uint32_t at : source) {
      const auto& key = pulses[at].key;
      if (!key) {
        if (!none) {
          none = static_cast<std::uint32_t>(keys.size());
          keys.push_back(Reading::KeyPlace{std::nullopt, *none});
        }
        keyOf[at] = *none;
        continue;
      }
      const auto [found, added] = numbers.try_emplace(*key, static_cast<std::uint32_t>(keys.size()));
      if (added) keys.push_back(Reading::KeyPlace{key, found->second});
      keyOf[at] = found->second;
    }
  }
  // Made whole before any reading names one of its keys.
  auto table = std::make_shared<const std::vector<Reading::KeyPlace>>(std::move(keys));
  readings_.reserve(source.size());
  for (const std::uint32_t at : source) readings_.emplace_back(pulses[at], (*table)[keyOf[at]]);
  keys_ = std::move(table);
}

Log::Log(std::span<const NumberedPulse> given, std::vector<std::optional<std::string>> keys,
         std::map<std::string, double> nights_, Calendar calendar_)
    : nights(std::move(nights_)), calendar(std::move(calendar_)) {
  // As the log of the pulses made whole: put in time order (stable) unless they come so,
  // each kind's readings in their own run, each reading naming its key in one shared table.
  const auto earlier = [](const NumberedPulse& a, const NumberedPulse& b) { return a.at < b.at; };
  const bool ordered = std::is_sorted(given.begin(), given.end(), earlier) &&
                       std::none_of(given.begin(), given.end(), [](const NumberedPulse& pulse) { return std::isnan(pulse.at); });
  std::vector<NumberedPulse> sorted;
  if (!ordered) {
    sorted.assign(given.begin(), given.end());
    std::stable_sort(sorted.begin(), sorted.end(), earlier);
  }
  const std::span<const NumberedPulse> pulses = ordered ? given : std::span<const NumberedPulse>(sorted);
  timed_ = ordered || std::none_of(pulses.begin(), pulses.end(), [](const NumberedPulse& pulse) { return std::isnan(pulse.at); });
  if (!pulses.empty()) first_ = pulses.front().at;
  for (const NumberedPulse& pulse : pulses) {
    if (pulse.key >= keys.size()) throw std::out_of_range("A pulse names a key the log is not given.");
  }
  const std::vector<std::uint32_t> source = runsByKind(pulses, std::span<std::size_t>(starts_));
  // The table may name a text at more than one place: each place takes the number of the
  // first.
  std::vector<std::uint32_t> numberAt(keys.size());
  {
    std::map<std::string_view, std::uint32_t> numbers;
    std::optional<std::uint32_t> none;
    for (std::uint32_t at = 0; at < keys.size(); ++at) {
      if (!keys[at] && !none) none = at;
      numberAt[at] = keys[at] ? numbers.try_emplace(*keys[at], at).first->second : *none;
    }
  }
  std::vector<Reading::KeyPlace> table;
  table.reserve(keys.size());
  for (std::uint32_t at = 0; at < keys.size(); ++at) table.push_back(Reading::KeyPlace{std::move(keys[at]), numberAt[at]});
  auto shared = std::make_shared<const std::vector<Reading::KeyPlace>>(std::move(table));
  readings_.reserve(source.size());
  for (const std::uint32_t at : source) {
    const NumberedPulse& pulse = pulses[at];
    readings_.emplace_back(pulse.at, pulse.value, pulse.kind, (*shared)[pulse.key]);
  }
  keys_ = std::move(shared);
}

std::optional<std::uint32_t> Log::keyNumber(const std::optional<std::string>& key) const {
  if (!keys_) return std::nullopt;
  for (const Reading::KeyPlace& place : *keys_)
    if (place.text == key) return place.number;
  return std::nullopt;
}

std::span<const Reading> Log::ofKind(Pulse::Kind kind) const {
  const auto k = static_cast<std::size_t>(kind);
  if (k >= kinds) return {};
  return std::span<const Reading>(readings_).subspan(starts_[k], starts_[k + 1] - starts_[k]);
}

std::span<const Reading> Log::slice(Pulse::Kind kind, Date start, Date end) const {
  const auto list = ofKind(kind);
  const auto notBefore = [](Date bound) { return [bound](const Reading& reading) { return reading.at < bound; }; };
  const auto first = std::partition_point(list.begin(), list.end(), notBefore(start));
  const auto last = std::partition_point(first, list.end(), notBefore(end));
  return {first, last};
}

std::optional<double> usual(const Log& log, Pulse::Kind kind, const std::optional<std::string>& key, Date t) {
  const auto number = log.keyNumber(key);
  return number ? UsualLevels(log, kind).at(*number, t) : std::nullopt;
}

Features features(Date t, const Log& log) {
  const Measured measured = Meter(log).at(t);
  return Features(measured.begin(), measured.end());
}

Baseline Baseline::make(std::vector<Entry> entries) {
  // The entries are read in order of their ends (stable) through their positions: an entry
  // holds its features inline, too much to move about in a sort.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&entries](std::size_t a, std::size_t b) { return entries[a].end < entries[b].end; });
  Baseline baseline;
  baseline.ends.reserve(entries.size());
  baseline.goodSessions.reserve(entries.size() + 1);
  // Only the features an entry holds move on: each takes a step from its own last one.
  const auto step = [](std::vector<Step>& steps, std::size_t after, double value) {
    Running running = steps.empty() ? Running{} : steps.back().running;
    update(running, value);
    steps.push_back({after, running});
  };
  std::set<std::int64_t> goodSessions;
  for (const std::size_t at : order) {
    const Entry& entry = entries[at];
    const std::size_t after = baseline.ends.size() + 1;
    for (const auto& [feature, x] : entry.values) {
      if (feature == Feature::hrvZ) continue;
      const auto f = static_cast<std::size_t>(feature);
      if (f >= featureCount) continue;
      const double value = feature == Feature::timeframe ? std::log(x) : x;
      step(baseline.all[f], after, value);
      if (entry.good) step(baseline.good[f], after, value);
    }
    if (entry.good) goodSessions.insert(entry.session);
    baseline.ends.push_back(entry.end);
    baseline.goodSessions.push_back(static_cast<std::int64_t>(goodSessions.size()));
  }
  return baseline;
}

namespace {

/// The entries that ended before `t`: the position whose statistics score a value at `t`.
std::size_t endedBefore(const Baseline& baseline, Date t) {
  return static_cast<std::size_t>(std::lower_bound(baseline.ends.begin(), baseline.ends.end(), t) - baseline.ends.begin());
}

/// `Baseline::z` with the entries that ended before the instant counted: `i` of them.
std::optional<double> zAfter(const Baseline& baseline, Feature feature, double x, std::size_t i) {
  if (feature == Feature::hrvZ) return -x;
  const auto f = static_cast<std::size_t>(feature);
  if (f >= Baseline::featureCount) return std::nullopt;
  const auto& steps = baseline.goodSessions[i] < Baseline::goodSessionsNeeded ? baseline.all[f] : baseline.good[f];
  // A feature most entries hold has its step after the first i entries at i − 1: steps
  // follow on from one entry to the next, so no step after it is at i as well.
  const Baseline::Step* step = nullptr;
  if (i >= 1 && i - 1 < steps.size() && steps[i - 1].after == i) {
    step = &steps[i - 1];
  } else {
    const auto next = std::upper_bound(steps.begin(), steps.end(), i,
                                       [](std::size_t n, const Baseline::Step& s) { return n < s.after; });
    if (next != steps.begin()) step = &*(next - 1);
  }
  if (!step || step->running.n < Baseline::minValues) return std::nullopt;
  const Baseline::Running& running = step->running;
  const double spread = std::sqrt(running.m2 / static_cast<double>(running.n - 1));
  if (!(spread > kFlatSpread)) return std::nullopt;
  if (feature == Feature::timeframe) return -((std::log(x) - running.mean) / spread);
  return (x - running.mean) / spread;
}

}  // namespace

std::optional<double> Baseline::z(TraderState::Feature feature, double x, Date t) const {
  if (feature == Feature::hrvZ) return -x;
  return zAfter(*this, feature, x, endedBefore(*this, t));
}

Baseline baseline(const std::vector<RoundTrip>& trips, const Log& log, const std::vector<Measured>& measured) {
  if (!log.first()) return Baseline::make({});
  const Date first = *log.first();
  std::vector<Baseline::Entry> entries;
  const auto order = TripSets::countedClosedOrder(trips);
  // The counted trips are read in place, never copied.
  std::vector<const RoundTrip*> counted;
  counted.reserve(order.size());
  for (const std::size_t i : order) counted.push_back(&trips[i]);
  const auto sessions = TripSets::sessionOrder(counted, sessionGap);
  for (std::size_t number = 0; number < sessions.size(); ++number) {
    const auto& session = sessions[number];
    std::optional<Date> end;
    double result = 0;
    for (const std::size_t k : session) {
      const RoundTrip& trip = *counted[k];
      if (trip.closedAt && (!end || *trip.closedAt > *end)) end = trip.closedAt;
      result += trip.realizedPnL();
    }
    if (!end) continue;
    for (const std::size_t k : session) {
      if (!(counted[k]->openedAt >= first)) continue;
      const Measured& values = measured[order[k]];
      if (!values.empty()) entries.push_back({*end, result > 0, static_cast<std::int64_t>(number), values});
    }
  }
  return Baseline::make(std::move(entries));
}

namespace {

/// The state of measured features, in order of the features (`Features` and `Measured` alike).
template <typename Values>
std::optional<TraderState> stateOf(const Values& values, const Baseline& baseline, Date t) {
  if (values.empty()) return std::nullopt;
  TraderState out;
  for (const auto& [feature, x] : values) out.values.emplace_hint(out.values.end(), feature, x);
  const std::size_t ended = endedBefore(baseline, t);
  for (const auto& [feature, x] : out.values)
    if (auto score = zAfter(baseline, feature, x, ended); score && std::isfinite(*score)) out.z.emplace_hint(out.z.end(), feature, *score);
  if (out.z.size() >= 2) {
    double sum = 0;
    for (const auto& [feature, score] : out.z) sum += std::max(score, 0.0);
    out.drift = sum / static_cast<double>(out.z.size());
  }
  return out;
}

}  // namespace

std::optional<TraderState> state(const Features& values, const Baseline& baseline, Date t) {
  return stateOf(values, baseline, t);
}

std::optional<TraderState> now(const std::vector<RoundTrip>& trips, const Log& log, Date t) {
  const Measured values = Meter(log).at(t);
  if (!log.first()) return stateOf(values, baseline(trips, log, {}), t);
  return stateOf(values, baseline(trips, log, measure(trips, log, *log.first())), t);
}

void addStates(std::vector<RoundTrip>& trips, const Log& log) {
  if (!log.first()) return;
  const Date first = *log.first();
  // Each trade's features are measured once, for the baseline and for its own state.
  const std::vector<Measured> measured = measure(trips, log, first);
  const Baseline history = baseline(trips, log, measured);
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (!(trips[i].openedAt >= first)) continue;
    trips[i].setState(stateOf(measured[i], history, trips[i].openedAt));
  }
}

namespace {

/// The readings are a few numbers; a browser message reads them afresh each time.
constexpr std::size_t kStateReadLimit = std::size_t{1} << 20;

StoreFile stateStore(const std::filesystem::path& folder, const ProblemLog* problems = nullptr) {
  // Other programs write in the group folder: a link planted as the file or its lock must
  // not lead the writer to another file.
  return StoreFile(folder / stateFile, StoreFile::Options{.area = "state",
                                                          .title = "The trader-state readings file",
                                                          .problems = problems,
                                                          .links = AtomicFile::Links::replace});
}

FactReadings decodeState(const std::string& text) {
  std::size_t tooDeep = 0;
  const auto json = json_coding::parseBounded(text, &tooDeep);
  if (!json) throw DecodingError::dataCorrupted("it is not JSON");
  if (tooDeep > 0) throw DecodingError::dataCorrupted("it nests too deep");
  DateFormScope dates(DateForm::sinceReference);
  return json->get<FactReadings>();
}

}  // namespace

void writeState(const std::optional<FactReadings>& readings, const std::filesystem::path& folder,
                const ProblemLog* problems) {
  // A folder others can write in is refused by every reader of the file: readings written there
  // would be read back as the trader's own by the satellites. Nothing is written, removed or
  // locked there (a removal takes the file's lock, which made one in the refused folder).
  if (const auto why = Folders::sharedWithOthers(folder)) {
    if (readings && problems) problems->record("state", *why, nowDate());
    return;
  }
  const StoreFile store = stateStore(folder, problems);
  if (readings) {
    std::optional<std::string> text;
    try {
      DateFormScope dates(DateForm::sinceReference);
      text = json_coding::compactText(nlohmann::json(*readings));
    } catch (const std::exception&) {
      // Readings that cannot be written must not stay behind as if they were current.
    }
    if (text) {
      Folders::makePrivate(folder);
      // A folder made just now is checked as it was made (a link in its place, say).
      if (const auto why = Folders::sharedWithOthers(folder)) {
        if (problems) problems->record("state", *why, nowDate());
        return;
      }
      try {
        // One value: the new readings replace what the file held; a file there that
        // cannot be read is set aside first and noted.
        store.replace(*text, [](const std::string& stored) { decodeState(stored); });
      } catch (const FileError&) {
        // The previous readings stay (the failure was noted); they go stale on their own
        // within minutes.
      }
      return;
    }
  }
  store.remove();
}

std::optional<FactReadings> readState(const std::filesystem::path& folder) {
  // What cannot be read is none here; the next write sets it aside.
  try {
    const auto file = OwnFolder(folder).read(stateFile, kStateReadLimit);
    if (!file.text) return std::nullopt;
    return decodeState(*file.text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace qx::Seismograph
