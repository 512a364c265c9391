#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"
#include "Records/Review.h"
#include "Records/TripRefs.h"
#include "Rules/FactBook.h"
#include "Rules/TripTable.h"
#include "Trades/TradeTypes.h"

namespace qx {
namespace {
namespace trade_types_tests {  // the file's own names, apart from its folder's in the unity build

using Column = std::vector<std::optional<double>>;
using Unit = RuleProgram::Literal::Unit;
using Op = RuleProgram::Op;

constexpr std::size_t kAge = 0;   // rows of the candidate table
constexpr std::size_t kHour = 4;

/// Entry facts and results of n trades in opening order; every fact unknown until set.
struct History {
  std::vector<Column> columns;
  std::vector<double> results;

  explicit History(std::size_t n) : columns(TradeTypes::candidates().size(), Column(n)), results(n) {}
};

/// A result of `mean` give or take 3, from a fixed stream.
struct Noise {
  SplitMix64 random{42};
  double operator()(double mean) { return mean + (static_cast<double>(random.next() >> 11) / 9007199254740992.0 - 0.5) * 6; }
};

/// Young tokens (half an hour old) on even positions lose about $10, older ones (a bit more
/// than a day) win about $10.
History ageSplit(std::size_t n) {
  History h(n);
  Noise noise;
  for (std::size_t i = 0; i < n; ++i) {
    const bool young = i % 2 == 0;
    h.columns[kAge][i] = young ? 1800 : 100000;
    h.results[i] = noise(young ? -10 : 10);
  }
  return h;
}

double uniform(SplitMix64& random) { return static_cast<double>(random.next() >> 11) / 9007199254740992.0; }

/// Every fact of trade i known and spread over its thresholds, drawn in table order.
void spreadFacts(History& h, std::size_t i, SplitMix64& random) {
  const auto logUniform = [&](double low, double high) {
    return std::exp(std::log(low) + uniform(random) * std::log(high / low));
  };
  h.columns[0][i] = logUniform(600, 1e7);
  h.columns[1][i] = logUniform(1e4, 3e7);
  h.columns[2][i] = -0.5 + uniform(random) * 2;
  h.columns[3][i] = logUniform(10, 5000);
  h.columns[4][i] = std::floor(uniform(random) * 24);
  h.columns[5][i] = logUniform(300, 2e5);
  h.columns[6][i] = logUniform(100, 2e5);
  h.columns[7][i] = std::floor(uniform(random) * 8);
  h.columns[8][i] = std::floor(uniform(random) * 14);
}

TradeType::Condition condition(Fact::Case fact, Op op, double value, Unit unit) {
  return {Fact::plain(fact), op, value, unit};
}

std::vector<std::size_t> positions(std::size_t n, std::size_t step, std::size_t start) {
  std::vector<std::size_t> result;
  for (std::size_t i = start; i < n; i += step) result.push_back(i);
  return result;
}

TEST(TradeTypes, ThePlantedSplitIsFoundAtTheLowestCutThatMakesIt) {
  const History h = ageSplit(100);
  const std::vector<TradeTypes::Leaf> leaves = TradeTypes::grow(h.columns, h.results);
  // The cuts at 1 hour, 6 hours and 1 day split alike; the first in the table wins. Neither
  // child of 50 can split again.
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].conditions, (std::vector{condition(Fact::Case::tokenAge, Op::lt, 3600, Unit::seconds)}));
  EXPECT_EQ(leaves[0].positions, positions(100, 2, 0));
  EXPECT_EQ(leaves[1].conditions, (std::vector{condition(Fact::Case::tokenAge, Op::ge, 3600, Unit::seconds)}));
  EXPECT_EQ(leaves[1].positions, positions(100, 2, 1));
  EXPECT_EQ(TradeTypes::grow(h.columns, h.results), leaves);  // the same every time
}

TEST(TradeTypes, SixtyTradesAreTheLeastThatCanSplit) {
  for (std::size_t n : {59u, 60u}) {
    SCOPED_TRACE(n);
    const History h = ageSplit(n);
    const std::vector<TradeTypes::Leaf> leaves = TradeTypes::grow(h.columns, h.results);
    if (n == 59) {
      ASSERT_EQ(leaves.size(), 1u);  // the root alone, which is never a type
      EXPECT_TRUE(leaves[0].conditions.empty());
      EXPECT_EQ(leaves[0].positions.size(), 59u);
    } else {
      EXPECT_EQ(leaves.size(), 2u);
    }
  }
}

TEST(TradeTypes, ASplitMustHoldOnTheLaterTradesWithEightOnEachSide) {
  {
    // Young tokens lose on the earlier 70 % and win on the later 30 %.
    History h = ageSplit(100);
    Noise noise;
    for (std::size_t i = 70; i < 100; ++i) h.results[i] = noise(i % 2 == 0 ? 10 : -10);
    const auto leaves = TradeTypes::grow(h.columns, h.results);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_TRUE(leaves[0].conditions.empty());
  }
  // Forty young and forty older trades; of the later 24 (from position 56), `lateOld` are older.
  for (std::size_t lateOld : {7u, 8u}) {
    SCOPED_TRACE(lateOld);
    History h(80);
    Noise noise;
    for (std::size_t i = 0; i < 80; ++i) {
      const bool old = i < 56 ? i < 40 - lateOld : i >= 80 - lateOld;
      h.columns[kAge][i] = old ? 100000 : 1800;
      h.results[i] = noise(old ? 10 : -10);
    }
    const auto leaves = TradeTypes::grow(h.columns, h.results);
    EXPECT_EQ(leaves.size(), lateOld == 7 ? 1u : 2u);
  }
}

TEST(TradeTypes, NoEffectGivesNoSplitAndUnknownFactsLeaveTradesOutOfEveryType) {
  {
    History h(200);
    SplitMix64 random(7);
    Noise noise;
    for (std::size_t i = 0; i < 200; ++i) {
      h.columns[kAge][i] = static_cast<double>(random.next() % 5'000'000);
      h.columns[kHour][i] = static_cast<double>(random.next() % 24);
      h.results[i] = noise(0);
    }
    const auto leaves = TradeTypes::grow(h.columns, h.results);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_TRUE(leaves[0].conditions.empty());
  }
  History h = ageSplit(110);
  for (std::size_t i = 100; i < 110; ++i) h.columns[kAge][i].reset();
  const auto leaves = TradeTypes::grow(h.columns, h.results);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].positions.size() + leaves[1].positions.size(), 100u);
}

