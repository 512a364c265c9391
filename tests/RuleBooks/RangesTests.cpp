// Ranges of what sets of rules would have done: resampled closing days, when the effect
// becomes known, and the sentences about both.

#include "RuleBooks/Ranges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Stats.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/TripTable.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace ranges_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kDay = 86400;

/// One closed trip per result, a day apart, each closing on its own day.
std::vector<RoundTrip> daily(const std::vector<double>& results) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < results.size(); ++i) {
    RoundTrip t;
    t.asset = AssetID{Network::base(), "0x" + std::to_string(i)};
    t.openedAt = kMonday + static_cast<double>(i) * kDay + 3600;
    t.closedAt = t.openedAt + 3600;
    t.costOfSold = 100;
    t.proceeds = 100 + results[i];
    trips.push_back(t);
  }
  return trips;
}

/// A replay that skips the trips at the given positions.
Replay skipping(const std::vector<RoundTrip>& trips, const std::vector<std::size_t>& positions) {
  Replay replay;
  for (std::size_t i : positions) replay.effects[trips[i].id()] = Replay::Skip{};
  return replay;
}

/// A copy of `trip` opened 30 days later and still open.
RoundTrip openedLater(RoundTrip trip) {
  trip.openedAt += 30 * kDay;
  trip.closedAt.reset();
  return trip;
}

/// Floors on the first and third trips and on an open one the replay names.
Replay floorsOn(const std::vector<RoundTrip>& trips, const RoundTrip& open) {
  Replay floors;
  floors.effects[trips[0].id()] = Replay::Floor{-2};
  floors.effects[trips[2].id()] = Replay::Floor{-3};
  floors.effects[open.id()] = Replay::Floor{0};
  return floors;
}

TEST(Ranges, FewerThanTwoClosingDaysGiveNoEstimate) {
  auto trips = daily({-5, -5});
  trips[1].openedAt = trips[0].openedAt + 60;
  trips[1].closedAt = trips[0].closedAt;
  const auto none = Ranges::estimates({{skipping(trips, {0})}, {}}, trips, Calendar::utc(), kMonday + 10 * kDay);
  EXPECT_EQ(none, (std::vector<std::optional<Estimate>>{std::nullopt, std::nullopt}));
  EXPECT_TRUE(Ranges::estimates({}, trips, Calendar::utc(), kMonday).empty());
  trips[0].closedAt.reset();
  trips[1].closedAt.reset();
  EXPECT_EQ(Ranges::estimates({{}}, trips, Calendar::utc(), kMonday).front(), std::nullopt);
}

TEST(Ranges, KnownFollowsTheRangeAndThePace) {
  const auto trips = daily({1, -1, -1, -1, -1, -1});
  const Date now = kMonday + 6 * kDay + 7200;
  const auto found = Ranges::estimates({{}, {skipping(trips, {1, 2, 3, 4, 5})}, {skipping(trips, {0, 1, 2, 3, 4, 5})}},
                                       trips, Calendar::utc(), now);
  ASSERT_EQ(found.size(), 3u);

  // Nothing changed: a range of nothing, no effect.
  ASSERT_TRUE(found[0]);
  EXPECT_EQ(found[0]->value, 0);
  EXPECT_EQ(found[0]->low, 0);
  EXPECT_EQ(found[0]->high, 0);
  EXPECT_EQ(found[0]->days, 6);
  EXPECT_EQ(found[0]->known, Known::noEffect());
  ASSERT_TRUE(found[0]->draws);
  EXPECT_EQ(found[0]->draws->count, 1000);

  // Every day kept $1: the whole range above zero, known now.
  ASSERT_TRUE(found[1]);
  EXPECT_EQ(found[1]->value, 5);
  EXPECT_GT(found[1]->low, 0);
  EXPECT_EQ(found[1]->known, Known::now());
  EXPECT_EQ(found[1]->knownSentence(Calendar::utc()), std::nullopt);

  // Days of −1, +1, +1, +1, +1, +1: clear of zero by the per-day rule, but the resampled
  // range still touches it, so the effect is called known tomorrow, not now.
  ASSERT_TRUE(found[2]);
  EXPECT_EQ(found[2]->value, 4);
  EXPECT_LE(found[2]->low, 0);
  EXPECT_GE(found[2]->high, 0);
  EXPECT_EQ(Stats::knownBy(std::vector<double>{-1, 1, 1, 1, 1, 1}, kMonday, now, now, Calendar::utc()), Known::now());
  EXPECT_EQ(found[2]->known, Known::by(kMonday + 7 * kDay));
}

TEST(Ranges, OneUpperBoundReplayMakesTheSetAnUpperBound) {
  const auto trips = daily({-5, -5, 3});
  Replay floored;
  floored.effects[trips[1].id()] = Replay::Floor{-1};
  const auto found = Ranges::estimates({{skipping(trips, {0}), floored, skipping(trips, {2})}, {skipping(trips, {0})}},
                                       trips, Calendar::utc(), kMonday + 5 * kDay);
  EXPECT_TRUE(found[0]->upperBound);
  EXPECT_EQ(found[0]->value, 5 + 4 - 3);
  EXPECT_FALSE(found[1]->upperBound);
}

