#include "Standings/Seismograph.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Calendar.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "Records/DayLog.h"
#include "TripFixtures.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {
namespace seismograph_tests {  // the file's own names, apart from its folder's in the unity build

using Feature = TraderState::Feature;
using Kind = Pulse::Kind;
using Seismograph::Baseline;
using Seismograph::Features;

constexpr Date kT = 1'750'000'000;  // 2025-06-15 15:06:40 UTC
constexpr double kHour = 3'600;
constexpr double kDay = 86'400;

Pulse at(Date when, Kind kind, double value = 1, std::optional<std::string> key = std::nullopt) {
  return {when, kind, value, std::move(key)};
}

Seismograph::Log logOf(std::vector<Pulse> pulses, std::map<std::string, double> nights = {}) {
  return Seismograph::Log(std::move(pulses), std::move(nights), Calendar::utc());
}

/// The feature's number in a map of features, as measured or as a state holds them.
template <class ByFeature>
std::optional<double> feature(const ByFeature& features, Feature which) {
  const auto found = features.find(which);
  if (found == features.end()) return std::nullopt;
  return found->second;
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double sd(const std::vector<double>& values) {
  const double m = mean(values);
  double squares = 0;
  for (double v : values) squares += (v - m) * (v - m);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

TEST(SeismographLog, EachKindRunsInTimeOrderWithItsKeysWhateverOrderThePulsesCameIn) {
  // Kinds interleaved and out of time order, two looks at one instant (they keep the order
  // they came in), a kind of no name and a time that is not a number, which leaves the log
  // untimed.
  const struct {
    const char* what;
    std::vector<Pulse> pulses;
    bool timed;
  } cases[] = {
      {"in time order",
       {at(kT, Kind::look, 1, "0xa"), at(kT + 1, Kind::heartRate, 70), at(kT + 2, Kind::look, 2, "0xb"),
        at(kT + 3, Kind::alive), at(kT + 4, Kind::look, 3, "0xc")},
       true},
      {"out of order",
       {at(kT + 4, Kind::look, 3, "0xc"), at(kT + 3, Kind::alive), at(kT, Kind::look, 1, "0xa"),
        at(kT + 1, Kind::heartRate, 70), at(kT + 2, Kind::look, 2, "0xb"), at(kT + 2, Kind::look, 4, "0xd")},
       true},
      // A kind the enumeration does not name is in no run, and the others' runs keep theirs.
      {"a kind of no name",
       {at(kT + 2, Kind::look, 2, "0xb"), at(kT, static_cast<Kind>(40), 9, "0xz"), at(kT + 1, Kind::alive),
        at(kT, Kind::look, 1, "0xa")},
       true},
      {"an untimed pulse", {at(kT + 1, Kind::look, 1, "0xa"), at(NAN, Kind::look, 2, "0xb"), at(kT, Kind::alive)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seismograph::Log log = logOf(c.pulses);
    EXPECT_EQ(log.timed(), c.timed);
    std::vector<Pulse> sorted = c.pulses;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pulse& a, const Pulse& b) { return a.at < b.at; });
    std::size_t total = 0;
    for (const Kind kind : {Kind::look, Kind::heartRate, Kind::alive, Kind::hrv}) {
      std::vector<Pulse> expected;
      std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(expected),
                   [kind](const Pulse& pulse) { return pulse.kind == kind; });
      const auto run = log.ofKind(kind);
      ASSERT_EQ(run.size(), expected.size()) << toString(kind);
      for (std::size_t i = 0; i < run.size(); ++i) {
        EXPECT_EQ(run[i].key(), expected[i].key) << toString(kind) << " " << i;
        EXPECT_EQ(run[i].value, expected[i].value) << toString(kind) << " " << i;
      }
      total += run.size();
    }
    EXPECT_EQ(total, static_cast<std::size_t>(std::count_if(c.pulses.begin(), c.pulses.end(),
                                                            [](const Pulse& pulse) { return pulse.kind <= Kind::alive; })));

    // The same pulses kept with numbered keys (one key twice in the table, as a reader's
    // numbering need not be the log's) make the same log.
    std::vector<std::optional<std::string>> keys{std::nullopt, "0xa"};
    std::vector<Seismograph::Log::NumberedPulse> numbered;
    for (const Pulse& pulse : c.pulses) {
      std::uint32_t key = 0;
      if (pulse.key) {
        key = static_cast<std::uint32_t>(keys.size());
        keys.push_back(pulse.key);
      }
      numbered.push_back({pulse.at, pulse.value, pulse.kind, key});
    }
    const Seismograph::Log kept(numbered, keys, {}, Calendar::utc());
    EXPECT_EQ(kept.timed(), log.timed());
    EXPECT_EQ(kept.first(), log.first());
    for (int k = 0; k <= static_cast<int>(Kind::alive); ++k) {
      const auto kind = static_cast<Kind>(k);
      // A time that is not a number equals nothing, itself included: such times match as such.
      const auto same = [](const Seismograph::Log::Reading& a, const Seismograph::Log::Reading& b) {
        return (a.at == b.at || (std::isnan(a.at) && std::isnan(b.at))) && a.value == b.value &&
               a.kind() == b.kind() && a.key() == b.key();
      };
      EXPECT_TRUE(std::ranges::equal(kept.ofKind(kind), log.ofKind(kind), same)) << toString(kind);
      for (const auto& reading : kept.ofKind(kind)) EXPECT_EQ(reading.kind(), kind);
    }
  }
}

TEST(SeismographLog, APulseNumberingNoKeyOfTheTableIsRefused) {
  const std::vector<Seismograph::Log::NumberedPulse> pulses = {{kT, 1, Kind::look, 0}, {kT + 1, 2, Kind::look, 2}};
  EXPECT_THROW(Seismograph::Log(pulses, {std::nullopt, "0xa"}, {}, Calendar::utc()), std::out_of_range);
}

TEST(SeismographFeatures, LooksAndSwitchesCountOnlyWhileTheWatchRuns) {
  const std::vector<Pulse> activity = {
      at(kT - 800, Kind::look, 1, "base:a"), at(kT - 700, Kind::look, 1, "base:b"), at(kT - 600, Kind::look, 1, "base:a"),
      at(kT - 500, Kind::look, 1, "solana:c"), at(kT - 400, Kind::look, 1, "base:b"), at(kT - 300, Kind::look),
      at(kT - 200, Kind::appSwitch, 1), at(kT - 100, Kind::appSwitch, 0), at(kT - 50, Kind::tabSwitch)};

  struct Case {
    const char* name;
    std::vector<Pulse> alive;
    bool activityToo;
    std::optional<double> scan;
    std::optional<double> switches;
  };
  const Case cases[] = {
      {"one alive reading", {at(kT - 60, Kind::alive)}, true, std::nullopt, std::nullopt},
      {"the second exactly at the instant", {at(kT - 900, Kind::alive), at(kT, Kind::alive)}, true, std::nullopt, std::nullopt},
      {"the first 901 s before", {at(kT - 901, Kind::alive), at(kT - 1, Kind::alive)}, true, std::nullopt, std::nullopt},
      {"two alive readings and nothing else", {at(kT - 900, Kind::alive), at(kT - 1, Kind::alive)}, false, 0.0, 0.0},
      {"two alive readings with activity", {at(kT - 900, Kind::alive), at(kT - 1, Kind::alive)}, true, 1.0, 0.2},
  };
  for (const Case& c : cases) {
    std::vector<Pulse> pulses = c.alive;
    if (c.activityToo) pulses.insert(pulses.end(), activity.begin(), activity.end());
    const Features values = Seismograph::features(kT, logOf(pulses));
    EXPECT_EQ(feature(values, Feature::scanVelocity), c.scan) << c.name;
    EXPECT_EQ(feature(values, Feature::switchRate), c.switches) << c.name;
  }
}

TEST(SeismographFeatures, TimeframeSlippageAndFee) {
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf({at(kT - 60, Kind::timeframe, 0)})), Feature::timeframe));
  EXPECT_EQ(feature(Seismograph::features(kT, logOf({at(kT - 3'600, Kind::timeframe, 15), at(kT - 3'601, Kind::timeframe, 5)})),
                    Feature::timeframe),
            15);
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf({at(kT - 3'601, Kind::timeframe, 5)})), Feature::timeframe));

  // Four earlier readings with the key and the latest make five: the usual level is the
  // upper median of 1, 2, 3, 4 and 6, and the latest counts in it.
  std::vector<Pulse> slippage = {at(kT - 10 * kDay, Kind::slippage, 2, "pump"), at(kT - 5 * kDay, Kind::slippage, 1, "pump"),
                                 at(kT - 2 * kDay, Kind::slippage, 4, "pump"), at(kT - 60, Kind::slippage, 6, "pump"),
                                 // Neither another key, nor no key, nor a reading of 0, nor one
                                 // older than 14 days helps.
                                 at(kT - kDay, Kind::slippage, 9, "raydium"), at(kT - kDay, Kind::slippage, 9),
                                 at(kT - kDay, Kind::slippage, 0, "pump"), at(kT - 15 * kDay, Kind::slippage, 9, "pump")};
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf(slippage)), Feature::slippageX));
  slippage.push_back(at(kT - 3 * kDay, Kind::slippage, 3, "pump"));
  EXPECT_EQ(feature(Seismograph::features(kT, logOf(slippage)), Feature::slippageX), 2);
  // The latest of the window decides the key: a keyless one has no usual level here.
  slippage.push_back(at(kT - 30, Kind::slippage, 5));
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf(slippage)), Feature::slippageX));

  std::vector<Pulse> fees;
  for (double value : {10.0, 20.0, 30.0, 40.0}) fees.push_back(at(kT - value * kHour, Kind::priorityFee, value));
  fees.push_back(at(kT - 100, Kind::priorityFee, 90));
  EXPECT_EQ(feature(Seismograph::features(kT, logOf(fees)), Feature::feeX), 3);
  EXPECT_EQ(Seismograph::usual(logOf(fees), Kind::priorityFee, std::nullopt, kT), 30);
  EXPECT_FALSE(Seismograph::usual(logOf(fees), Kind::priorityFee, "key", kT));
}