TEST(TradeTypes, TradesWhoseFactIsUnknownCountOnNeitherSideOfItsCuts) {
  // Trades with no position open at entry lose about $1 and those with four open win about
  // $1. The hour is known only for half the trades, which made $5 more, and it makes no
  // difference among them; counted on either side of an hour cut, the trades of unknown hour
  // would make that side's mean look $3 apart from the other's, a larger score than the
  // positions' split.
  constexpr std::size_t kOpen = 7;
  History h(300);
  Noise noise;
  for (std::size_t i = 0; i < 300; ++i) {
    const bool none = i % 2 == 0;
    const bool hourKnown = i % 4 < 2;
    h.columns[kOpen][i] = none ? 0 : 4;
    if (hourKnown) h.columns[kHour][i] = (i / 4) % 2 == 0 ? 3 : 15;
    h.results[i] = noise((none ? -1 : 1) + (hourKnown ? 5 : 0));
  }
  const auto leaves = TradeTypes::grow(h.columns, h.results);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].conditions, std::vector{condition(Fact::Case::openCount, Op::lt, 1, Unit::number)});
  EXPECT_EQ(leaves[0].positions, positions(300, 2, 0));
}

TEST(TradeTypes, AWeakEffectAmongFortyTwoCutsDoesNotBeatTheShuffles) {
  // Every fact known and spread over its thresholds, and a small edge for tokens under six
  // hours old: it holds up on the later trades and in the bootstrap, but the best of the 42
  // cuts over shuffled results scores as well too often.
  History h(200);
  SplitMix64 random(7);
  for (std::size_t i = 0; i < 200; ++i) {
    spreadFacts(h, i, random);
    h.results[i] = (uniform(random) - 0.5) * 6 + (*h.columns[0][i] < 21600 ? -0.5 : 0.5);
  }
  const auto leaves = TradeTypes::grow(h.columns, h.results);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_TRUE(leaves[0].conditions.empty());
}

// Histories near the shuffle test's line, every fact spread over its thresholds and an edge
// for young tokens and for mornings: the bucket sums that score most rounds are bounded and
// the rounds near the line scored again exactly, so each tree here (how many leaves, and
// how many trades each holds) is the one every round scored exactly gives, as grown before
// the bucket sums were laid out as they are now. The histories of 12,000 trades, 8,400 of
// them earlier, are long enough that each round's results are read into the root's cells a
// span of trades at a time: their first three edges lie just below or just above the one
// that first splits the history, the last just above the one that grows a second level.
TEST(TradeTypes, TreesNearTheShuffleLineAreTheExactlyScoredOnes) {
  struct Case {
    std::size_t trades;
    std::uint64_t seed;
    double edge;
    std::vector<std::size_t> leafSizes;
  };
  const std::vector<Case> cases{
      {400, 1, 0.3, {400}}, {400, 1, 0.45, {145, 255}}, {400, 1, 0.6, {145, 255}}, {400, 1, 0.8, {145, 255}},
      {400, 2, 0.3, {264, 136}}, {400, 2, 0.45, {148, 252}}, {400, 2, 0.6, {148, 252}}, {400, 2, 0.8, {148, 252}},
      {400, 3, 0.3, {400}}, {400, 3, 0.45, {121, 279}}, {400, 3, 0.6, {121, 279}}, {400, 3, 0.8, {121, 153, 126}},
      {400, 4, 0.3, {400}}, {400, 4, 0.45, {159, 241}}, {400, 4, 0.6, {159, 241}}, {400, 4, 0.8, {159, 110, 131}},
      {400, 5, 0.3, {400}}, {400, 5, 0.45, {400}}, {400, 5, 0.6, {152, 248}}, {400, 5, 0.8, {152, 248}},
      {400, 6, 0.3, {280, 120}}, {400, 6, 0.45, {146, 254}}, {400, 6, 0.6, {146, 254}}, {400, 6, 0.8, {146, 118, 136}},
      {12000, 1, 0.07, {12000}}, {12000, 1, 0.072, {4450, 7550}}, {12000, 3, 0.07, {12000}},
      {12000, 4, 0.1, {3219, 1143, 7638}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trades << " trades, seed " << c.seed << ", edge " << c.edge);
    History h(c.trades);
    SplitMix64 random(c.seed);
    for (std::size_t i = 0; i < c.trades; ++i) {
      spreadFacts(h, i, random);
      h.results[i] = (uniform(random) - 0.5) * 6 + (*h.columns[0][i] < 21600 ? -c.edge : c.edge) +
                     (*h.columns[4][i] < 12 ? -0.5 * c.edge : 0.5 * c.edge);
    }
    std::vector<std::size_t> sizes;
    for (const auto& leaf : TradeTypes::grow(h.columns, h.results)) sizes.push_back(leaf.positions.size());
    EXPECT_EQ(sizes, c.leafSizes);
  }
}

