#include "Records/PricePath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/SplitMix64.h"

namespace qx {
namespace {

using nlohmann::json;

PricePath pathOf(const std::vector<double>& returns, Date start = 1'700'000'000.0) {
  std::vector<PricePath::Sample> samples;
  for (std::size_t i = 0; i < returns.size(); ++i) samples.push_back({start + 60.0 * i, 1.0 + returns[i]});
  return PricePath::fromSamples(samples, returns);
}

TEST(PricePathBuild, PeakAndTroughKeepTheEarliestOfEqualReturns) {
  const PricePath path = pathOf({0, 0.3, 0.3, -0.1, -0.1});
  EXPECT_EQ(path.peak, 0.3);
  EXPECT_EQ(path.peakAt, path.samples[1].time);
  EXPECT_EQ(path.trough, -0.1);
  EXPECT_EQ(path.troughAt, path.samples[3].time);
  EXPECT_FALSE(path.exact.has_value());
}

TEST(PricePathBuild, OneSampleIsItsOwnPeakAndTrough) {
  const PricePath path = pathOf({0.2});
  EXPECT_EQ(path.peak, 0.2);
  EXPECT_EQ(path.trough, 0.2);
  EXPECT_EQ(path.peakAt, path.samples[0].time);
  EXPECT_EQ(path.troughAt, path.samples[0].time);
}

TEST(PricePathBuild, AReturnThatIsNotANumberIsNeverChosenAfterTheFirst) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PricePath later = pathOf({0, nan, 0.4, -0.2});
  EXPECT_EQ(later.peak, 0.4);
  EXPECT_EQ(later.trough, -0.2);
  // A first return that is not a number stays chosen: nothing compares above or below it.
  const PricePath first = pathOf({nan, 0.4});
  EXPECT_TRUE(std::isnan(first.peak));
  EXPECT_EQ(first.peakAt, first.samples[0].time);
}

TEST(PricePathQueries, ReturnAtAnInstantHoldsTheEndsAndInterpolatesBetween) {
  const PricePath path = pathOf({0, 0.1, 0.3});  // samples one minute apart
  const Date t0 = path.samples[0].time;
  EXPECT_EQ(path.ret(t0 - 500), 0.0);
  EXPECT_EQ(path.ret(t0), 0.0);
  EXPECT_DOUBLE_EQ(path.ret(t0 + 90), 0.2);  // halfway between 0.1 and 0.3
  EXPECT_EQ(path.ret(t0 + 120), 0.3);        // at a sample: that sample's return
  EXPECT_EQ(path.ret(t0 + 60), 0.1);
  EXPECT_EQ(path.ret(t0 + 10'000), 0.3);
  // A damaged record without samples answers its last return, or 0 without returns.
  PricePath damaged;
  damaged.returns = {0, -0.4};
  EXPECT_EQ(damaged.ret(t0), -0.4);
  EXPECT_EQ(PricePath{}.ret(t0), 0.0);
}

TEST(PricePathQueries, CrossingsAreInclusiveAndPickTheFirstActualSample) {
  const PricePath falling = pathOf({0, -0.1, -0.2, -0.5});
  const auto below = falling.firstCrossBelow(0.2);
  ASSERT_TRUE(below);
  EXPECT_EQ(*below, (PricePath::Crossing{falling.samples[2].time, -0.2}));
  EXPECT_FALSE(falling.firstCrossBelow(0.6));
  EXPECT_FALSE(falling.firstCrossAbove(0.01));

  const PricePath rising = pathOf({0, 0.4, 0.5, 0.7});
  EXPECT_EQ(rising.firstCrossAbove(0.5), (PricePath::Crossing{rising.samples[2].time, 0.5}));
  EXPECT_EQ(rising.firstCrossAbove(0.45), (PricePath::Crossing{rising.samples[2].time, 0.5}));
  EXPECT_FALSE(rising.firstCrossAbove(0.8));
  EXPECT_FALSE(rising.firstCrossBelow(0.1));
}

TEST(PricePathQueries, ACrossingBelowIsTheFirstFromWhereTheSearchStands) {
  // The search tests returns a block at a time; it must stop where a sample-by-sample scan
  // stops, and leave `from` there, on every length, start, tie, gap and damaged record.
  const auto scan = [](const PricePath& path, double level, std::size_t& from) -> std::optional<PricePath::Crossing> {
    const std::size_t count = std::min(path.samples.size(), path.returns.size());
    for (; from < count; ++from) {
      if (path.returns[from] <= -level) return PricePath::Crossing{path.samples[from].time, path.returns[from]};
    }
    return std::nullopt;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SplitMix64 generator(0x5eedULL);
  const std::vector<double> pool = {0.0, 0.1, -0.05, -0.2, -0.2, -0.35, -0.6, nan};
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = generator.next() % 14;
    std::vector<double> returns(length);
    for (double& value : returns) value = pool[generator.next() % pool.size()];
    PricePath path = length == 0 ? PricePath{} : pathOf(returns);
    // A damaged record: one list longer than the other.
    if (round % 5 == 1 && !path.returns.empty()) path.returns.pop_back();
    if (round % 5 == 2 && !path.samples.empty()) path.samples.pop_back();
    for (const double level : {0.0, 0.05, 0.2, 0.35, 0.6, 0.9, nan}) {
      for (std::size_t start = 0; start <= length + 1; ++start) {
        std::size_t expectedFrom = start;
        std::size_t from = start;
        const auto expected = scan(path, level, expectedFrom);
        ASSERT_EQ(path.firstCrossBelow(level, from), expected) << "round " << round << " level " << level << " from " << start;
        ASSERT_EQ(from, expectedFrom) << "round " << round << " level " << level << " from " << start;
        if (start == 0) {
          EXPECT_EQ(path.firstCrossBelow(level), expected);
        }
      }
    }
  }
}

TEST(PricePathQueries, TrailingExitArmsOnTheGainAndTrailsTheEarlierHigh) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> returns;
    double trail;
    double arm;
    std::optional<std::size_t> exitIndex;
  };
  const std::vector<Case> cases = {
      // High 1.6 after the second sample: 1.3 > 1.28 holds, 1.2 ≤ 1.28 sells.
      {"armed, sells at the fourth", {0, 0.6, 0.3, 0.2}, 0.2, 0.5, 3},
      {"never armed", {0, 0.4, -0.9}, 0.2, 0.5, std::nullopt},
      {"armed from the entry", {0, -0.2}, 0.1, 0, 1},
      // 1.5 arms the stop but the sample that makes the high cannot sell on itself.
      {"a new high never sells", {0, 0.5}, 0.0, 0.5, std::nullopt},
      // High 2.0: a value of exactly half of it sells (the test is inclusive).
      {"at the trail exactly", {0, 1.0, 0.0}, 0.5, 0.5, 2},
      {"not a number neither sells nor raises the high", {0, 0.6, nan, 0.3, 0.25}, 0.2, 0.5, 4},
  };
  for (const auto& c : cases) {
    const PricePath path = pathOf(c.returns);
    const auto exit = path.trailingExit(c.trail, c.arm);
    if (!c.exitIndex) {
      EXPECT_FALSE(exit) << c.name;
      continue;
    }
    ASSERT_TRUE(exit) << c.name;
    EXPECT_EQ(exit->time, path.samples[*c.exitIndex].time) << c.name;
    EXPECT_EQ(exit->ret, c.returns[*c.exitIndex]) << c.name;
  }
}

TEST(PricePathQueries, TrailingExitsOfAGridAreTheExitsOfEachSetting) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Grid {
    std::vector<double> trails;
    std::vector<double> arms;
  };
  const std::vector<Grid> grids = {
      // Trails out of order, repeated, not a number, none and all of the high; arms from the
      // entry to never.
      {{0.3, 0.1, nan, 0.2, 0.1, 0, 1, 0.5, 1.5}, {0, 0.2, 0.5, 1, nan, 10}},
      // Narrow trails on low arms, which the walks reach and sell out on before their end.
      {{0.2, 0.05, 0.1}, {0.1, 0, 0.3}},
  };
  std::vector<std::vector<double>> paths = {
      {0, 0.6, 0.3, 0.2}, {0, 0.4, -0.9}, {0, 1.0, 0.0}, {0, 0.6, nan, 0.3, 0.25}, {0, inf, 0.5, -1}, {0, -inf, 2, 0},
  };
  SplitMix64 random(11);
  for (int p = 0; p < 20; ++p) {
    std::vector<double> returns = {0};
    for (int i = 0; i < 60; ++i)
      returns.push_back(returns.back() + (static_cast<double>(random.next() >> 11) / 9007199254740992.0 - 0.45) * 0.3);
    paths.push_back(std::move(returns));
  }
  for (const Grid& grid : grids) {
    const std::vector<double>& trails = grid.trails;
    const std::vector<double>& arms = grid.arms;
    // One grid asked about every path in turn keeps nothing of the path before.
    PricePath::TrailGrid reusedGrid(trails, arms);
    for (const auto& returns : paths) {
      const PricePath path = pathOf(returns);
      const auto exits = path.trailingExits(trails, arms);
      const auto reused = reusedGrid.exitsOf(path);
      ASSERT_EQ(exits.size(), trails.size() * arms.size());
      ASSERT_EQ(reused.size(), exits.size());
      for (std::size_t j = 0; j < arms.size(); ++j)
        for (std::size_t i = 0; i < trails.size(); ++i) {
          const std::size_t k = j * trails.size() + i;
          EXPECT_EQ(exits[k], path.trailingExit(trails[i], arms[j]))
              << "path " << &returns - paths.data() << ", trail " << trails[i] << ", arm " << arms[j];
          EXPECT_EQ(reused[k], exits[k]) << "path " << &returns - paths.data() << ", trail " << trails[i] << ", arm " << arms[j];
        }
    }
  }
}