TEST(SeismographFeatures, HeartRateAboveRestingAndHrvAgainstTheTwoWeeksBefore) {
  const std::vector<Pulse> heart = {at(kT - 600, Kind::heartRate, 70), at(kT - 300, Kind::heartRate, 80),
                                    at(kT - 1'000, Kind::heartRate, 200), at(kT - 30 * kHour, Kind::restingHeartRate, 55),
                                    at(kT - 2 * kHour, Kind::restingHeartRate, 60)};
  EXPECT_EQ(feature(Seismograph::features(kT, logOf(heart)), Feature::hrDelta), 15);
  EXPECT_FALSE(feature(Seismograph::features(kT + 35 * kHour, logOf(heart)), Feature::hrDelta));  // no heart rate now
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf({heart[0], at(kT - 37 * kHour, Kind::restingHeartRate, 55)})),
                       Feature::hrDelta));

  std::vector<double> reference = {40, 42, 44, 46, 48, 50, 52, 54, 56};
  std::vector<Pulse> hrv = {at(kT - 100, Kind::hrv, 30), at(kT - 3 * kHour, Kind::hrv, 70),
                            // Within the last 2 hours but not the latest: no reference.
                            at(kT - kHour, Kind::hrv, 10)};
  for (std::size_t i = 0; i < reference.size(); ++i) hrv.push_back(at(kT - (i + 3.0) * kDay / 2, Kind::hrv, reference[i]));
  reference.push_back(70);
  // Nine references plus the one from 3 hours ago make ten.
  const auto z = feature(Seismograph::features(kT, logOf(hrv)), Feature::hrvZ);
  ASSERT_TRUE(z);
  EXPECT_DOUBLE_EQ(*z, (30 - mean(reference)) / sd(reference));
  hrv.erase(hrv.begin() + 1);
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf(hrv)), Feature::hrvZ));

  std::vector<Pulse> flat = {at(kT - 100, Kind::hrv, 30)};
  for (int i = 0; i < 10; ++i) flat.push_back(at(kT - (i + 1) * kDay, Kind::hrv, 45));
  EXPECT_FALSE(feature(Seismograph::features(kT, logOf(flat)), Feature::hrvZ));
}