TEST(TradeTypes, ShuffledHistoriesThatTieTheRealOneCountAgainstIt) {
  // 60 trades, young tokens on even places, results of exactly +1 or -1. Among the 42 earlier
  // trades 20 won: `youngWins` of the 21 young ones. Shuffled, the young side wins as many or
  // as many fewer than the old side about 12 % of the time at 7 wins (3 % strictly more) and
  // 3 % at 6. The ties score exactly as the real order, so they alone decide the first case;
  // the later trades (young lose, old win) carry the split past every other test.
  struct Case {
    std::size_t youngWins;
    std::size_t leaves;
  };
  for (const Case c : {Case{7, 1}, Case{6, 2}}) {
    SCOPED_TRACE(c.youngWins);
    History h(60);
    std::size_t young = 0;
    std::size_t old = 0;
    for (std::size_t i = 0; i < 60; ++i) {
      const bool isYoung = i % 2 == 0;
      h.columns[kAge][i] = isYoung ? 0 : 1e9;
      const bool won = i >= 42 ? !isYoung : isYoung ? young++ < c.youngWins : old++ < 20 - c.youngWins;
      h.results[i] = won ? 1 : -1;
    }
    EXPECT_EQ(TradeTypes::grow(h.columns, h.results).size(), c.leaves);
  }
}

TEST(TradeTypes, TwoLevelsGiveFourTypesYesBeforeNo) {
  History h(300);
  Noise noise;
  for (std::size_t i = 0; i < 300; ++i) {
    const bool young = i % 2 == 0;
    const bool morning = (i / 2) % 2 == 0;
    h.columns[kAge][i] = young ? 1800 : 100000;
    h.columns[kHour][i] = morning ? 8 : 14;
    h.results[i] = noise((young ? -20 : 20) + (morning ? -6 : 6));
  }
  const auto leaves = TradeTypes::grow(h.columns, h.results);
  ASSERT_EQ(leaves.size(), 4u);
  const auto young = condition(Fact::Case::tokenAge, Op::lt, 3600, Unit::seconds);
  const auto old = condition(Fact::Case::tokenAge, Op::ge, 3600, Unit::seconds);
  const auto morning = condition(Fact::Case::hour, Op::lt, 12, Unit::number);
  const auto afternoon = condition(Fact::Case::hour, Op::ge, 12, Unit::number);
  EXPECT_EQ(leaves[0].conditions, (std::vector{young, morning}));
  EXPECT_EQ(leaves[1].conditions, (std::vector{young, afternoon}));
  EXPECT_EQ(leaves[2].conditions, (std::vector{old, morning}));
  EXPECT_EQ(leaves[3].conditions, (std::vector{old, afternoon}));
  for (const auto& leaf : leaves) EXPECT_EQ(leaf.positions.size(), 75u);
}

TEST(TradeTypes, TheShuffleDrawsByMultiplyAndRejectFromTheTypesSeed) {
  // The permutations the tree's permutation tests start from: an independent
  // implementation of the same draws gives them.
  SplitMix64 generator(fnv1aHash("types"));
  std::vector<double> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Stats::shuffle(std::span<double>(values), generator);
  EXPECT_EQ(values, (std::vector<double>{0, 4, 2, 8, 6, 3, 5, 9, 1, 7}));
  Stats::shuffle(std::span<double>(values), generator);  // each shuffle starts from the order the last one left
  EXPECT_EQ(values, (std::vector<double>{5, 0, 9, 8, 3, 4, 2, 7, 1, 6}));
}