TEST(Ranges, TheSameTradesAlwaysGiveTheSameRanges) {
  const auto trips = daily({-5, 2, -7, 4, -1, 9, -3, 6});
  const std::vector<std::vector<Replay>> sets = {{skipping(trips, {0, 2, 4})}, {skipping(trips, {1, 6})}};
  const Date now = kMonday + 9 * kDay;
  const auto first = Ranges::estimates(sets, trips, Calendar::utc(), now);
  EXPECT_EQ(Ranges::estimates(sets, trips, Calendar::utc(), now), first);
  // In another order the trades still resample their closing days in time order.
  auto shuffled = trips;
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
  EXPECT_EQ(Ranges::estimates(sets, shuffled, Calendar::utc(), now), first);
  EXPECT_NE(first[0]->low, first[0]->high);
}

TEST(Ranges, ASetWeighsEachTripUnderAllItsReplaysTogether) {
  // Replays that meet on one trip (a floor and a scale; a skip and an early exit), an open
  // trip the replays name, and a trip closed on a day of its own.
  auto trips = daily({-5, 2, -7, 4, -1, 9, -3});
  const RoundTrip open = openedLater(trips[2]);
  trips.push_back(open);
  const Replay floors = floorsOn(trips, open);
  Replay scales;
  scales.effects[trips[2].id()] = Replay::Scale{0.5};
  scales.effects[trips[4].id()] = Replay::Scale{0.25};
  Replay early;
  early.effects[trips[5].id()] = Replay::ExitEarly{0.25};
  early.effects[trips[1].id()] = Replay::ExitEarly{0.5};
  const Replay skips = skipping(trips, {5, 6});
  const std::vector<std::vector<Replay>> sets = {{floors, scales, early, skips}, {scales, floors}, {early}};
  const Date now = kMonday + 12 * kDay;
  const auto found = Ranges::estimates(sets, trips, Calendar::utc(), now);
  ASSERT_EQ(found.size(), sets.size());

  std::vector<RoundTrip> closed(trips.begin(), trips.end() - 1);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    ASSERT_TRUE(found[i]) << i;
    EXPECT_EQ(found[i]->value, ReplayResults::delta(sets[i], closed)) << i;
  }
  // Trip 2 floored at −3 then halved: −1.5 against −7; trip 5 skipped whatever else ends it.
  EXPECT_EQ(found[0]->value, 3 - 1 + 5.5 + 0.75 - 9 + 3);
  // The order of the replays in a set changes nothing, nor how the effects are spread over
  // replays.
  Replay merged = floors;
  for (const auto& [id, effect] : scales.effects) merged.effects.insert_or_assign(id, effect);
  merged.effects.erase(trips[2].id());
  Replay halves;
  halves.effects[trips[2].id()] = Replay::Scale{0.5};
  Replay floorsTwo;
  floorsTwo.effects[trips[2].id()] = Replay::Floor{-3};
  const auto spread = Ranges::estimates({{floors, scales}, {merged, halves, floorsTwo}, {merged}}, trips,
                                        Calendar::utc(), now);
  EXPECT_EQ(spread[0], found[1]);
  EXPECT_EQ(spread[1], found[1]);
  EXPECT_EQ(spread[2]->value, found[1]->value - 5.5) << "trip 2 untouched";
}

TEST(Ranges, ManyTouchedTripsAreWeighedInTheTripsOrder) {
  // Enough trips touched that they are put in order by counting: every trip's effects
  // gathered together and the changes summed in the trips' order, as the replay results sum
  // them (results with fractions, so that another order would give other bits), through
  // the ids and through the trips' own table.
  std::vector<double> results;
  for (std::size_t i = 0; i < 7000; ++i) results.push_back(static_cast<double>(i % 97) * 0.37 - 11.3);
  // Forty closing days, so that the resampling stays small.
  auto trips = daily(results);
  for (std::size_t i = 0; i < trips.size(); ++i) {
    trips[i].openedAt = kMonday + static_cast<double>(i % 40) * kDay + static_cast<double>(i);
    trips[i].closedAt = trips[i].openedAt + 3600;
  }
  Replay floors;
  Replay scales;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    if (i % 5 != 0) floors.effects[trips[i].id()] = Replay::Floor{-static_cast<double>(i % 13) * 0.7};
    if (i % 3 != 0) scales.effects[trips[i].id()] = Replay::Scale{0.1 + static_cast<double>(i % 7) * 0.13};
  }
  ASSERT_GE(scales.effects.size(), 4096u);
  const std::vector<std::vector<Replay>> sets = {{floors, scales}, {scales}};
  const Date now = kMonday + 50 * kDay;
  const auto found = Ranges::estimates(sets, trips, Calendar::utc(), now);
  ASSERT_EQ(found.size(), sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    ASSERT_TRUE(found[i]) << i;
    EXPECT_EQ(found[i]->value, ReplayResults::delta(sets[i], trips)) << i;
  }
  std::vector<Insight> insights{Insight{"scales", Insight::Kind::leak, "", "", {}, {}, {}, scales, {}}};
  const TripTable ids = TripTable::of(trips);
  const std::vector<std::vector<std::uint32_t>> numbers{ids.idNosOf(scales)};
  const std::vector<std::span<const std::uint32_t>> idNos(numbers.begin(), numbers.end());
  const auto named = Ranges::namedEstimates(insights, trips, Calendar::utc(), now, &ids, idNos);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named.at("scales"), *found[1]);
}