TEST(SeismographFeatures, SleepDebtOfTheLastThreeNightsAgainstTheUsualNight) {
  const Calendar utc = Calendar::utc();
  const auto nights = [&](const std::map<int, double>& byDaysAgo) {
    std::map<std::string, double> out;
    for (const auto& [ago, hours] : byDaysAgo) out[DayLog::key(kT - ago * kDay, utc)] = hours;
    return out;
  };
  const auto debt = [&](const std::map<int, double>& byDaysAgo) {
    return feature(Seismograph::features(kT, logOf({}, nights(byDaysAgo))), Feature::sleepDebt);
  };
  // Sorted 5, 6, 7, 7.5, 8, 9: the usual night is 7.5; today's 8 hours add nothing.
  EXPECT_EQ(debt({{0, 8}, {1, 7}, {2, 6}, {3, 9}, {4, 5}, {5, 7.5}}), 2);
  EXPECT_EQ(debt({{0, 9}, {1, 9}, {3, 6}, {4, 6}, {5, 6}}), 0);
  EXPECT_FALSE(debt({{0, 8}, {1, 7}, {2, 6}, {3, 9}}));
  EXPECT_FALSE(debt({{0, 8}, {1, 7}, {2, 6}, {3, 9}, {14, 5}}));  // fifteen days back
  EXPECT_FALSE(debt({{1, 7}, {2, 6}, {3, 9}, {4, 5}, {5, 7.5}, {6, 8}}));
}

TEST(SeismographFeatures, SleepDebtCountsTheFourteenLocalDaysAcrossMonthsYearsAndClockChanges) {
  // Each night is keyed by the day that holds noon of it, which a change of clocks never
  // moves to another day; the night of n days ago slept 5 + n/4 hours. The 14 nights are
  // then 5 to 8.25 (usual 6.75) and the last three 5, 5.25 and 5.5: a debt of 4.5, which
  // a day missed or counted twice at a month's, a year's or a clock change's edge alters.
  struct Case {
    const char* zone;
    const char* utcNoonOfDay;  // an instant inside the local day of the trade
    int hour;
    int minute;
  };
  const Case cases[] = {
      {"UTC", "2024-01-02T12:00:00Z", 15, 0},             // back over the new year
      {"UTC", "2024-03-05T12:00:00Z", 23, 59},            // back over 29 February
      {"UTC", "2023-03-05T12:00:00Z", 0, 0},              // back over 28 February
      {"America/New_York", "2024-03-11T12:00:00Z", 0, 30},  // the night after clocks go forward
      {"America/New_York", "2024-11-04T12:00:00Z", 1, 30},  // the day after clocks go back
      {"Australia/Lord_Howe", "2024-04-08T02:00:00Z", 0, 15},  // half-hour change, 8 April
      {"Asia/Kathmandu", "2025-01-01T06:00:00Z", 23, 50},  // late on new year's day
  };
  for (const Case& c : cases) {
    const Calendar calendar(c.zone);
    const Date inside = *parseIso8601(c.utcNoonOfDay);
    const Date t = *calendar.settingTime(inside, c.hour, c.minute);
    const Date noon = *calendar.settingTime(inside, 12, 0);
    std::map<std::string, double> nights;
    for (int ago = 0; ago < 20; ++ago) nights[DayLog::key(noon - ago * kDay, calendar)] = 5 + ago * 0.25;
    const Seismograph::Log log({}, nights, calendar);
    EXPECT_EQ(feature(Seismograph::features(t, log), Feature::sleepDebt), 4.5) << c.zone << " " << c.utcNoonOfDay;
  }
}

TEST(SeismographFeatures, SleepDebtCountsFourteenLocalDatesWhereAZoneSkippedADay) {
  // Samoa went from 29 to 31 December 2011: the fourteen days up to 2 January 2012 hold
  // thirteen dates, the missing one with no night. The last three nights slept 5 hours;
  // the ten before 6 (four) and 9 (six), so the usual night is 6 and the debt 3. The night
  // of 19 December, a fifteenth date back, is long enough to move the usual night if it
  // were counted.
  const Calendar apia("Pacific/Apia");
  std::map<std::string, double> nights{{"2011-12-19", 20}, {"2011-12-31", 5}, {"2012-01-01", 5}, {"2012-01-02", 5}};
  for (int day = 20; day <= 29; ++day) nights["2011-12-" + std::to_string(day)] = day <= 23 ? 6 : 9;
  const Date t = *apia.settingTime(*parseIso8601("2012-01-01T12:00:00Z"), 15, 0);
  ASSERT_EQ(DayLog::key(t, apia), "2012-01-02");
  const Seismograph::Log log({}, nights, apia);
  EXPECT_EQ(feature(Seismograph::features(t, log), Feature::sleepDebt), 3);
}

/// An entry of one feature's value in its own session.
Baseline::Entry entry(Date end, bool good, std::int64_t session, Feature which, double value) {
  return {end, good, session, {{which, value}}};
}