TEST(TradeTypes, ATypeReadsAsRuleTextAndIsNamedByItsHash) {
  TradeType type;
  type.letter = "B";
  type.conditions = {condition(Fact::Case::tokenAge, Op::lt, 3600, Unit::seconds),
                     condition(Fact::Case::hour, Op::ge, 12, Unit::number)};
  EXPECT_EQ(type.text(), "token.age < 1h and hour >= 12");
  EXPECT_EQ(TradeType::idOf(type.text()), "93b00475de8c5bd5");
  EXPECT_EQ(TradeType::idOf("token.age < 1h"), "e3898dcad93ba688");
  EXPECT_EQ(type.label(), "type B");
  type.conditions.push_back(condition(Fact::Case::tokenCap, Op::lt, 30000, Unit::usd));
  const auto tree = type.expression();
  ASSERT_EQ(tree->kind(), RuleProgram::Expr::Kind::conjunction);  // and(and(c1, c2), c3)
  EXPECT_EQ(tree->left()->kind(), RuleProgram::Expr::Kind::conjunction);
  EXPECT_EQ(tree->right()->comparison().fact, Fact::plain(Fact::Case::tokenCap));
  EXPECT_EQ(type.text(), "token.age < 1h and hour >= 12 and token.cap < $30k");

  TypeStats stats;
  stats.type = type;
  stats.type.id = "abc";
  EXPECT_EQ(stats.id(), "abc");
  stats.network = Network::base();
  EXPECT_EQ(stats.id(), "base.abc");

  EXPECT_TRUE(RuleProgram::inert("Cooldown [type A]", "", "").isTyped());
  EXPECT_FALSE(RuleProgram::inert("Cooldown[type A]", "", "").isTyped());
  EXPECT_FALSE(RuleProgram::inert("Cooldown [type A] now", "", "").isTyped());
}

/// Closed trades two hours apart on `network`: young tokens (half an hour old) on even
/// places lose about $10, older ones win about $10.
std::vector<RoundTrip> typedTrips(int count, Network network = Network::base(), Date start = 1'700'000'000.0) {
  std::vector<RoundTrip> trips;
  Noise noise;
  for (int i = 0; i < count; ++i) {
    RoundTrip t;
    t.asset = AssetID{network, "0xtoken" + std::to_string(i)};
    t.openedAt = start + i * 7200.0;
    t.closedAt = t.openedAt + 1800;
    t.peak = 1;
    t.costOfSold = 100;
    const bool young = i % 2 == 0;
    t.tokenAgeAtEntry = young ? 1800 : 100000;
    t.proceeds = 100 + noise(young ? -10 : 10);
    trips.push_back(t);
  }
  return trips;
}

std::set<std::string> idsOf(const std::vector<RoundTrip>& trips, int parity) {
  std::set<std::string> ids;
  for (std::size_t i = static_cast<std::size_t>(parity); i < trips.size(); i += 2) ids.insert(trips[i].id());
  return ids;
}

/// 1,200 trades with every fact spread out: young tokens lose and old ones win; among the
/// young a faint hour edge, where the best cut passes the bootstrap but the shuffles sink it
/// after about 520 rounds, among the old a clear one that stands. The old side is tested after the
/// young side's shuffles, from where all 1,000 of them leave the generator.
History hourEdges() {
  History h(1200);
  SplitMix64 random(11);
  for (std::size_t i = 0; i < 1200; ++i) {
    spreadFacts(h, i, random);
    const bool young = i % 2 == 0;
    h.columns[0][i] = young ? 1800 : 100000;
    const bool morning = *h.columns[4][i] < 12;
    const double edge = young ? (morning ? -0.3 : 0.3) : (morning ? -4 : 4);
    h.results[i] = (young ? -10 : 10) + edge + (uniform(random) - 0.5) * 12;
  }
  return h;
}

TEST(TradeTypes, OneWorkerAndManyGrowTheSameTree) {
  const History h = hourEdges();
  const auto alone = TradeTypes::grow(h.columns, h.results, RoundBlocks{1});
  ASSERT_EQ(alone.size(), 3u);
  EXPECT_EQ(alone[0].conditions, (std::vector{condition(Fact::Case::tokenAge, Op::lt, 3600, Unit::seconds)}));
  EXPECT_EQ(alone[1].conditions.size(), 2u);
  for (const std::size_t workers : {2u, 8u}) {
    for (const std::size_t block : {7u, 32u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, blocks of " << block);
      EXPECT_EQ(TradeTypes::grow(h.columns, h.results, RoundBlocks{workers, block}), alone);
    }
  }
}

// A side whose split is planned but whose bootstrap fails is a leaf that never runs its
// shuffle test, so the generator reaches the test of the node after it untouched. Young
// trades (a third of 600) lose $8 and know only their hour, a noise the young side's best
// cut passes planning on but not its bootstrap; older trades win or lose a weak `edge` by
// hour, which puts the old side's shuffle test near its line: drawn from anywhere but where
// the root's test left the generator, these two would split. The trees grown side by side,
// which plan both sides before any child's test, give the same.
TEST(TradeTypes, ASideWhoseBootstrapFailsLeavesTheDrawsToTheNextSide) {
  struct Case {
    std::uint64_t seed;
    double edge;
  };
  for (const Case c : {Case{10, 0.36}, Case{26, 0.39}}) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", edge " << c.edge);
    History h(600);
    SplitMix64 random(c.seed);
    for (std::size_t i = 0; i < 600; ++i) {
      spreadFacts(h, i, random);
      const bool young = i % 3 == 0;
      if (young)
        for (std::size_t row = 0; row < h.columns.size(); ++row)
          if (row != kHour) h.columns[row][i] = std::nullopt;
      h.columns[kAge][i] = young ? 1800 : 100000 + uniform(random) * 1e6;
      h.results[i] = (uniform(random) - 0.5) * 6 + (young ? -8 : (*h.columns[kHour][i] < 12 ? -c.edge : c.edge));
    }
    const auto alone = TradeTypes::grow(h.columns, h.results, RoundBlocks{1});
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0].positions, positions(600, 3, 0));
    EXPECT_EQ(alone[1].positions.size(), 400u);
    EXPECT_EQ(TradeTypes::grow(h.columns, h.results, RoundBlocks{8, 32}), alone);
  }
}

