#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Reports/HoldBook.h"
#include "Reports/HoldTrips.h"

namespace qx {
namespace {
namespace hold_reads_tests {

using namespace holdtest;

/// The look of one state found the plain way: every moment of every other token's trip
/// closed before it, its distance worked out term by term in feature order with the
/// book's factors, all of them sorted by distance, trip and moment.
hold::Look plainLook(const hold::Book& book, std::size_t trip, const hold::State& state) {
  hold::Look look;
  look.verdict = HoldReport::Verdict::notEnough(0);
  if (!state.usual || !(state.held > 0) || !(state.mark > 0)) return look;
  const auto closedBefore = static_cast<std::size_t>(
      std::lower_bound(book.closes.begin(), book.closes.end(), state.at) - book.closes.begin());
  if (closedBefore == 0) return look;
  const std::size_t prefix = book.spans[closedBefore - 1].second;
  const std::array<float, 8> factor = hold::factors(book, prefix);
  std::vector<std::tuple<float, std::uint32_t, std::size_t>> near;
  for (std::size_t j = 0; j < closedBefore; ++j) {
    if (book.tokens[j] == book.tokens[trip]) continue;
    for (std::size_t m = book.spans[j].first; m < book.spans[j].second; ++m) {
      float sum = 0;
      float weight = 0;
      bool any = false;
      for (std::size_t k = 0; k < 8; ++k) {
        if (hold::weights[k] == 0 || std::isnan(state.x[k]) || book.known[k][m] == 0) continue;
        const float d = state.x[k] - book.columns[k][m];
        sum += factor[k] * d * d;
        weight += hold::weights[k];
        any = true;
      }
      if (!any) continue;
      const float distance = sum / weight;
      if (distance <= 1) near.emplace_back(distance, static_cast<std::uint32_t>(j), m);
    }
  }
  std::sort(near.begin(), near.end());
  if (near.size() > HoldReport::mostNeighbours) near.resize(HoldReport::mostNeighbours);
  if (near.size() < HoldReport::leastNeighbours) {
    look.verdict = HoldReport::Verdict::notEnough(static_cast<std::int64_t>(near.size()));
    return look;
  }
  std::vector<double> forwards;
  for (const auto& [distance, j, m] : near) {
    forwards.push_back(book.forwards[m]);
    look.neighbours.push_back(j);
  }
  look.verdict = hold::verdict(forwards, state.held * state.mark, state.sellNow);
  // The earlier trades the look-alikes come from, each once.
  if (look.verdict.kind != HoldReport::Verdict::Case::notEnough)
    look.verdict.value.trips = static_cast<std::int64_t>(std::set<std::uint32_t>(look.neighbours.begin(), look.neighbours.end()).size());
  return look;
}

/// A window of trips whose prices step among a few levels, so that many moments of
/// different trips sit at exactly the same place and the nearest tie often.
std::vector<RoundTrip> steppedTrips(std::uint64_t seed, int count, int tokens) {
  SplitMix64 random(seed);
  const auto pick = [&](std::uint64_t n) { return random.next() % n; };
  constexpr double levels[] = {0.6, 0.8, 1.0, 1.25, 1.5};
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    const Date opened = kStart + i * 2 * kHour;
    const double hold = static_cast<double>(1 + pick(3)) * kHour;
    std::vector<std::pair<double, double>> path;
    for (int s = 0; s <= 12; ++s) path.emplace_back(hold * s / 12, s == 0 ? 1.0 : levels[pick(5)]);
    const double exit = path.back().second;
    trips.push_back(trip(static_cast<int>(pick(static_cast<std::uint64_t>(tokens))), opened,
                         {fill(Fill::Side::buy, opened, 2, 2), fill(Fill::Side::sell, opened + hold / 2, 1, exit),
                          fill(Fill::Side::sell, opened + hold, 1, exit)},
                         path));
  }
  return trips;
}

/// A usual hold unknown until `from`, then 0 until `to` (the held time over it, and so that
/// feature, is infinite at every moment then), then an hour.
hold::Usual zeroForAWhile(Date from, Date to) {
  hold::Usual usual;
  usual.closeTimes = {from, to};
  usual.holds = {std::nullopt, 0.0, kHour};
  return usual;
}

TEST(HoldReads, TheNearestLookAlikesAreThoseOfAPlainSearchOverEveryEarlierMoment) {
  // Few tokens make many trips share one (left out of each other's reads); few price
  // levels make many distances equal, where the earlier trip and moment win. With a usual
  // hold of 0 for a while, the states then read with an infinite feature, which only
  // moments that do not know it (those before any usual hold) can be near.
  for (const auto& [seed, count, tokens, zeroUsual] : {std::tuple{1u, 120, 12, false}, std::tuple{2u, 70, 3, false},
                                                       std::tuple{3u, 150, 40, false}, std::tuple{4u, 150, 30, true}}) {
    const std::vector<RoundTrip> trips = steppedTrips(seed, count, tokens);
    std::vector<const RoundTrip*> window;
    for (const RoundTrip& each : trips) window.push_back(&each);
    const hold::Usual usual = zeroUsual ? zeroForAWhile(kStart + 60 * kHour, kStart + 200 * kHour) : hold::Usual::make(window);
    const hold::Book book = hold::Book::make(window, usual, hold::Timeline::make(trips));

    // The processor's widest lanes and one lane at a time read alike.
    for (const LaneWidth width : {LaneWidth::widest, LaneWidth::one}) {
      std::size_t read = 0;
      std::size_t readInfinite = 0;
      for (std::size_t i = 0; i < book.trips.size(); ++i) {
        const std::vector<hold::Look> looks = hold::reads(book, i, width);
        ASSERT_EQ(looks.size(), book.states[i].size());
        for (std::size_t n = 0; n < looks.size(); ++n) {
          const hold::Look plain = plainLook(book, i, book.states[i][n]);
          SCOPED_TRACE(::testing::Message() << "seed " << seed << ", lanes " << lanesOf(width) << ", trip " << i
                                            << ", state " << n);
          EXPECT_EQ(looks[n].neighbours, plain.neighbours);
          EXPECT_EQ(looks[n].verdict, plain.verdict);
          read += !plain.neighbours.empty();
          readInfinite += !plain.neighbours.empty() && std::isinf(book.states[i][n].x[2]);
        }
      }
      // The windows are large enough that most later states find a full list.
      EXPECT_GT(read, book.trips.size());
      if (zeroUsual) {
        EXPECT_GT(readInfinite, 0u);
      }
    }
  }
}

TEST(HoldReads, AVerdictsMedianIsTheStatisticsQuantileAtOneHalf) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  std::vector<double> many;
  SplitMix64 random(7);
  for (int i = 0; i < 101; ++i) many.push_back(static_cast<double>(random.next() % 9) / 4 - 1);
  const std::vector<std::vector<double>> lists = {
      {0.5},
      {0.25, -0.5},
      {3, 1, 2},
      {1, 1, 1, 1},
      {-0.0, 0.0, 0.0, -0.0},
      {2, -1, 2, -1, 0, 0},
      {inf, 1, -inf, 2},
      {inf, inf, 1},
      {1, nan, 0, nan, 2},
      {nan, nan, 0.5},
      {inf, -inf, inf, -inf, 3},
      {-inf, -inf, -inf, 1},
      {0.0, -1, 0.0, 1},
      many,
      std::vector<double>(many.begin(), many.begin() + 50),
      std::vector<double>(many.begin(), many.begin() + 63),
      std::vector<double>(many.begin(), many.begin() + 64),
      std::vector<double>(many.begin(), many.begin() + 65),
  };
  for (const std::vector<double>& forwards : lists) {
    const double expected = *Stats::quantileOne(forwards, 0.5);
    const auto read = hold::verdict(forwards, 1, 0.5).read();
    ASSERT_TRUE(read);
    SCOPED_TRACE(::testing::PrintToString(forwards));
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(read->median));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(read->median), std::bit_cast<std::uint64_t>(expected));
    }
  }
}

}  // namespace hold_reads_tests
}  // namespace
}  // namespace qx