TEST(SeismographBaseline, EightValuesScoreAndOnlySessionsEndedBeforeTheInstantCount) {
  std::vector<double> values = {1, 3, 2, 5, 4, 6, 2, 9};
  std::vector<Baseline::Entry> entries;
  for (std::size_t i = 0; i < values.size(); ++i)
    entries.push_back(entry(kT + static_cast<double>(i), false, static_cast<std::int64_t>(i), Feature::hrDelta, values[i]));
  const Baseline baseline = Baseline::make(entries);

  EXPECT_FALSE(baseline.z(Feature::hrDelta, 10, kT + 7));  // the eighth session ends at the instant
  const auto z = baseline.z(Feature::hrDelta, 10, kT + 7.5);
  ASSERT_TRUE(z);
  EXPECT_NEAR(*z, (10 - mean(values)) / sd(values), 1e-12);
  EXPECT_FALSE(baseline.z(Feature::switchRate, 10, kT + 100));
  EXPECT_EQ(baseline.z(Feature::hrvZ, 1.5, kT - 100), -1.5);  // already a score

  // A timeframe is scored on its logarithm, shorter frames scoring higher.
  std::vector<Baseline::Entry> frames;
  std::vector<double> logs;
  for (int i = 0; i < 8; ++i) {
    const double minutes = 5.0 * (i + 1);
    frames.push_back(entry(kT + i, false, i, Feature::timeframe, minutes));
    logs.push_back(std::log(minutes));
  }
  const auto tf = Baseline::make(frames).z(Feature::timeframe, 1, kT + 10);
  ASSERT_TRUE(tf);
  EXPECT_NEAR(*tf, -(std::log(1.0) - mean(logs)) / sd(logs), 1e-12);

  std::vector<Baseline::Entry> flat;
  for (int i = 0; i < 8; ++i) flat.push_back(entry(kT + i, false, i, Feature::feeX, 1.5));
  EXPECT_FALSE(Baseline::make(flat).z(Feature::feeX, 3, kT + 10));
}

TEST(SeismographBaseline, TenGoodSessionsMakeTheBaselineOfGoodSessionsAlone) {
  // Losing sessions hover at 0 and 1, good ones at 10 and 11; the entries arrive unsorted.
  std::vector<Baseline::Entry> entries;
  for (int i = 0; i < 10; ++i) entries.push_back(entry(kT + 100 + i, true, 100 + i, Feature::hrDelta, 10 + i % 2));
  for (int i = 0; i < 10; ++i) entries.push_back(entry(kT + i, false, i, Feature::hrDelta, i % 2));
  const Baseline baseline = Baseline::make(entries);
  ASSERT_EQ(baseline.goodSessions.size(), 21u);
  EXPECT_EQ(baseline.goodSessions.back(), 10);

  std::vector<double> all = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 10, 11, 10, 11, 10, 11, 10, 11, 10};
  const auto nine = baseline.z(Feature::hrDelta, 12, kT + 108.5);
  ASSERT_TRUE(nine);
  EXPECT_NEAR(*nine, (12 - mean(all)) / sd(all), 1e-12);

  const std::vector<double> good = {10, 11, 10, 11, 10, 11, 10, 11, 10, 11};
  const auto ten = baseline.z(Feature::hrDelta, 12, kT + 109.5);
  ASSERT_TRUE(ten);
  EXPECT_NEAR(*ten, (12 - mean(good)) / sd(good), 1e-12);

  // One session with two good entries counts once.
  std::vector<Baseline::Entry> shared = {entry(kT, true, 7, Feature::hrDelta, 1), entry(kT + 1, true, 7, Feature::hrDelta, 2)};
  EXPECT_EQ(Baseline::make(shared).goodSessions, (std::vector<std::int64_t>{0, 1, 1}));
}

TEST(SeismographState, DriftIsTheMeanOfThePositiveScores) {
  // hrDelta has mean 4.5 and a spread of √6 over 1…8; switchRate mean 0.45, spread √0.06.
  std::vector<Baseline::Entry> entries;
  for (int i = 0; i < 8; ++i)
    entries.push_back({kT + i, false, i, {{Feature::hrDelta, i + 1.0}, {Feature::switchRate, (i + 1.0) / 10}}});
  const Baseline baseline = Baseline::make(entries);
  const Date t = kT + 100;
  const double spread = std::sqrt(6.0);

  EXPECT_FALSE(Seismograph::state({}, baseline, t));
  const auto below = Seismograph::state({{Feature::hrDelta, 2}, {Feature::switchRate, 0.2}}, baseline, t);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->drift, 0);
  EXPECT_EQ(below->z.size(), 2u);

  const auto single = Seismograph::state({{Feature::hrDelta, 9}, {Feature::timeframe, 15}}, baseline, t);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->values.size(), 2u);  // a feature without a score stays a value
  EXPECT_EQ(single->z.size(), 1u);
  EXPECT_FALSE(single->drift);
  EXPECT_FALSE(Seismograph::state({{Feature::hrvZ, -2}}, baseline, t)->drift);

  const auto mixed = Seismograph::state({{Feature::hrDelta, 4.5 + 2 * spread}, {Feature::switchRate, 0.1}, {Feature::hrvZ, -1}},
                                        baseline, t);
  ASSERT_TRUE(mixed);
  ASSERT_TRUE(mixed->drift);
  EXPECT_NEAR(*mixed->drift, (2.0 + 0 + 1) / 3, 1e-12);
}

