#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Regimes/PopulationNeighbours.h"
#include "support/SyntheticPopulation.h"

namespace qx {
namespace {
namespace population_neighbours_tests {  // the file's own names, apart from its folder's in the unity build

namespace PN = PopulationNeighbours;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

TEST(PopulationNeighbours, BinCountsTheEdgesStrictlyBelow) {
  const std::pair<double, int> cases[] = {{-20, 0}, {-19.9, 1}, {-2, 3},  {0, 4},    {0.001, 5}, {2, 5},
                                          {10, 7},  {10.5, 8},  {kNaN, 0}, {-1e300, 0}, {1e300, 8}};
  for (const auto& [x, bucket] : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(PN::bin(x), bucket);
  }
}

TEST(PopulationNeighbours, NearestIndexTakesTheFirstOfEquals) {
  const std::vector<double> grid = {1, 3, 5};
  EXPECT_EQ(PN::nearestIndex(grid, 4), 1u);  // 3 and 5 equally near
  EXPECT_EQ(PN::nearestIndex(grid, 100), 2u);
  EXPECT_EQ(PN::nearestIndex(std::vector<double>{7}, -3), 0u);
  EXPECT_EQ(PN::nearestIndex({}, 1), std::nullopt);
  EXPECT_EQ(PN::nearestIndex(grid, kNaN), 0u);
}

TEST(PopulationNeighbours, SizeCodeIsQuarterDoublingsOfTheMedian) {
  EXPECT_EQ(PN::sizeCode(200, 100), 4);
  EXPECT_EQ(PN::sizeCode(50, 100), -4);
  EXPECT_EQ(PN::sizeCode(0, 0), 0);
  EXPECT_EQ(PN::sizeCode(141.5, 100), 2);
  EXPECT_EQ(PN::sizeCode(-5, 0.01), 0);  // both at least a cent
  EXPECT_EQ(PN::sizeCode(kNaN, 100), std::nullopt);
  EXPECT_EQ(PN::sizeCode(100, std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(PopulationNeighbours, IndexCodesEachKindOnItsScale) {
  struct Case {
    RuleSpec rule;
    std::optional<std::int64_t> code;
  };
  const Case cases[] = {
      {RuleSpec{RuleSpec::TimeStop{1'000}}, 6},   // 900 s nearer than 1,200 s
      {RuleSpec{RuleSpec::TimeStop{1'050}}, 6},   // equally near: the first wins
      {RuleSpec{RuleSpec::TimeStop{1e12}}, 30},
      {RuleSpec{RuleSpec::Cooldown{3'600}}, 10},
      {RuleSpec{RuleSpec::TokenWait{30}}, 0},
      {RuleSpec{RuleSpec::PriceStop{0.08}}, 5},   // 0.075
      {RuleSpec{RuleSpec::TrailingStop{0.2, 0.5}}, 8},
      {RuleSpec{RuleSpec::TakeProfit{0.75}}, 14},
      {RuleSpec{RuleSpec::EntryFilter{0.01}}, 0},
      {RuleSpec{RuleSpec::TokenLimit{3}}, 3},
      {RuleSpec{RuleSpec::SessionTrades{12, 7'200}}, 12},
      {RuleSpec{RuleSpec::OpenLimit{2}}, 2},
      {RuleSpec{RuleSpec::DailyStop{400}}, 8},     // median 100
      {RuleSpec{RuleSpec::FeeCap{25}}, -8},
      {RuleSpec{RuleSpec::SizeCap{1'000, 200}}, 4},  // the cap, not the size called large
      {RuleSpec{RuleSpec::TokenAge{86'400}}, 2},
      {RuleSpec{RuleSpec::HoldRule{600}}, std::nullopt},
      {RuleSpec{RuleSpec::Weekday{2}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.key());
    EXPECT_EQ(PN::index(c.rule, 100), c.code);
  }
}

TEST(PopulationNeighbours, SpecTurnsACodeBackIntoASetting) {
  struct Case {
    RuleSpec rule;
    double at;
    std::optional<RuleSpec> expected;
  };
  const Case cases[] = {
      {RuleSpec{RuleSpec::DailyStop{50}}, 4, RuleSpec{RuleSpec::DailyStop{270}}},  // 274 to two digits
      {RuleSpec{RuleSpec::TimeStop{600}}, -2.4, RuleSpec{RuleSpec::TimeStop{30}}},
      {RuleSpec{RuleSpec::TimeStop{600}}, 40, RuleSpec{RuleSpec::TimeStop{31'536'000}}},
      {RuleSpec{RuleSpec::TimeStop{600}}, 5.5, RuleSpec{RuleSpec::TimeStop{900}}},  // code 6: halves away from zero
      {RuleSpec{RuleSpec::PriceStop{0.1}}, 20, RuleSpec{RuleSpec::PriceStop{0.75}}},
      {RuleSpec{RuleSpec::TrailingStop{0.1, 0.3}}, 9, RuleSpec{RuleSpec::TrailingStop{0.25, 0.3}}},
      {RuleSpec{RuleSpec::TokenLimit{3}}, -7, RuleSpec{RuleSpec::TokenLimit{1}}},
      {RuleSpec{RuleSpec::SessionTrades{10, 3'600}}, 6.4, RuleSpec{RuleSpec::SessionTrades{6, 3'600}}},
      {RuleSpec{RuleSpec::SizeCap{900, 50}}, -4, RuleSpec{RuleSpec::SizeCap{900, 69}}},  // 68.5 to two digits
      {RuleSpec{RuleSpec::TokenAge{3'600}}, 99, RuleSpec{RuleSpec::TokenAge{2'592'000}}},
      {RuleSpec{RuleSpec::HoldRule{600}}, 3, std::nullopt},
      {RuleSpec{RuleSpec::TimeStop{600}}, kNaN, std::nullopt},
      {RuleSpec{RuleSpec::TokenLimit{3}}, 1e300, std::nullopt},
      {RuleSpec{RuleSpec::FeeCap{5}}, -std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.key() + " at " + std::to_string(c.at));
    EXPECT_EQ(PN::spec(c.rule, c.at, 137), c.expected);
  }
  // A money rule with no median size has no amount above 0.
  EXPECT_EQ(PN::spec(RuleSpec{RuleSpec::FeeCap{5}}, 2, 0), RuleSpec{RuleSpec::FeeCap{0}});
}

// `count` rows of bucket 0 and family 0 whose z is i × step in every feature.
std::vector<Population::Row> ladder(std::size_t count, float step) {
  std::vector<Population::Row> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(testpop::row(static_cast<float>(i) * step));
  return rows;
}

std::vector<float> zeros() { return std::vector<float>(15, 0.0f); }

TEST(PopulationNeighbours, NeedsAHundredUsableRowsOfTheBucketAndFamily) {
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, ladder(99, 1), 0, 99, 100), std::nullopt);
  auto rows = ladder(100, 1);
  const auto all = PN::neighbours(zeros(), 0, 0, rows, 0, 100, 0);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 100u);  // all of them, though only one lies in the radius

  // 150 in the cell, 60 of them sharing no feature with the query: 90 usable.
  rows = ladder(90, 1);
  for (int i = 0; i < 60; ++i) rows.push_back(testpop::blankRow());
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, rows, 0, rows.size(), 100), std::nullopt);

  // Other buckets and families do not count.
  rows = ladder(99, 1);
  rows.push_back(testpop::row(0, 1, 0));
  rows.push_back(testpop::row(0, 0, 2));
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, rows, 0, rows.size(), 100), std::nullopt);

  // A query with no value gives every row an infinite distance.
  EXPECT_EQ(PN::neighbours(std::vector<float>(15, kNaNf), 0, 0, ladder(200, 1), 0, 200, 100), std::nullopt);
}

TEST(PopulationNeighbours, TakesTheRadiusBetweenAHundredAndThreeThousand) {
  const auto rows = ladder(5'000, 0.001f);
  const auto count = [&](double radius) {
    const auto found = PN::neighbours(zeros(), 0, 0, rows, 0, rows.size(), radius);
    return found ? found->size() : 0u;
  };
  EXPECT_EQ(count(0.0395), 100u);  // 40 lie in the radius
  EXPECT_EQ(count(0.6995), 700u);
  EXPECT_EQ(count(3.9995), 3'000u);
  EXPECT_EQ(count(kNaN), 100u);

  // Nearest first, equal distances by position.
  std::vector<Population::Row> tied(100, testpop::row(1));
  tied.push_back(testpop::row(0.5f));
  const auto order = PN::neighbours(zeros(), 0, 0, tied, 0, tied.size(), 0);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->front(), 100u);
  EXPECT_EQ((std::vector<std::size_t>(order->begin() + 1, order->begin() + 4)), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(PopulationNeighbours, WeighsOnlyTheFeaturesBothHave) {
  // The query knows only feature 1 (weight 1) and feature 0 (weight 0.5).
  std::vector<float> z(15, kNaNf);
  z[0] = 0;
  z[1] = 0;
  auto rows = ladder(100, 0);  // 100 rows at distance 0
  auto far = testpop::row(kNaNf);
  far.z[0] = 3;  // sqrt(0.5 × 9 ÷ 0.5) = 3
  far.z[1] = kNaNf;
  rows.push_back(far);
  auto nearer = testpop::row(kNaNf);
  nearer.z[0] = 2;
  nearer.z[1] = 2;  // sqrt((0.5 × 4 + 4) ÷ 1.5) = 2
  rows.push_back(nearer);
  const auto found = PN::neighbours(z, 0, 0, rows, 0, rows.size(), 2.5);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 101u);
  EXPECT_EQ(found->back(), 101u);
}

TEST(PopulationNeighbours, RefusesQueriesAndRangesItCannotRead) {
  auto rows = ladder(120, 0.01f);
  EXPECT_EQ(PN::neighbours(std::vector<float>(16, 0.0f), 0, 0, rows, 0, rows.size(), 1), std::nullopt);
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, rows, 0, rows.size() + 1, 1), std::nullopt);
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, rows, 10, 5, 1), std::nullopt);
  // Rows shorter than the query are left out, not read past.
  for (std::size_t i = 0; i < 30; ++i) rows[i].z.resize(3);
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, rows, 0, rows.size(), 1), std::nullopt);
  // The list form: the given positions in the given order, positions past the end left out.
  rows = ladder(150, 0.01f);
  std::vector<std::size_t> picked(100);
  std::iota(picked.begin(), picked.end(), 50);
  picked.push_back(9'999);
  const auto found = PN::neighbours(zeros(), 0, 0, rows, picked, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->front(), 50u);
  EXPECT_EQ(found->size(), 100u);
  EXPECT_EQ(PN::neighbours(zeros(), 0, 0, rows, std::vector<std::size_t>(99, 0), 0), std::nullopt);
}

}  // namespace population_neighbours_tests
}  // namespace
}  // namespace qx