TEST(Ranges, TripsThatShareAnIdAreWeighedAsTheReplayResultsWeighThem) {
  auto trips = daily({-5, 2, -7, 4});
  RoundTrip twin = trips[1];
  twin.closedAt = *twin.closedAt + 2 * kDay;
  twin.proceeds = 90;
  trips.push_back(twin);
  const Replay skips = skipping(trips, {1, 2});
  Replay floor;
  floor.effects[twin.id()] = Replay::Floor{-4};
  const std::vector<std::vector<Replay>> sets = {{skips}, {floor}, {skips, floor}};
  const auto found = Ranges::estimates(sets, trips, Calendar::utc(), kMonday + 8 * kDay);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    ASSERT_TRUE(found[i]) << i;
    EXPECT_EQ(found[i]->value, ReplayResults::delta(sets[i], trips)) << i;
  }
}

TEST(Ranges, NamedEstimatesKeyInsightsWithAReplay) {
  const auto trips = daily({-5, 2, -7});
  Insight first{"a", Insight::Kind::leak, "", "", {}, {}, {}, skipping(trips, {0}), {}};
  Insight without{"b", Insight::Kind::note, "", "", {}, {}, {}, {}, {}};
  Insight other{"c", Insight::Kind::leak, "", "", {}, {}, {}, skipping(trips, {2}), {}};
  Insight again{"a", Insight::Kind::leak, "", "", {}, {}, {}, skipping(trips, {1}), {}};
  const auto named = Ranges::namedEstimates({first, without, other, again}, trips, Calendar::utc(), kMonday + 5 * kDay);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named.at("a").value, 5);  // the first of the two "a"
  EXPECT_EQ(named.at("c").value, 7);
}

TEST(Ranges, TheTripsOwnTableGivesTheSameEstimates) {
  // Replays that meet on a trip, an open trip they name, ids two closed trips share, and an
  // open trip that shares its id with a closed one (the closed trips' ids are then distinct
  // while the whole list's are not).
  auto trips = daily({-5, 2, -7, 4, -1, 9, -3});
  const RoundTrip open = openedLater(trips[2]);
  RoundTrip twin = trips[1];
  twin.closedAt = *twin.closedAt + 2 * kDay;
  twin.proceeds = 90;
  RoundTrip openTwin = trips[3];
  openTwin.closedAt.reset();
  const Replay floors = floorsOn(trips, open);
  Replay scales;
  scales.effects[trips[2].id()] = Replay::Scale{0.5};
  scales.effects[trips[3].id()] = Replay::Scale{0.25};
  const Replay skips = skipping(trips, {1, 5, 6});
  std::vector<Insight> insights;
  for (const Replay* replay : {&std::as_const(floors), &std::as_const(scales), &skips})
    insights.push_back(Insight{"i" + std::to_string(insights.size()), Insight::Kind::leak, "", "", {}, {}, {}, *replay, {}});
  // A finding without a replay between them: the numbers given go by finding, not by replay.
  insights.insert(insights.begin() + 1, Insight{"none", Insight::Kind::leak, "", "", {}, {}, {}, std::nullopt, {}});
  const Date now = kMonday + 12 * kDay;
  const std::vector<std::vector<RoundTrip>> lists = {
      trips,
      [&] { auto more = trips; more.push_back(open); return more; }(),
      [&] { auto more = trips; more.push_back(twin); return more; }(),
      [&] { auto more = trips; more.insert(more.begin(), openTwin); more.push_back(open); return more; }(),
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const TripTable ids = TripTable::of(lists[i]);
    const auto own = Ranges::namedEstimates(insights, lists[i], Calendar::utc(), now);
    ASSERT_EQ(own.size(), insights.size() - 1) << i;
    EXPECT_EQ(Ranges::namedEstimates(insights, lists[i], Calendar::utc(), now, &ids), own) << i;
    // The replays' ids numbered once by the caller find the same trips.
    std::vector<std::vector<std::uint32_t>> idNos(insights.size());
    for (std::size_t at = 0; at < insights.size(); ++at)
      if (insights[at].replay) idNos[at] = ids.idNosOf(*insights[at].replay);
    const std::vector<std::span<const std::uint32_t>> lent(idNos.begin(), idNos.end());
    EXPECT_EQ(Ranges::namedEstimates(insights, lists[i], Calendar::utc(), now, &ids, lent), own) << i;
  }
}

}  // namespace ranges_tests
}  // namespace
}  // namespace qx