TEST(SeismographAddStates, EachTradeIsScoredAgainstTheSessionsThatEndedBeforeItOpened) {
  // One losing trade a day, each in its own session; before each: the resting heart rate,
  // the heart rate 5 minutes before the buy and the chart timeframe.
  const Date first = kT - 20 * kDay;
  std::vector<RoundTrip> trips;
  std::vector<Pulse> pulses;
  std::vector<double> deltas;
  std::vector<double> frames;
  for (int i = 0; i < 11; ++i) {
    const Date open = first + i * kDay + kHour;
    deltas.push_back(5.0 + (i * 7) % 11);
    frames.push_back(60.0 / (1 + i % 4));
    pulses.push_back(at(open - kHour, Kind::restingHeartRate, 60));
    pulses.push_back(at(open - 300, Kind::heartRate, 60 + deltas.back()));
    pulses.push_back(at(open - 600, Kind::timeframe, frames.back()));
    trips.push_back(test::closedTrip(open, -5));
  }
  // A trade opened before the first pulse keeps its state and adds nothing.
  RoundTrip early = test::closedTrip(first - kDay, -1);
  const TraderState kept{{{Feature::feeX, 9}}, {}, std::nullopt};
  early.setState(kept);
  trips.insert(trips.begin(), early);
  trips.push_back(test::openTrip(first + 11 * kDay + kHour));  // no pulses before it: no features
  const auto log = logOf(pulses);

  Seismograph::addStates(trips, log);
  ASSERT_TRUE(trips[0].state());
  EXPECT_EQ(*trips[0].state(), kept);
  ASSERT_TRUE(trips[8].state());
  EXPECT_TRUE(trips[8].state()->z.empty());  // seven sessions before it
  EXPECT_EQ(trips[8].state()->values.at(Feature::hrDelta), deltas[7]);
  ASSERT_TRUE(trips[9].state());
  EXPECT_EQ(trips[9].state()->z.size(), 2u);
  EXPECT_FALSE(trips.back().state());

  const std::vector<double> before(deltas.begin(), deltas.begin() + 9);
  std::vector<double> logFrames;
  for (int i = 0; i < 9; ++i) logFrames.push_back(std::log(frames[static_cast<std::size_t>(i)]));
  const TraderState& tenth = *trips[10].state();
  const double zDelta = (deltas[9] - mean(before)) / sd(before);
  const double zFrame = -(std::log(frames[9]) - mean(logFrames)) / sd(logFrames);
  EXPECT_NEAR(tenth.z.at(Feature::hrDelta), zDelta, 1e-12);
  EXPECT_NEAR(tenth.z.at(Feature::timeframe), zFrame, 1e-12);
  ASSERT_TRUE(tenth.drift);
  EXPECT_NEAR(*tenth.drift, (std::max(zDelta, 0.0) + std::max(zFrame, 0.0)) / 2, 1e-12);

  // The state now is scored the same way, against every session ended by then.
  const auto now = Seismograph::now(trips, log, trips[10].openedAt);
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, tenth);
}

TEST(SeismographAddStates, UsualLevelsSleepDebtAndWindowsFollowEachTradeThroughAMonth) {
  // Slippage and fee readings of two venues and none, some of them 0, before trades of a
  // crowded month; the state of each trade must hold what its own instant gives alone, and
  // the usual level must be the upper median of the window counted out directly.
  const Calendar utc = Calendar::utc();
  const Date first = kT - 40 * kDay;
  const std::optional<std::string> keys[] = {"pump", "raydium", std::nullopt};
  std::vector<Pulse> pulses;
  std::vector<RoundTrip> trips;
  std::map<std::string, double> nights;
  for (int i = 0; i < 400; ++i) {
    const Date open = first + i * 2'333.0 + (i % 7) * 97.0;
    const auto& key = keys[static_cast<std::size_t>(i * 5 % 3)];
    pulses.push_back(at(open - 5, Kind::slippage, (i * 37 % 11) * 0.01, key));
    pulses.push_back(at(open - 5, Kind::priorityFee, 1 + (i * 13 % 17), key));
    pulses.push_back(at(open - 300, Kind::heartRate, 70 + i % 9));
    pulses.push_back(at(open - 3 * kHour, Kind::restingHeartRate, 60));
    // Every other kind of reading too, some of them inside the windows of several trades.
    for (int k = 0; k < 3; ++k) pulses.push_back(at(open + 30 - 300.0 * k - (i % 5) * 200.0, Kind::alive));
    pulses.push_back(at(open - 100 - (i % 4) * 300.0, Kind::look, 1, "token" + std::to_string(i % 6)));
    pulses.push_back(at(open - 50 - (i % 3) * 400.0, Kind::appSwitch, i % 2));
    pulses.push_back(at(open - 700, Kind::tabSwitch));
    pulses.push_back(at(open - 60 - (i % 9) * 500.0, Kind::timeframe, 60.0 * (1 + i % 4)));
    pulses.push_back(at(open - (i % 6) * kHour, Kind::hrv, 40 + i % 13));
    nights[DayLog::key(open, utc)] = 5 + (i * 3 % 7) * 0.5;
    trips.push_back(test::closedTrip(open, i % 3 == 0 ? -4 : 6));
  }
  const auto log = Seismograph::Log(pulses, nights, utc);
  Seismograph::addStates(trips, log);

  std::size_t withRatios = 0;
  std::size_t withHrv = 0;
  for (const RoundTrip& trip : trips) {
    const Features alone = Seismograph::features(trip.openedAt, log);
    ASSERT_TRUE(trip.state());
    EXPECT_EQ(trip.state()->values, alone) << trip.openedAt;
    if (alone.contains(Feature::slippageX) && alone.contains(Feature::sleepDebt)) ++withRatios;

    // The windowed features counted out directly from the readings: the looks and switches
    // of the last 15 minutes while the watch ran, the last timeframe of the hour, the HRV
    // of the last two hours against the two weeks before them.
    const Date t = trip.openedAt;
    const auto inWindow = [&](Kind kind, Date from, Date to) {
      std::vector<const Pulse*> found;
      for (const Pulse& pulse : pulses)
        if (pulse.kind == kind && pulse.at >= from && pulse.at < to) found.push_back(&pulse);
      std::stable_sort(found.begin(), found.end(), [](const Pulse* a, const Pulse* b) { return a->at < b->at; });
      return found;
    };
    const TraderState::ByFeature& values = trip.state()->values;
    if (inWindow(Kind::alive, t - 900, t).size() >= 2) {
      std::set<std::string> tokens;
      for (const Pulse* look : inWindow(Kind::look, t - 900, t)) tokens.insert(*look->key);
      EXPECT_EQ(feature(values, Feature::scanVelocity), static_cast<double>(tokens.size()) / 3) << t;
      const auto switches = inWindow(Kind::appSwitch, t - 900, t).size() + inWindow(Kind::tabSwitch, t - 900, t).size();
      EXPECT_EQ(feature(values, Feature::switchRate), static_cast<double>(switches) / 15) << t;
    } else {
      EXPECT_FALSE(feature(values, Feature::scanVelocity)) << t;
    }
    const auto frames = inWindow(Kind::timeframe, t - kHour, t);
    EXPECT_EQ(feature(values, Feature::timeframe), frames.empty() ? std::nullopt : std::optional(frames.back()->value));
    const auto recent = inWindow(Kind::hrv, t - 2 * kHour, t);
    std::vector<double> reference;
    for (const Pulse* pulse : inWindow(Kind::hrv, t - 14 * kDay, t - 2 * kHour)) reference.push_back(pulse->value);
    if (!recent.empty() && reference.size() >= 10) {
      ASSERT_TRUE(feature(values, Feature::hrvZ)) << t;
      EXPECT_DOUBLE_EQ(*feature(values, Feature::hrvZ), (recent.back()->value - mean(reference)) / sd(reference)) << t;
      ++withHrv;
    }

    for (const auto& key : keys) {
      std::vector<double> window;
      for (const Pulse& pulse : pulses) {
        if (pulse.kind == Kind::priorityFee && pulse.key == key && pulse.value > 0 &&
            pulse.at >= trip.openedAt - 14 * kDay && pulse.at < trip.openedAt)
          window.push_back(pulse.value);
      }
      std::sort(window.begin(), window.end());
      const auto expected = window.size() < 5 ? std::nullopt : std::optional(window[window.size() / 2]);
      EXPECT_EQ(Seismograph::usual(log, Kind::priorityFee, key, trip.openedAt), expected);
    }
  }
  EXPECT_GT(withRatios, 250u);
  EXPECT_GT(withHrv, 250u);
}