// A tree grown only until some leaf gives that leaf and those before it as the whole tree
// does, and grows nothing after it: stopped at the young leaf, the old side's tests never
// run; stopped inside the old side, its split is the one tested from where the young
// side's shuffles left the generator.
TEST(TradeTypes, ATreeGrownUntilALeafGivesTheWholeTreesLeavesUpToIt) {
  const History h = hourEdges();
  const auto whole = TradeTypes::grow(h.columns, h.results);
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t last = 1; last <= whole.size(); ++last) {
    SCOPED_TRACE(last);
    std::size_t asked = 0;
    const TradeTypes::Enough enough = [&](const std::vector<TradeTypes::Leaf>& leaves) {
      ++asked;
      return leaves.size() == last;
    };
    const auto grown = TradeTypes::growUntil(h.columns, h.results, enough);
    EXPECT_EQ(grown, std::vector<TradeTypes::Leaf>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(last)));
    EXPECT_EQ(asked, last);  // asked once per leaf, and never again once enough
  }
  // Never enough: the whole tree.
  EXPECT_EQ(TradeTypes::growUntil(h.columns, h.results, [](const auto&) { return false; }), whole);
}

// A tree grown for some leaves stops as soon as none of them can still come: once the old
// side has chosen its hour split, a search for the young leaf alone, or for a leaf of the
// old side that split rules out, ends there with the young leaf; a leaf the root's split
// rules out ends it at the root with none. A wanted leaf on the old side, waiting while the
// young side grows, keeps the young side's tests and the rest of the tree in, and so does
// the old side itself, which its own tests could still leave unsplit.
TEST(TradeTypes, ATreeGrownForSomeLeavesStopsOnceNoneOfThemCanCome) {
  const History h = hourEdges();
  const auto whole = TradeTypes::grow(h.columns, h.results);
  ASSERT_EQ(whole.size(), 3u);
  ASSERT_EQ(whole[1].conditions.size(), 2u);
  const TradeType::Condition old = whole[1].conditions[0];
  const auto upTo = [&](std::size_t n) {
    return std::vector<TradeTypes::Leaf>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
  };
  const struct {
    const char* name;
    std::vector<std::vector<TradeType::Condition>> wanted;
    std::vector<TradeTypes::Leaf> leaves;
    bool whole;
  } cases[] = {
      {"the young leaf", {whole[0].conditions}, upTo(1), false},
      {"the old side unsplit, as it would be had its tests failed", {{old}}, whole, true},
      {"an old leaf of another split", {{old, condition(Fact::Case::hour, Op::lt, 6, Unit::number)}}, upTo(1), false},
      {"no leaf under the root's split", {{condition(Fact::Case::hour, Op::lt, 6, Unit::number)}}, {}, false},
      {"the last leaf", {whole[2].conditions}, whole, true},
      {"the young and the first old leaf", {whole[0].conditions, whole[1].conditions}, whole, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TradeTypes::Wanted wanted = [&](const std::vector<TradeType::Condition>& conditions) {
      return std::find(c.wanted.begin(), c.wanted.end(), conditions) != c.wanted.end();
    };
    const TradeTypes::Grown grown = TradeTypes::growFor(h.columns, h.results, {}, wanted);
    EXPECT_EQ(grown.leaves, c.leaves);
    EXPECT_EQ(grown.whole, c.whole);
  }
  // Asked for every leaf, the whole tree.
  const TradeTypes::Grown every =
      TradeTypes::growFor(h.columns, h.results, {}, [](const auto& conditions) { return !conditions.empty(); });
  EXPECT_EQ(every.leaves, whole);
  EXPECT_TRUE(every.whole);
}

TEST(TradeTypes, APlantedSplitInTheTripsIsFoundAsTokenAgeUnderAnHour) {
  std::vector<RoundTrip> trips = typedTrips(100);
  RoundTrip open = trips[0];  // neither an open trip nor an unscored close is ever typed
  open.asset.address = "0xopen";
  open.closedAt.reset();
  RoundTrip unscored = trips[1];
  unscored.asset.address = "0xtransfer";
  unscored.endedByTransfer = true;
  trips.push_back(open);
  trips.push_back(unscored);

  const auto types = TradeTypes::find(trips, Calendar::utc());
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].type.letter, "A");
  EXPECT_EQ(types[0].type.text(), "token.age < 1h");
  EXPECT_EQ(types[0].type.id, "e3898dcad93ba688");
  EXPECT_EQ(types[0].ids, idsOf(typedTrips(100), 0));
  EXPECT_EQ(types[1].type.letter, "B");
  EXPECT_EQ(types[1].type.text(), "token.age >= 1h");
  EXPECT_EQ(types[1].type.id, "7f526be622ca71ad");
  EXPECT_EQ(types[1].ids, idsOf(typedTrips(100), 1));
  EXPECT_EQ(TradeTypes::find(trips, Calendar::utc()), types);
}