TEST(PricePathQueries, ExtremesAnswerAsTheFullWalkDoes) {
  // A built path may answer "no sample reaches the level" from its peak and trough; every
  // query must give what the same path read in full gives, `from` included, on ties, levels
  // at the extremes, numbers that are not finite and damaged records.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  SplitMix64 generator(0xe87ULL);
  const std::vector<double> pool = {0.0, 0.1, -0.05, -0.2, 0.5, -0.35, 1.0, -0.6, nan, inf, -inf};
  const std::vector<double> levels = {-0.5, -0.1, 0.0, 0.05, 0.1, 0.2, 0.35, 0.5, 0.6, 1.0, 2.0, inf, -inf, nan};
  const std::vector<double> trails = {0.05, 0.2, 0.5, nan};
  for (int round = 0; round < 300; ++round) {
    std::vector<double> returns(1 + generator.next() % 10);
    for (double& value : returns) value = pool[generator.next() % pool.size()];
    if (round % 3 == 0) returns.front() = 0;  // most paths open at the entry value
    PricePath built = pathOf(returns);
    if (round % 7 == 1) built.returns.pop_back();  // a damaged record
    if (round % 7 == 2) built.samples.pop_back();
    ASSERT_TRUE(built.extremesKnown);
    PricePath walked = built;
    walked.extremesKnown = false;
    if (std::none_of(returns.begin(), returns.end(), [](double r) { return std::isnan(r); })) {
      ASSERT_EQ(built, walked);  // not part of the value
    }
    for (const double level : levels) {
      const std::string at = "round " + std::to_string(round) + " level " + std::to_string(level);
      EXPECT_EQ(built.firstCrossBelow(level), walked.firstCrossBelow(level)) << at;
      EXPECT_EQ(built.firstCrossAbove(level), walked.firstCrossAbove(level)) << at;
      for (const double trail : trails) EXPECT_EQ(built.trailingExit(trail, level), walked.trailingExit(trail, level)) << at;
      for (std::size_t start = 0; start <= returns.size() + 1; ++start) {
        std::size_t builtFrom = start;
        std::size_t walkedFrom = start;
        EXPECT_EQ(built.firstCrossBelow(level, builtFrom), walked.firstCrossBelow(level, walkedFrom)) << at;
        EXPECT_EQ(builtFrom, walkedFrom) << at << " from " << start;
      }
    }
    PricePath::TrailGrid grid(trails, levels);
    const std::vector<std::optional<PricePath::Crossing>> exits = [&] {
      const auto span = grid.exitsOf(built);
      return std::vector<std::optional<PricePath::Crossing>>(span.begin(), span.end());
    }();
    const auto walkedExits = grid.exitsOf(walked);
    ASSERT_TRUE(std::equal(exits.begin(), exits.end(), walkedExits.begin(), walkedExits.end())) << "round " << round;
  }
}