TEST(SeismographAddStates, EachTradesHrvAndLooksFollowTheirOwnWindowsAsTheySlide) {
  // Readings over six weeks, so that the two weeks before a trade slide past old readings as
  // new ones come: three HRV readings a day (the reference keeps its length while its start
  // moves), trades every three hours (several within one stretch between readings), looks
  // at a handful of tokens and none, some inside the windows of two trades. Each trade's
  // state must hold what its own instant gives alone.
  const Calendar utc = Calendar::utc();
  const Date first = kT - 42 * kDay;
  std::vector<Pulse> pulses;
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 42 * 3; ++i) pulses.push_back(at(first + i * 8 * kHour, Kind::hrv, 40 + (i * 7 % 11)));
  for (int i = 0; i < 42 * 8; ++i) {
    const Date open = first + 15 * kDay + i * 3 * kHour + (i % 5) * 61.0;
    for (int k = 0; k < 3; ++k) pulses.push_back(at(open + 30 - 300.0 * k, Kind::alive));
    for (int k = 0; k < i % 4; ++k) {
      const auto key = (i + k) % 5 == 0 ? std::nullopt : std::optional<std::string>("token" + std::to_string((i + k) % 3));
      pulses.push_back(at(open - 200 - k * 250.0 - (i % 2) * 10'000.0, Kind::look, 1, key));
    }
    trips.push_back(test::closedTrip(open, i % 3 == 0 ? -4 : 6));
  }
  const auto log = Seismograph::Log(pulses, {}, utc);
  Seismograph::addStates(trips, log);
  std::size_t withHrv = 0;
  std::size_t withLooks = 0;
  for (const RoundTrip& trip : trips) {
    ASSERT_TRUE(trip.state()) << trip.openedAt;
    const Features alone = Seismograph::features(trip.openedAt, log);
    EXPECT_EQ(trip.state()->values, alone) << trip.openedAt;
    withHrv += alone.contains(Feature::hrvZ);
    withLooks += alone.contains(Feature::scanVelocity) && alone.at(Feature::scanVelocity) > 0;
  }
  EXPECT_GT(withHrv, 40u);
  EXPECT_GT(withLooks, 60u);
}

TEST(SeismographAddStates, AKeyNamedAtSeveralPlacesOfANumberedLogIsOneKey) {
  // A reader's table may hold a text at many places: here every pulse names a place of its
  // own, so each token and venue (and the absent key) is spread over many. The looks must
  // still count each token once and the usual levels pool each venue's readings, as in the
  // log of the same pulses made whole.
  const Date first = kT - 20 * kDay;
  const std::optional<std::string> venues[] = {"pump", "raydium", std::nullopt};
  std::vector<Pulse> pulses;
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 160; ++i) {
    const Date open = first + i * 2'011.0;
    const auto& venue = venues[static_cast<std::size_t>(i % 3)];
    pulses.push_back(at(open - 5, Kind::slippage, 0.01 + (i * 37 % 11) * 0.01, venue));
    pulses.push_back(at(open - 5, Kind::priorityFee, 1 + (i * 13 % 17), venue));
    pulses.push_back(at(open - 800, Kind::alive));
    pulses.push_back(at(open - 10, Kind::alive));
    // Five looks in each window over three tokens, one look with no token.
    for (int k = 0; k < 5; ++k) pulses.push_back(at(open - 600 + 100.0 * k, Kind::look, 1, "token" + std::to_string((i + k) % 3)));
    pulses.push_back(at(open - 50, Kind::look));
    trips.push_back(test::closedTrip(open, i % 3 == 0 ? -4 : 6));
  }
  std::vector<std::optional<std::string>> keys;
  std::vector<Seismograph::Log::NumberedPulse> numbered;
  for (const Pulse& pulse : pulses) {
    numbered.push_back({pulse.at, pulse.value, pulse.kind, static_cast<std::uint32_t>(keys.size())});
    keys.push_back(pulse.key);
  }
  const Seismograph::Log whole(pulses, {}, Calendar::utc());
  const Seismograph::Log kept(numbered, keys, {}, Calendar::utc());
  std::vector<RoundTrip> fromWhole = trips;
  std::vector<RoundTrip> fromKept = trips;
  Seismograph::addStates(fromWhole, whole);
  Seismograph::addStates(fromKept, kept);
  std::size_t withRatios = 0;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const Date t = trips[i].openedAt;
    ASSERT_TRUE(fromKept[i].state()) << t;
    ASSERT_TRUE(fromWhole[i].state()) << t;
    EXPECT_EQ(*fromKept[i].state(), *fromWhole[i].state()) << t;
    EXPECT_EQ(feature(fromKept[i].state()->values, Feature::scanVelocity), 1.0) << t;
    if (feature(fromKept[i].state()->values, Feature::feeX)) ++withRatios;
    for (const auto& venue : venues) {
      EXPECT_EQ(Seismograph::usual(kept, Kind::priorityFee, venue, t), Seismograph::usual(whole, Kind::priorityFee, venue, t));
    }
  }
  EXPECT_GT(withRatios, 100u);
  EXPECT_FALSE(Seismograph::usual(kept, Kind::priorityFee, std::string("orca"), kT));
}