// A search for some types gives those of the whole search, letter and trades included:
// the first type alone (the other is never grown), the last alone, both, and none for an
// id no type has or for no ids at all.
TEST(TradeTypes, ASearchForSomeTypesGivesThemAsTheWholeSearchDoes) {
  const std::vector<RoundTrip> trips = typedTrips(100);
  const std::shared_ptr<const FactBook> book = FactBook::over(trips, Calendar::utc(), FactBook::Context{});
  const TradeTypes::Found whole = TradeTypes::find(*book);
  ASSERT_EQ(whole.size(), 2u);
  const std::string& a = whole[0].type.id;
  const std::string& b = whole[1].type.id;
  const struct {
    std::set<std::string> wanted;
    TradeTypes::Found found;
  } cases[] = {
      {{a}, {whole[0]}},
      {{b}, {whole[1]}},
      {{a, b}, whole},
      {{"0", b}, {whole[1]}},
      {{"0"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wanted));
    TradeTypes::forgetKept();  // grown anew, not read from the whole search's tree
    EXPECT_EQ(TradeTypes::find(*book, c.wanted), c.found);
  }
  TradeTypes::forgetKept();
  EXPECT_EQ(TradeTypes::find(*book, {b}).front().type.letter, "B");
}

// Ids copied from a table of the book's trips are the ids the search builds: over trips
// picked out of a longer list, whose table numbers them apart from their rows, with one id
// repeated, and with a trade the table does not hold (its type's ids then built), for the
// whole search and for a search of one type.
TEST(TradeTypes, TypesIdsTakenFromATableAreTheIdsTheSearchBuilds) {
  std::vector<RoundTrip> all = typedTrips(6, Network::base(), 1'600'000'000.0);
  for (const RoundTrip& trip : typedTrips(100)) all.push_back(trip);
  all.push_back(all[10]);  // a young trade twice: one id for two trips
  std::vector<std::size_t> rows;
  std::vector<const RoundTrip*> picked;
  for (std::size_t row = all.size(); row-- > 6;) {  // from the end, so no row is its number
    rows.push_back(row);
    picked.push_back(&all[row]);
  }
  const TripTable table = TripTable::subset(TripTable::of(all), rows);
  ASSERT_FALSE(table.distinct());
  const std::shared_ptr<const FactBook> book = FactBook::over(TripView(picked), Calendar::utc(), FactBook::Context{});
  const TradeTypes::Found built = TradeTypes::find(*book);
  ASSERT_EQ(built.size(), 2u);
  ASSERT_EQ(built[0].ids.size() + 1, built[0].trades.size());

  const RoundTrip* missing = nullptr;
  const TradeTypes::RowOf rowOf = [&](const RoundTrip& trip) -> std::optional<std::uint32_t> {
    const auto at = std::find(picked.begin(), picked.end(), &trip);
    if (at == picked.end() || &trip == missing) return std::nullopt;
    return static_cast<std::uint32_t>(at - picked.begin());
  };
  const TradeTypes::TableIDs ids{table, rowOf};
  for (const RoundTrip* without : {static_cast<const RoundTrip*>(nullptr), &built[1].trades[3]}) {
    SCOPED_TRACE(without ? "a trade without a row" : "every trade at its row");
    missing = without;
    const TradeTypes::Found copied = TradeTypes::find(*book, ids);
    ASSERT_EQ(copied.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(copied[k], built[k]);
      EXPECT_EQ(copied[k].ids, built[k].ids);
    }
    EXPECT_EQ(TradeTypes::find(*book, {built[1].type.id}, ids), TradeTypes::Found{built[1]});
  }
}

// Types found again over the same trades come from the tree kept of the first search; a
// tree grown only as far as one type is grown on for a later one, and trades that differ
// in one result or one fact are searched afresh.
TEST(TradeTypes, ATreeKeptFromAnEarlierSearchAnswersOnlyForTheSameTrades) {
  const std::vector<RoundTrip> trips = typedTrips(140);
  const std::shared_ptr<const FactBook> book = FactBook::over(trips, Calendar::utc(), FactBook::Context{});
  const std::string young = "e3898dcad93ba688";  // token.age < 1h
  const std::string old = "7f526be622ca71ad";    // token.age >= 1h

  // The first search over these trades stops at the young type, then goes on for the old one.
  const TradeTypes::Found first = TradeTypes::find(*book, {young});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].type.letter, "A");
  EXPECT_EQ(first[0].ids, idsOf(trips, 0));
  const TradeTypes::Found second = TradeTypes::find(*book, {old});
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].type.letter, "B");
  EXPECT_EQ(second[0].ids, idsOf(trips, 1));
  const TradeTypes::Found whole = TradeTypes::find(*book);
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0], first[0]);
  EXPECT_EQ(whole[1], second[0]);
  // A fresh book over equal trades reads the kept tree, with the same answer.
  EXPECT_EQ(TradeTypes::find(*FactBook::over(trips, Calendar::utc(), FactBook::Context{})), whole);

  // Every result the same: no split holds, whatever was kept for the trades before.
  std::vector<RoundTrip> flat = trips;
  for (RoundTrip& trip : flat) trip.proceeds = 100;
  EXPECT_TRUE(TradeTypes::find(flat, Calendar::utc()).empty());
  // Every token of one age: nothing to split on either.
  std::vector<RoundTrip> sameAge = trips;
  for (RoundTrip& trip : sameAge) trip.tokenAgeAtEntry = 100000;
  EXPECT_TRUE(TradeTypes::find(sameAge, Calendar::utc()).empty());
  // One result moved by a cent is other trades: the search runs again and still finds both.
  std::vector<RoundTrip> moved = trips;
  moved[3].proceeds += 0.01;
  const TradeTypes::Found again = TradeTypes::find(moved, Calendar::utc());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].ids, idsOf(trips, 0));
}