TEST(PricePathQueries, APathPutTogetherByFieldsIsReadInFull) {
  // Its peak and trough are whatever it was given (here the defaults, 0): they tell nothing.
  const PricePath path{{{1'700'000'000.0, 1.0}, {1'700'000'060.0, 0.5}, {1'700'000'120.0, 1.6}}, {0, -0.5, 0.6}};
  ASSERT_FALSE(path.extremesKnown);
  ASSERT_TRUE(path.firstCrossBelow(0.2));
  EXPECT_EQ(path.firstCrossBelow(0.2)->ret, -0.5);
  ASSERT_TRUE(path.firstCrossAbove(0.5));
  EXPECT_EQ(path.firstCrossAbove(0.5)->ret, 0.6);
  // Read back from a file, a path keeps the stored extremes but not the knowledge of them.
  EXPECT_FALSE(json(pathOf({0, -0.5, 0.6})).get<PricePath>().extremesKnown);
}

TEST(PricePathCoding, RoundTripsInBothDateFormsAndWritesTheChosenEpoch) {
  PricePath path = pathOf({0, 0.25, -0.5});
  path.exact = true;
  for (DateForm form : {DateForm::sinceReference, DateForm::since1970}) {
    DateFormScope scope(form);
    const json written = path;
    const double epoch = form == DateForm::since1970 ? 0 : kReferenceDateOffset;
    EXPECT_EQ(written["samples"][0]["time"].get<double>(), 1'700'000'000.0 - epoch);
    EXPECT_EQ(written["peakAt"].get<double>(), path.peakAt - epoch);
    EXPECT_EQ(written.get<PricePath>(), path);
  }
}

TEST(PricePathCoding, ExactIsWrittenOnlyWhenPresentAndAbsentDiffersFromFalse) {
  PricePath path = pathOf({0, 0.1});
  json written = path;
  EXPECT_FALSE(written.contains("exact"));
  const PricePath decoded = written.get<PricePath>();
  PricePath withFalse = path;
  withFalse.exact = false;
  EXPECT_EQ(decoded, path);
  EXPECT_NE(decoded, withFalse);
  EXPECT_EQ(json(withFalse)["exact"], false);
}

TEST(PricePathCoding, ReadingKeepsTheStoredPeakAndIgnoresUnknownKeys) {
  json written = pathOf({0, 0.3});
  written["peak"] = 7.5;  // not what the returns say; a reader must not recompute it
  written["note"] = "extra";
  EXPECT_EQ(written.get<PricePath>().peak, 7.5);
}

TEST(PricePathCoding, EveryKeyButExactIsRequired) {
  const json full = pathOf({0, 0.3});
  for (const char* key : {"samples", "returns", "peak", "peakAt", "trough", "troughAt"}) {
    json broken = full;
    broken.erase(key);
    EXPECT_THROW(broken.get<PricePath>(), DecodingError) << key;
  }
  json sampleWithoutPrice = full;
  sampleWithoutPrice["samples"][0].erase("price");
  EXPECT_THROW(sampleWithoutPrice.get<PricePath>(), DecodingError);
  json mistyped = full;
  mistyped["exact"] = "yes";
  EXPECT_THROW(mistyped.get<PricePath>(), DecodingError);
}

TEST(PricePathCoding, ANumberThatIsNotFiniteIsNotWritten) {
  const PricePath path = pathOf({0, std::numeric_limits<double>::infinity()});
  EXPECT_THROW(json{path}, EncodingError);
}

}  // namespace
}  // namespace qx