TEST(SeismographAddStates, EachTradeHasTheSleepDebtOfItsOwnLocalDayWhereClocksChangeOrADayIsSkipped) {
  // Trades every 47 minutes through the days around a change of clocks (or a skipped
  // date), each night a different length: the debt in each trade's state must be the one
  // its instant gives alone, so that no trade takes the day of the trade before it.
  struct Case {
    const char* zone;
    const char* from;  // a week before the change
  };
  const Case cases[] = {
      {"America/New_York", "2024-03-03T00:00:00Z"},    // clocks go forward at 2:00
      {"America/New_York", "2024-10-27T00:00:00Z"},    // clocks go back at 2:00
      {"Australia/Lord_Howe", "2024-03-31T00:00:00Z"}, // half an hour back
      {"Pacific/Apia", "2011-12-23T00:00:00Z"},        // 30 December 2011 never came
      {"UTC", "2024-02-25T00:00:00Z"},                 // over 29 February
  };
  for (const Case& c : cases) {
    const Calendar calendar(c.zone);
    const Date from = *parseIso8601(c.from);
    std::map<std::string, double> nights;
    for (int day = -20; day < 20; ++day) nights[DayLog::key(from + day * kDay, calendar)] = 4 + (day * 7 % 5 + 5) % 5;
    std::vector<RoundTrip> trips;
    for (int i = 0; i < 14 * 24 * 60 / 47; ++i) trips.push_back(test::closedTrip(from + i * 47 * 60.0, i % 2 ? 3 : -2));
    // A reading before the first trade makes every trade one the log measures.
    const Seismograph::Log log({at(from - kHour, Kind::heartRate, 70)}, nights, calendar);
    Seismograph::addStates(trips, log);
    std::size_t withDebt = 0;
    for (const RoundTrip& trip : trips) {
      const auto alone = feature(Seismograph::features(trip.openedAt, log), Feature::sleepDebt);
      ASSERT_EQ(trip.state() != nullptr, alone.has_value()) << c.zone << " " << trip.openedAt;
      if (!alone) continue;
      EXPECT_EQ(feature(trip.state()->values, Feature::sleepDebt), alone) << c.zone << " " << trip.openedAt;
      ++withDebt;
    }
    EXPECT_GT(withDebt, trips.size() / 2) << c.zone;
  }
}

TEST(SeismographAddStates, ALogWithoutPulsesChangesNothing) {
  std::vector<RoundTrip> trips = {test::closedTrip(kT - kDay, 3), test::closedTrip(kT - 2 * kDay, -3)};
  const TraderState kept{{{Feature::hrDelta, 4}}, {{Feature::hrDelta, 1}}, std::nullopt};
  trips[1].setState(kept);
  const auto empty = Seismograph::Log({}, {{DayLog::key(kT, Calendar::utc()), 7}}, Calendar::utc());
  Seismograph::addStates(trips, empty);
  EXPECT_FALSE(trips[0].state());
  EXPECT_EQ(*trips[1].state(), kept);
  EXPECT_FALSE(Seismograph::now(trips, empty, kT));
}

TEST(SeismographStateFile, WritesReadsAndRemovesTheReadings) {
  test::TempDir dir;
  const auto folder = dir / "group";
  const TraderState state{{{Feature::hrDelta, 12}, {Feature::scanVelocity, 1}}, {{Feature::hrDelta, 1.5}}, 0.75};
  Seismograph::writeState(state.readings(kT), folder);

  const auto file = folder / "state.json";
  const auto written = nlohmann::json::parse(*AtomicFile::read(file));
  EXPECT_EQ(written["values"], nlohmann::json::parse(R"({"state.hr_delta":12.0,"state.scan_velocity":1.0,"state.drift":0.75})"));
  const double since2001 = kT - kReferenceDateOffset;
  EXPECT_EQ(written["times"], (nlohmann::json{{"state.hr_delta", since2001}, {"state.scan_velocity", since2001}, {"state.drift", since2001}}));
  EXPECT_FALSE(written.contains("regimes"));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_EQ(Seismograph::readState(folder), state.readings(kT));

  // Readings without a form in a file take the old ones away rather than leave them.
  auto broken = state.readings(kT);
  broken.values.begin()->second = std::nan("");
  Seismograph::writeState(broken, folder);
  EXPECT_FALSE(std::filesystem::exists(file));
  Seismograph::writeState(state.readings(kT), folder);
  Seismograph::writeState(std::nullopt, folder);
  EXPECT_FALSE(std::filesystem::exists(file));
  Seismograph::writeState(std::nullopt, folder);  // nothing to remove: nothing happens
  EXPECT_FALSE(Seismograph::readState(folder));
  EXPECT_FALSE(Seismograph::readState(dir / "absent"));
}