TEST(TradeTypes, FiftyNineScoredTradesGiveNoTypesWhateverElseIsThere) {
  std::vector<RoundTrip> trips = typedTrips(59);
  for (int i = 0; i < 30; ++i) {
    RoundTrip open = typedTrips(1, Network::base(), 1'800'000'000.0 + i * 7200.0)[0];
    open.closedAt.reset();
    trips.push_back(open);
  }
  EXPECT_TRUE(TradeTypes::find(trips, Calendar::utc()).empty());
  EXPECT_TRUE(TradeTypes::stats(trips, {}, Calendar::utc()).empty());
  EXPECT_EQ(TradeTypes::find(typedTrips(60), Calendar::utc()).size(), 2u);
}

TEST(TradeTypes, StatsTypeEachNetworkApartWhenThereAreTwo) {
  std::vector<RoundTrip> trips = typedTrips(100);
  const std::vector<RoundTrip> solana = typedTrips(80, Network::solana(), 1'710'000'000.0);
  trips.insert(trips.end(), solana.begin(), solana.end());

  const std::vector<TypeStats> apart = TradeTypes::stats(trips, {Network::solana(), Network::base()}, Calendar::utc());
  ASSERT_EQ(apart.size(), 4u);
  EXPECT_EQ(apart[0].id(), "solana.e3898dcad93ba688");
  EXPECT_EQ(apart[0].type.letter, "A");
  EXPECT_EQ(apart[2].id(), "base.e3898dcad93ba688");
  EXPECT_EQ(apart[2].type.letter, "A");  // letters start again on every network
  EXPECT_EQ(apart[3].id(), "base.7f526be622ca71ad");
  double young = 0;
  for (std::size_t i = 0; i < 100; i += 2) young += trips[i].realizedPnL();
  EXPECT_EQ(apart[2].trades, 50);
  EXPECT_EQ(apart[2].wins, 0);
  EXPECT_DOUBLE_EQ(apart[2].pnl, young);
  EXPECT_EQ(apart[3].wins, 50);
  EXPECT_EQ(apart[3].ids, idsOf(typedTrips(100), 1));

  const std::vector<TypeStats> together = TradeTypes::stats(trips, {Network::base()}, Calendar::utc());
  ASSERT_EQ(together.size(), 2u);
  EXPECT_FALSE(together[0].network);
  EXPECT_EQ(together[0].id(), "e3898dcad93ba688");
  EXPECT_EQ(together[0].trades, 90);
}

TEST(TradeTypes, StatsCountAScoredTripOfTheTypeOncePerIdTheFirstOfItsId) {
  // A later trip with an earlier one's id counts as nothing; an open trip of the type counts
  // as nothing either, and an id no trip has is kept in the type's ids all the same.
  std::vector<RoundTrip> group = typedTrips(6);
  RoundTrip again = group[2];
  again.proceeds = 500;
  group.push_back(again);
  RoundTrip open = typedTrips(8)[7];
  open.closedAt.reset();
  group.push_back(open);
  ASSERT_EQ(group[6].id(), group[2].id());
  TradeType type;
  type.letter = "A";
  type.id = "t";
  const std::set<std::string> ids{group[5].id(), group[2].id(), group[0].id(), open.id(), "nothing"};
  const std::vector<TypeStats> stats = TradeTypes::statsOf(group, Network::base(), {{type, ids}});
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].network, Network::base());
  EXPECT_EQ(stats[0].trades, 3);
  EXPECT_EQ(stats[0].wins, (group[0].realizedPnL() > 0) + (group[2].realizedPnL() > 0) + (group[5].realizedPnL() > 0));
  EXPECT_EQ(stats[0].pnl, group[0].realizedPnL() + group[2].realizedPnL() + group[5].realizedPnL());  // in the group's order
  EXPECT_EQ(stats[0].ids, ids);
}

