// The trip table (ids built once, numbered once) and replays by rows of it, which
// must write out as the replays by ids the checker gives.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Rules/TripTable.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"
#include "Standings/TripFixtures.h"
#include "support/PathOf.h"

namespace qx {
namespace {
namespace row_replay_tests {

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kHour = 3600;
constexpr double kDay = 86400;

RoundTrip closed(const std::string& token, Date open, double hold, double result) {
  return test::closedTrip(open, result, hold, token);
}

TEST(TripTable, IdsAndNumbersOfEachRow) {
  // Rows whose ids sort against their order ("z…" before "a…"), and a pair sharing an id.
  const RoundTrip z = closed("0xz", kMonday, kHour, -5);
  const RoundTrip a = closed("0xa", kMonday + kDay, kHour, 5);
  const RoundTrip m = closed("0xm", kMonday + 2 * kDay, kHour, -1);
  const struct {
    const char* what;
    std::vector<RoundTrip> trips;
    bool distinct;
  } cases[] = {
      {"no trips", {}, true},
      {"ids against row order", {z, a, m}, true},
      {"two rows of one id", {z, a, z, m}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TripTable table = TripTable::of(c.trips);
    ASSERT_EQ(table.size(), c.trips.size());
    EXPECT_EQ(table.empty(), c.trips.empty());
    EXPECT_EQ(table.distinct(), c.distinct);
    for (std::size_t i = 0; i < c.trips.size(); ++i) {
      EXPECT_EQ(table.id(i), c.trips[i].id());
      EXPECT_EQ(table.text(table.idNo(i)), c.trips[i].id());
      for (std::size_t j = 0; j < c.trips.size(); ++j)
        EXPECT_EQ(table.idNo(i) == table.idNo(j), c.trips[i].id() == c.trips[j].id()) << i << " " << j;
      // A row is found by its id only where no other row shares it.
      EXPECT_EQ(table.find(c.trips[i].id()), c.distinct ? std::optional<std::size_t>(i) : std::nullopt);
    }
    EXPECT_EQ(table.find(closed("0xq", kMonday, kHour, 0).id()), std::nullopt) << "an id of no row";
  }
  // Numbers go by first appearance: the twin has its first row's number.
  const TripTable twins = TripTable::of(cases[2].trips);
  EXPECT_EQ(std::vector<std::uint32_t>({twins.idNo(0), twins.idNo(1), twins.idNo(2), twins.idNo(3)}),
            (std::vector<std::uint32_t>{0, 1, 0, 2}));
}

TEST(TripTable, ManyRowsOfLongSharedPrefixesAreEachFoundAtTheirRow) {
  // Ids that differ in a few characters after a long shared part (one token opened again and
  // again, and tokens whose addresses differ in their last character), enough rows that
  // many share a first probe: each row is found at its row, in the whole table and in a
  // subset, and ids of no row are found nowhere.
  std::vector<RoundTrip> trips;
  for (int k = 0; k < 1500; ++k)
    trips.push_back(closed("0x00000000000000000000000000000000000000" + std::to_string(k % 7), kMonday + k * 61.0, kHour, 1));
  const TripTable table = TripTable::of(trips);
  ASSERT_TRUE(table.distinct());
  std::vector<std::size_t> odd;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    ASSERT_EQ(table.find(trips[i].id()), i);
    if (i % 2 == 1) odd.push_back(i);
  }
  const TripTable part = TripTable::subset(table, odd);
  for (std::size_t i = 0; i < trips.size(); ++i)
    EXPECT_EQ(part.find(trips[i].id()), i % 2 == 1 ? std::optional<std::size_t>(i / 2) : std::nullopt) << i;
  for (int k = 0; k < 50; ++k) {
    const RoundTrip absent = closed("0x00000000000000000000000000000000000000" + std::to_string(k % 7), kMonday + k * 61.0 + 30, kHour, 1);
    EXPECT_EQ(table.find(absent.id()), std::nullopt) << k;
  }
  EXPECT_EQ(TripTable{}.find(trips[0].id()), std::nullopt) << "an empty table";

  // Texts longer than a slot tells apart by length alone, whose lengths differ by 2^16.
  const RoundTrip longer = closed(std::string(70'000, 'a') + std::string(65'536, 'b'), kMonday, kHour, 1);
  const RoundTrip shorter = closed(std::string(70'000, 'a'), kMonday, kHour, 1);
  const TripTable longs = TripTable::of(std::vector<RoundTrip>{longer, shorter});
  EXPECT_TRUE(longs.distinct());
  EXPECT_EQ(longs.find(longer.id()), 0u);
  EXPECT_EQ(longs.find(shorter.id()), 1u);
  EXPECT_EQ(TripTable::of(std::vector<RoundTrip>{longer}).find(shorter.id()), std::nullopt);
}

TEST(TripTable, SubsetsKeepTheWholeTablesIds) {
  const RoundTrip z = closed("0xz", kMonday, kHour, -5);
  const RoundTrip a = closed("0xa", kMonday + kDay, kHour, 5);
  const TripTable whole = TripTable::of(std::vector<RoundTrip>{z, a, z});
  ASSERT_FALSE(whole.distinct());

  const std::vector<std::size_t> oneOfTwins{1, 2};
  const TripTable apart = TripTable::subset(whole, oneOfTwins);
  EXPECT_TRUE(apart.distinct()) << "only one of the two rows of one id";
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(apart.id(0), a.id());
  EXPECT_EQ(apart.id(1), z.id());
  EXPECT_EQ(apart.idNo(1), whole.idNo(0));
  EXPECT_EQ(apart.find(z.id()), 1u);
  EXPECT_EQ(apart.find(a.id()), 0u);
  EXPECT_EQ(TripTable::subset(whole, std::vector<std::size_t>{1}).find(z.id()), std::nullopt) << "left out";

  const std::vector<std::size_t> bothTwins{2, 0};
  EXPECT_FALSE(TripTable::subset(whole, bothTwins).distinct());
  EXPECT_TRUE(TripTable::subset(whole, {}).empty());
}

TEST(TripTable, AReplaysIdsAreNumberedInTheReplaysOrder) {
  // A replay longer than the lookups read ahead, naming every other row and ids no row has
  // between them: each id its row's number, each unknown one none, in the replay's order.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 200; ++i) trips.push_back(closed("0x" + std::to_string(i), kMonday + i * kHour, kHour, 1));
  const TripTable table = TripTable::of(trips);
  Replay replay;
  for (std::size_t row = 0; row < trips.size(); row += 2) {
    replay.effects[trips[row].id()] = Replay::Skip{};
    replay.effects[trips[row].id() + "~"] = Replay::Skip{};
  }
  std::vector<std::uint32_t> expected;
  for (const auto& [id, effect] : replay.effects) expected.push_back(table.idNoOf(id).value_or(TripTable::kNoID));
  EXPECT_EQ(std::count(expected.begin(), expected.end(), TripTable::kNoID), 100);
  EXPECT_EQ(table.idNosOf(replay), expected);
  EXPECT_TRUE(table.idNosOf(Replay{}).empty());
}

TEST(RowReplay, WritesEachIdOnceInTextOrderWithItsEarliestRowsEffect) {
  // Ids that are prefixes of one another, rows against text order, and a token hit on
  // three rows of one id (a table that is not distinct) and on a subset of it.
  const RoundTrip ab = closed("0xab", kMonday, kHour, -5);
  const RoundTrip a = closed("0xa", kMonday, kHour, 5);
  const RoundTrip b = closed("0xb", kMonday + kDay, kHour, -1);
  const RoundTrip late = closed("0xa", kMonday + 3 * kDay, kHour, 2);
  const std::vector<RoundTrip> trips{ab, late, a, b, a, ab, a};
  const TripTable whole = TripTable::of(trips);
  ASSERT_FALSE(whole.distinct());
  const std::vector<std::size_t> picked{6, 3, 1, 0};
  const TripTable part = TripTable::subset(whole, picked);
  // As the map of ids would hold them, each id's first row in row order winning.
  const auto expected = [](const RowReplay& rows, const TripTable& table) {
    Replay replay;
    for (const auto& [row, effect] : rows.effects) replay.effects.try_emplace(table.id(row), effect);
    replay.holdLimit = rows.holdLimit;
    replay.lossLimit = rows.lossLimit;
    return replay;
  };
  const struct {
    const char* what;
    const TripTable* table;
    RowReplay rows;
  } cases[] = {
      {"no rows", &whole, {}},
      {"every row", &whole,
       {{{0, Replay::Skip{}}, {1, Replay::Floor{-3}}, {2, Replay::Scale{0.5}}, {3, Replay::ExitEarly{0.1}},
         {4, Replay::Skip{}}, {5, Replay::Floor{-1}}, {6, Replay::ExitAt{0.2, kMonday}}},
        kHour, 50}},
      {"the later rows of shared ids", &whole, {{{4, Replay::Floor{-2}}, {5, Replay::Skip{}}, {6, Replay::Scale{2}}}}},
      {"a subset", &part, {{{0, Replay::Skip{}}, {1, Replay::Floor{-1}}, {2, Replay::Scale{3}}, {3, Replay::Skip{}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Replay written = replayOfRows(c.rows, *c.table);
    EXPECT_EQ(written, expected(c.rows, *c.table));
    // And twice over one table: the order worked out once serves every replay.
    EXPECT_EQ(replayOfRows(c.rows, *c.table), written);
  }
  const Replay all = replayOfRows(cases[1].rows, whole);
  EXPECT_EQ(all.effects.size(), 4u);
  EXPECT_EQ(all.effects.at(a.id()), (Replay::Effect{Replay::Scale{0.5}}));
  EXPECT_EQ(all.effects.at(ab.id()), (Replay::Effect{Replay::Skip{}}));
}

TEST(RowReplay, ManyRowsKeepTextOrderAndTheEarliestRowOfEachId) {
  // Enough rows that they are ordered by counting, ids in an order unlike the rows', each
  // on two rows far apart: the earlier row's effect must stay, as it does for a few rows.
  constexpr std::size_t kIds = 3000;
  std::vector<RoundTrip> trips;
  for (std::size_t row = 0; row < 2 * kIds; ++row)
    trips.push_back(closed("0x" + std::to_string(row * 7919 % kIds), kMonday, kHour, 1));
  const TripTable table = TripTable::of(trips);
  ASSERT_FALSE(table.distinct());
  RowReplay rows;
  for (std::uint32_t row = 0; row < trips.size(); ++row)
    if (row % 7 != 3) rows.effects.emplace_back(row, Replay::Scale{static_cast<double>(row)});
  ASSERT_GE(rows.effects.size(), 4096u);
  Replay expected;
  for (const auto& [row, effect] : rows.effects) expected.effects.try_emplace(table.id(row), effect);
  EXPECT_EQ(replayOfRows(rows, table), expected);
}

TEST(RowReplay, WritesOutAsTheReplayByIds) {
  // Hits in the checker's order over rows whose ids sort against them: a row hit twice
  // keeps its first effect, a hit without an effect is left out, and the limits come along.
  std::vector<RoundTrip> trips{closed("0xz", kMonday, 5 * kHour, -40), closed("0xa", kMonday + kDay, 3 * kHour, 20),
                               closed("0xm", kMonday + 2 * kDay, 6 * kHour, -30)};
  trips[2].path = test::pathOf(trips[2].openedAt, {{0, 0}, {kHour, -0.05}, {2 * kHour, -0.3}, {6 * kHour, -0.3}});
  const RuleSpec::Hits hits{{&trips[2], Replay::Floor{-10}},
                            {&trips[0], Replay::Scale{0.5}},
                            {&trips[1], std::nullopt},
                            {&trips[2], Replay::Skip{}},
                            {&trips[0], Replay::ExitEarly{0.25}}};
  const TripTable table = TripTable::of(trips);
  const auto given = [&]() -> const RuleSpec::Hits& { return hits; };
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::TimeStop{2 * kHour}}, RuleSpec{RuleSpec::PriceStop{0.2}},
                               RuleSpec{RuleSpec::Cooldown{kDay}}}) {
    const auto byIDs = RuleChecker::replayOf(spec, given);
    const auto byRows = RuleChecker::rowReplayOf(spec, given, trips);
    ASSERT_TRUE(byIDs && byRows);
    EXPECT_EQ(byRows->effects, (std::vector<RowReplay::Row>{{0, Replay::Scale{0.5}}, {2, Replay::Floor{-10}}}));
    EXPECT_EQ(replayOfRows(*byRows, table), *byIDs) << spec.key();
  }
  const RuleSpec hold{RuleSpec::HoldRule{kHour}};
  EXPECT_EQ(RuleChecker::rowReplayOf(hold, given, trips), std::nullopt);

  // Each rule's own hits over the trips, as the checker finds them.
  const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(trips);
  const TripTable countedTable = TripTable::of(counted);
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::TimeStop{2 * kHour}}, RuleSpec{RuleSpec::PriceStop{0.2}},
                               RuleSpec{RuleSpec::SizeCap{50, 50}}}) {
    RuleSpec::Hits found = RuleChecker::hits(spec, trips, counted, Calendar::utc(), kMonday + 30 * kDay);
    const auto keep = [&]() -> const RuleSpec::Hits& { return found; };
    const auto byRows = RuleChecker::rowReplayOf(spec, keep, counted);
    ASSERT_TRUE(byRows);
    EXPECT_FALSE(byRows->effects.empty()) << spec.key();
    EXPECT_EQ(replayOfRows(*byRows, countedTable), *RuleChecker::replay(spec, trips, Calendar::utc(), kMonday + 30 * kDay))
        << spec.key();
  }
}

TEST(RowReplay, TrailingStopRowsArePlacesAmongTheCounted) {
  RoundTrip up = closed("0xb", kMonday, 3 * kHour + 1, 20);
  up.path = test::pathOf(kMonday, {{0, 0}, {kHour, 0.6}, {2 * kHour, 0.3}, {3 * kHour, 0.2}});
  const RoundTrip noPath = closed("0xa", kMonday + kDay, kHour, -5);
  const std::vector<RoundTrip> counted{noPath, up};
  const std::vector<double> trails{0.2}, arms{0.5};
  const auto rows = RuleChecker::trailingStopRows(trails, arms, counted);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].effects, (std::vector<RowReplay::Row>{{1, Replay::ExitAt{0.2, kMonday + 3 * kHour}}}));
  EXPECT_EQ(replayOfRows(rows[0], TripTable::of(counted)), RuleChecker::trailingStopReplays(trails, arms, counted)[0]);
}

TEST(RowReplay, TakeProfitRowsAreEachTargetsReplay) {
  // Paths that reach several targets at one sample, reach one exactly, dip below and come
  // back, hold a return that is not a number, carry a sample without a return, or reach a
  // target only after the sale; and trips without a path.
  const double nan = std::nan("");
  std::vector<RoundTrip> counted{closed("0xa", kMonday, 3 * kHour, 20), closed("0xb", kMonday + kHour, kHour, -5),
                                 closed("0xc", kMonday + 2 * kHour, 2 * kHour, 5), closed("0xd", kMonday + kDay, kHour, -9),
                                 closed("0xe", kMonday + 2 * kDay, kHour, 1)};
  counted[0].path = test::pathOf(counted[0].openedAt, {{0, 0}, {kHour, 0.6}, {2 * kHour, 0.3}, {3 * kHour, 0.9}});
  counted[2].path = test::pathOf(counted[2].openedAt, {{0, 0}, {600, nan}, {kHour, 0.25}, {2 * kHour, 0.1}, {3 * kHour, 0.5}});
  counted[3].path = test::pathOf(counted[3].openedAt, {{0, 0}, {600, -0.4}, {kHour, -0.1}});
  PricePath damaged = test::pathOf(counted[4].openedAt, {{0, 0.3}, {kHour, 0.5}});
  damaged.returns.pop_back();  // a damaged record: one sample more than returns
  counted[4].path = damaged;
  const std::vector<std::vector<double>> grids{
      {}, {0.25}, {0.1, 0.25, 0.5, 0.75, 1.0}, {0.5, 0.25, 0.5, 0.3}, {nan, 0.2, -0.2}};
  const std::vector<std::vector<RoundTrip>> lists{counted, {}};
  for (const auto& trips : lists) {
    for (const auto& targets : grids) {
      const auto rows = RuleChecker::takeProfitRows(targets, trips);
      ASSERT_EQ(rows.size(), targets.size());
      for (std::size_t k = 0; k < targets.size(); ++k) {
        const RuleSpec spec{RuleSpec::TakeProfit{targets[k]}};
        const RuleSpec::Hits found = RuleChecker::hits(spec, trips, trips, Calendar::utc(), kMonday + 30 * kDay);
        const auto byRows = RuleChecker::rowReplayOf(spec, [&]() -> const RuleSpec::Hits& { return found; }, trips);
        ASSERT_TRUE(byRows);
        EXPECT_EQ(rows[k], *byRows) << "target " << targets[k] << " over " << trips.size() << " trips";
      }
    }
  }
  // Reaching 0.1, 0.25 and 0.5 at one sample books the same moment for each.
  const auto rows = RuleChecker::takeProfitRows(std::vector<double>{0.5, 0.1}, counted);
  EXPECT_EQ(rows[0].effects.front(), (RowReplay::Row{0, Replay::ExitAt{0.5, kMonday + kHour}}));
  EXPECT_EQ(rows[1].effects.front(), (RowReplay::Row{0, Replay::ExitAt{0.1, kMonday + kHour}}));
}

}  // namespace row_replay_tests
}  // namespace
}  // namespace qx