TEST(SeismographStateFile, NoReadingsAreWrittenWhereOthersCanWrite) {
  test::TempDir dir;
  const auto folder = dir / "group";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  const ProblemLog problems(dir / "problems.json");
  const TraderState state{{{Feature::hrDelta, 12}}, {{Feature::hrDelta, 1.5}}, 0.75};
  Seismograph::writeState(state.readings(kT), folder, &problems);
  // Taking readings away, as the window does at every start, locks nothing there either.
  Seismograph::writeState(std::nullopt, folder, &problems);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing is made in a folder the readers refuse, not even a lock";
  ASSERT_EQ(problems.entries().size(), 1u);
  EXPECT_EQ(problems.entries()[0].area, "state");
  EXPECT_NE(problems.entries()[0].message.find("Other users can write"), std::string::npos);
}

TEST(SeismographStateFile, ALinkPlantedAsTheFileOrItsLockLeadsNowhere) {
  // Other programs write in the group folder: a link in the place of the readings or of
  // their lock must not have the writer make or replace a file where it points, nor the
  // readers read one.
  test::TempDir dir;
  const auto folder = dir / "group";
  std::filesystem::create_directories(folder);
  test::writeFileText(dir / "target", "kept");
  std::filesystem::create_symlink(dir / "target", folder / "state.json");
  std::filesystem::create_symlink(dir / "made-by-the-lock", folder / "state.json.lock");
  EXPECT_FALSE(Seismograph::readState(folder)) << "the link is not read";
  const TraderState state{{{Feature::hrDelta, 12}}, {{Feature::hrDelta, 1.5}}, 0.75};
  Seismograph::writeState(state.readings(kT), folder);
  EXPECT_EQ(test::fileText(dir / "target"), "kept");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "made-by-the-lock")));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "state.json")));
  EXPECT_EQ(Seismograph::readState(folder), state.readings(kT));
  // The link was set aside as itself, not the file it leads to.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "state.json.unreadable"));

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  ASSERT_EQ(::chown((folder / "state.json").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Seismograph::readState(folder)) << "another user's readings are not read";
}

TEST(SeismographStateFile, ABadFileReadsAsNoReadings) {
  test::TempDir dir;
  const auto read = [&](const std::string& text) {
    AtomicFile::write(dir / "state.json", text);
    return Seismograph::readState(dir.path());
  };
  EXPECT_FALSE(read(R"({"values":{"state.drift":1}})"));
  EXPECT_FALSE(read("not json"));
  EXPECT_FALSE(read(std::string(100, '[') + std::string(100, ']')));
  const auto lenient = read(R"({"values":{"state.drift":1,"state.mood":2},"times":{"state.drift":10,"state.mood":10}})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->values.size(), 1u);
  EXPECT_EQ(lenient->freshValue(Fact::plain(Fact::Case::stateDrift), kReferenceDateOffset + 310), 1);
  EXPECT_FALSE(lenient->freshValue(Fact::plain(Fact::Case::stateDrift), kReferenceDateOffset + 311));

  // Reading leaves a bad file as it is; the next write sets it aside first.
  const TraderState state{{{Feature::hrDelta, 12}}, {{Feature::hrDelta, 1.5}}, 0.75};
  for (const auto& bad : test::badFiles()) {
    SCOPED_TRACE(bad.name);
    test::TempDir folder;
    const auto file = folder / "state.json";
    bad.make(file, R"({"values":{},"times":{}})");
    const std::string before = test::fingerprint(file);
    EXPECT_FALSE(Seismograph::readState(folder.path()));
    EXPECT_EQ(test::fingerprint(file), before);
    Seismograph::writeState(state.readings(kT), folder.path());
    EXPECT_EQ(test::fingerprint(folder / "state.json.unreadable"), before);
    EXPECT_EQ(Seismograph::readState(folder.path()), state.readings(kT));
  }
}

TEST(SeismographStateFile, AFailedWriteIsNotedOnceUntilAWriteGoesThrough) {
  test::TempDir dir;
  SystemLogMemory system;
  ProblemLog problems(dir / "problems.json", system);
  const auto folder = dir / "group";
  test::blockFolder(folder);
  const TraderState state{{{Feature::hrDelta, 12}}, {{Feature::hrDelta, 1.5}}, 0.75};
  Seismograph::writeState(state.readings(kT), folder, &problems);
  Seismograph::writeState(state.readings(kT + 60), folder, &problems);
  EXPECT_EQ(test::notedProblems(system, "state"), 1u) << "the same failure again is not noted again";
  const auto entries = problems.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].message.find("could not be written"), std::string::npos) << entries[0].message;

  std::filesystem::remove(folder);
  Seismograph::writeState(state.readings(kT + 120), folder, &problems);
  EXPECT_EQ(Seismograph::readState(folder), state.readings(kT + 120));
  test::blockFolder(folder);
  Seismograph::writeState(state.readings(kT + 180), folder, &problems);
  EXPECT_EQ(test::notedProblems(system, "state"), 2u) << "after a good write a failure is news again";
}

}  // namespace seismograph_tests
}  // namespace
}  // namespace qx