TEST(TradeTypes, StatsReadATypesTradesAtTheirRowsAsByTheirIds) {
  // A later scored trip with an earlier one's id and an open trip: the types found over the
  // group itself count the same read at their trades' rows as looked up by id, and a type
  // with a trade of another list is looked up by id.
  std::vector<RoundTrip> group = typedTrips(100);
  const RoundTrip again = group[4];
  group.push_back(again);
  RoundTrip open = group[7];
  open.openedAt += 60;
  open.closedAt.reset();
  group.insert(group.begin() + 20, open);
  const TripTable table = TripTable::of(group);
  const TripPositions positions(group);
  const TradeTypes::RowOf rowOf = [&](const RoundTrip& trip) -> std::optional<std::uint32_t> {
    if (const std::optional<std::size_t> at = positions.of(&trip)) return static_cast<std::uint32_t>(*at);
    return std::nullopt;
  };
  const TradeTypes::Found types = TradeTypes::find(group, Calendar::utc());
  ASSERT_FALSE(types.empty());
  ASSERT_TRUE(positions.of(&types[0].trades.front()));
  const std::vector<TypeStats> byIds = TradeTypes::statsOf(group, table, std::nullopt, types);
  EXPECT_EQ(TradeTypes::statsOf(group, table, std::nullopt, types, rowOf), byIds);
  std::size_t counted = 0;
  for (const TypeStats& type : byIds) counted += static_cast<std::size_t>(type.trades);
  EXPECT_EQ(counted, 100u);  // the repeated id and the open trip count as nothing

  const std::vector<RoundTrip> copies = group;
  TradeTypes::Found mixed = types;
  mixed[0].trades = {};
  for (std::size_t i = 0; i < types[0].trades.size(); ++i)
    mixed[0].trades.push_back(i == 0 ? copies[*positions.of(&types[0].trades[0])] : types[0].trades[i]);
  EXPECT_EQ(TradeTypes::statsOf(group, table, std::nullopt, mixed, rowOf), byIds);
}

TEST(TradeTypes, AReviewCarriesItsTypesAndTheSpreadNote) {
  Fmt::setCurrentLocale("en_US");
  Review review;
  review.trips = typedTrips(100);
  Insight earlier;
  earlier.id = "edge";
  review.insights = {earlier};
  TradeTypes::addTo(review, TradeTypes::stats(review.trips, {}, Calendar::utc()));
  ASSERT_TRUE(review.byType);
  ASSERT_EQ(review.byType->size(), 2u);
  ASSERT_EQ(review.insights.size(), 2u);
  EXPECT_EQ(review.insights[1].id, "types");
  EXPECT_TRUE(review.insights[1].detail.starts_with("Type B (token.age >= 1h): 50 trades, $"));

  Review few;
  few.trips = typedTrips(20);
  TradeTypes::addTo(few, TradeTypes::stats(few.trips, {}, Calendar::utc()));
  ASSERT_TRUE(few.byType);  // typed, with nothing found
  EXPECT_TRUE(few.byType->empty());
  EXPECT_TRUE(few.insights.empty());
}

class TypeSpread : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }

  static TypeStats stats(std::string letter, std::string text, std::int64_t trades, double pnl) {
    TypeStats s;
    s.type.letter = std::move(letter);
    s.type.conditions = {condition(Fact::Case::tokenAge, text == "young" ? Op::lt : Op::ge, 3600, Unit::seconds)};
    s.trades = trades;
    s.pnl = pnl;
    return s;
  }
};

TEST_F(TypeSpread, ANoteOnlyWhenOneTypeMadeAndAnotherLostHalfACent) {
  const auto note = TradeTypes::spreadInsight({stats("A", "young", 12, -10), stats("B", "old", 30, 10)});
  ASSERT_TRUE(note);
  EXPECT_EQ(note->id, "types");
  EXPECT_EQ(note->kind, Insight::Kind::note);
  EXPECT_EQ(note->title, "One trade type makes money and another loses it");
  EXPECT_EQ(note->detail,
            "Type B (token.age >= 1h): 30 trades, $10.00. Type A (token.age < 1h): 12 trades, −$10.00.");
  EXPECT_FALSE(note->impactUSD || note->advice || note->network || note->replay || note->spec);

  EXPECT_FALSE(TradeTypes::spreadInsight({stats("A", "young", 1, 10), stats("B", "old", 1, -0.004)}));
  EXPECT_FALSE(TradeTypes::spreadInsight({stats("A", "young", 1, 0.004), stats("B", "old", 1, -5)}));
  EXPECT_TRUE(TradeTypes::spreadInsight({stats("A", "young", 1, 0.005), stats("B", "old", 1, -0.005)}));
  EXPECT_FALSE(TradeTypes::spreadInsight({stats("A", "young", 1, 10)}));
  EXPECT_FALSE(TradeTypes::spreadInsight({}));
}

}  // namespace trade_types_tests
}  // namespace
}  // namespace qx
