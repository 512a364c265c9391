#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Coaching/Twins.h"
#include "Regimes/Fingerprint.h"
#include "support/Fakes.h"
#include "support/SyntheticPopulation.h"

namespace qx {
namespace {

constexpr Date kNow = 1'750'000'000;
constexpr double kDay = 86'400;
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// A scored Solana trip on its own token, held an hour, costing 100.
RoundTrip trip(Date open, int token, const Network& network = Network::solana()) {
  RoundTrip t;
  t.asset = network == Network::solana()
                ? AssetID::token(network, "Mint" + std::to_string(token))
                : AssetID::token(network, "0x" + std::string(38, '0') + std::to_string(10 + token % 90));
  t.openedAt = open;
  t.closedAt = open + 3'600;
  t.invested = 100;
  t.costOfSold = 100;
  t.proceeds = 100;
  return t;
}

// The trader: `count` trips, one a day up to yesterday; bucket 0, family 0 (all Solana).
std::vector<RoundTrip> trader(int count = 30, Date first = kNow - 30 * kDay) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) trips.push_back(trip(first + i * kDay, i));
  return trips;
}

// `count` rows of the trader's cell; row i has z = i × step in every feature.
std::vector<Population::Row> cell(std::size_t count, float step = 0.001f) {
  std::vector<Population::Row> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(testpop::row(static_cast<float>(i) * step));
  return rows;
}

std::optional<People> people(const Population& population, const std::vector<Insight>& insights = {},
                             const std::map<std::string, Estimate>& ranges = {},
                             const std::vector<RoundTrip>& trips = trader()) {
  return PublicTwins::make(trips, &population, insights, ranges, Calendar::utc(), kNow);
}

Insight proposing(const std::string& id, RuleSpec rule, std::optional<Network> network = std::nullopt) {
  Insight insight;
  insight.id = id;
  insight.spec = std::move(rule);
  insight.network = std::move(network);
  return insight;
}

std::vector<const Population::Row*> pointers(const std::vector<Population::Row>& rows) {
  std::vector<const Population::Row*> out;
  for (const auto& row : rows) out.push_back(&row);
  return out;
}

TEST(Twins, WilsonIntervalAtNinetyPercent) {
  const auto none = PublicTwins::wilson(0, 100);
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.low, 0);
  EXPECT_GT(none.high, 0.01);
  const auto half = PublicTwins::wilson(50, 100);
  EXPECT_DOUBLE_EQ(half.value, 0.5);
  EXPECT_NEAR(half.low, 0.4188, 1e-4);
  EXPECT_NEAR(half.high, 0.5812, 1e-4);
  EXPECT_EQ(PublicTwins::wilson(100, 100).high, 1);
  EXPECT_EQ(PublicTwins::wilson(3, 0), (Twins::Share{0, 0, 1}));
}

TEST(Twins, NeedAPopulationAFingerprintAndAHundredComparableRows) {
  const Population hundred{testpop::header(0), cell(100)};
  EXPECT_EQ(PublicTwins::make(trader(), nullptr, {}, {}, Calendar::utc(), kNow), std::nullopt);
  EXPECT_EQ(people(hundred, {}, {}, trader(19)), std::nullopt);  // no fingerprint
  EXPECT_EQ(people(Population{testpop::header(0), cell(99)}), std::nullopt);

  // A hundred rows are all twins, though a radius of 0 covers none of them.
  const auto found = people(hundred);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->twins.count, 100);
  EXPECT_EQ(found->twins.from, "2024-01");
  EXPECT_EQ(found->twins.to, "2026-05");

  // Rows of another bucket or family are not comparable.
  auto rows = cell(99);
  rows.push_back(testpop::row(0, 1, 0));
  rows.push_back(testpop::row(0, 0, 2));
  EXPECT_EQ(people(Population{testpop::header(0), rows}), std::nullopt);
}

TEST(Twins, TakeAtMostTheThreeThousandNearest) {
  const Population population{testpop::header(1e9), cell(5'000)};
  const auto found = people(population);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->twins.count, 3'000);
}

TEST(Twins, CountResultsStillTradingAndProfitable) {
  auto rows = cell(100);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].result = static_cast<std::uint8_t>(i < 20 ? 8 : (i < 30 ? 5 : 2));
    rows[i].stillTrading = i % 2 == 0;
  }
  rows[99].result = 200;  // past the last bucket: counted in it
  const auto made = PublicTwins::twins({}, std::vector<std::size_t>{0, 10, 20, 25, 30, 99}, Population{testpop::header(), rows});
  EXPECT_EQ(made.count, 6);
  EXPECT_EQ(made.results, (std::array<std::int64_t, 9>{0, 0, 1, 0, 0, 2, 0, 0, 3}));
  EXPECT_DOUBLE_EQ(made.profitable.value, 5.0 / 6.0);
  EXPECT_DOUBLE_EQ(made.stillTrading.value, 4.0 / 6.0);
}

TEST(Twins, PriorsNeedThirtyFitsAndDiscountTheNoiseOfOneWindow) {
  auto rows = cell(100);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Time stop (kind 0): codes 6 and 10 in turn, 40 trades each, half with a later effect.
    rows[i].fits[0] = Population::Fit{static_cast<std::int8_t>(i % 2 ? 10 : 6), 0,
                                      i < 60 ? std::optional<std::int8_t>(static_cast<std::int8_t>(i % 2 ? 8 : 4))
                                             : std::nullopt,
                                      40};
    // Price stop (kind 1): only 29 wallets.
    if (i < 29) rows[i].fits[1] = Population::Fit{5, 0, 1, 40};
  }
  auto header = testpop::header();
  header.s2[0] = 2;
  header.n0[0] = 40;
  const auto twins = pointers(rows);
  const auto timeStop = PublicTwins::prior(0, twins, header);
  ASSERT_TRUE(timeStop);
  EXPECT_EQ(timeStop->kind, "timestop");
  EXPECT_EQ(timeStop->wallets, 100);
  EXPECT_DOUBLE_EQ(timeStop->center, 8);
  // Variance 400/99 ≈ 4.04 less noise 2 × 40 / 40 = 2.
  EXPECT_NEAR(timeStop->tau2, 400.0 / 99.0 - 2, 1e-12);
  ASSERT_TRUE(timeStop->effect);
  EXPECT_DOUBLE_EQ(timeStop->effect->mean, 1.5);  // effects 1 and 2 in quarters of 4 and 8
  EXPECT_NEAR(timeStop->effect->sd, std::sqrt(0.25 * 60 / 59), 1e-12);

  EXPECT_EQ(PublicTwins::prior(1, twins, header), std::nullopt);
  // Noise above the spread leaves the floor.
  header.s2[0] = 10;
  EXPECT_EQ(PublicTwins::prior(0, twins, header)->tau2, 0.25);
  // No effects unless the population says they are worth using.
  header.effectPrior = false;
  EXPECT_EQ(PublicTwins::prior(0, twins, header)->effect, std::nullopt);
  // A header without the kind's entries gives no prior rather than a read past them.
  header.s2.resize(0);
  EXPECT_EQ(PublicTwins::prior(0, twins, header), std::nullopt);
}

TEST(Twins, WeightGrowsWithTheTradersOwnTrades) {
  const auto header = testpop::header();  // s2 1, n0 40
  const Prior prior{"timestop", 50, 8, 2, std::nullopt};
  EXPECT_DOUBLE_EQ(PublicTwins::weight(prior, 0, header), 2.0 / (40 + 2));
  EXPECT_DOUBLE_EQ(PublicTwins::weight(prior, 40, header), 2.0 / (1 + 2));
  EXPECT_DOUBLE_EQ(PublicTwins::weight(Prior{"own.x", 50, 8, 2, std::nullopt}, 40, header), 1);
}

// 100 twins of the given bucket with a time-stop fit at code 10 (3,600 s), 40 trades each,
// and later effects of half and one and a half median sizes in turn (mean 1, sd ≈ 0.5).
Population withTimeStopFits(bool effectPrior = true, std::uint8_t bucket = 0) {
  auto rows = cell(100);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].bucket = bucket;
    rows[i].fits[0] = Population::Fit{10, 4, static_cast<std::int8_t>(i % 2 ? 6 : 2), 40};
  }
  return Population{testpop::header(0, effectPrior), rows};
}

TEST(Twins, BlendTheProposedSettingWithThePrior) {
  const Population population = withTimeStopFits();
  const auto found = people(population, {proposing("hold", RuleSpec{RuleSpec::TimeStop{30}}),
                                         proposing("mine", RuleSpec{RuleProgram::read("rule Quick when buy then sell after 2h")}),
                                         proposing("week", RuleSpec{RuleSpec::Weekday{2}}),
                                         proposing("cut", RuleSpec{RuleSpec::PriceStop{0.1}})});
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->priors.contains("timestop"));
  const Prior& prior = found->priors.at("timestop");
  EXPECT_EQ(prior.tau2, 0.25);

  // The trader's 30 counted trips: weight 0.25 ÷ (40 ÷ 30 + 0.25); code 0 blended with 10.
  ASSERT_TRUE(found->blends.contains("hold"));
  const Blend& blend = found->blends.at("hold");
  const double w = 0.25 / (40.0 / 30.0 + 0.25);
  EXPECT_DOUBLE_EQ(blend.weight, w);
  EXPECT_EQ(blend.wallets, 100);
  EXPECT_EQ(blend.own, RuleSpec{RuleSpec::TimeStop{30}});
  EXPECT_EQ(blend.blended, RuleSpec{RuleSpec::TimeStop{1'800}});  // code 8.4 → 8
  {
    test::LocaleScope locale("en_US");
    EXPECT_EQ(blend.line(), "Yours: " + blend.own.setting() + ". Among 100 comparable public wallets: " +
                                blend.blended.setting() + ". Your trades count for 16%.");
  }
  // A written rule, a kind with no scale and a kind with no prior get no blend.
  EXPECT_EQ(found->blends.size(), 1u);
  EXPECT_TRUE(found->support.empty());  // no estimates given
}

TEST(Twins, CountOnlyTheTradesOnTheInsightsNetwork) {
  const Population population = withTimeStopFits();
  const auto found = people(population, {proposing("base.hold", RuleSpec{RuleSpec::TimeStop{30}}, Network::base())});
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->blends.contains("base.hold"));
  EXPECT_DOUBLE_EQ(found->blends.at("base.hold").weight, 0.25 / (40.0 + 0.25));
}

TEST(Twins, SupportNeedsThePosteriorClearOfZero) {
  const Population population = withTimeStopFits();
  const std::vector<Insight> insights = {proposing("a", RuleSpec{RuleSpec::TimeStop{30}}),
                                         proposing("b", RuleSpec{RuleSpec::TimeStop{60}}),
                                         proposing("c", RuleSpec{RuleSpec::TimeStop{120}})};
  // The trader's history is 30 days, so 60 days scale it by 1; the median size is 100.
  const std::map<std::string, Estimate> ranges = {
      {"a", Estimate(200, 100, 300, 30, false)},   // +2 sizes, narrow: supported
      {"b", Estimate(-500, -600, -400, 30, false)},  // clearly harmful
      {"c", Estimate(0, 0, 0, 30, false)},          // no spread: skipped
  };
  const auto found = people(population, insights, ranges);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->support, (std::map<std::string, std::int64_t>{{"a", 100}}));
  // Without effects in the population, no support at all.
  const auto plain = people(withTimeStopFits(false), insights, ranges);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->support.empty());
  EXPECT_EQ(plain->blends.size(), 3u);
}

TEST(Twins, SpanOfTheHistoryScalesTheEstimateToSixtyDays) {
  // An estimate of no effect with a standard error of one median size: over 60 days the
  // prior carries it; over 240 days it counts four times as precise and the prior no longer
  // does. (The older first trip also moves the trader to age bucket 2.)
  const std::vector<Insight> insights = {proposing("a", RuleSpec{RuleSpec::TimeStop{30}})};
  const std::map<std::string, Estimate> ranges = {{"a", Estimate(0, -164.5, 164.5, 30, false)}};
  const auto recent = people(withTimeStopFits(), insights, ranges);
  ASSERT_TRUE(recent);
  EXPECT_TRUE(recent->support.contains("a"));
  auto trips = trader();
  trips.push_back(trip(kNow - 240 * kDay, 999));
  const auto longer = people(withTimeStopFits(true, 2), insights, ranges, trips);
  ASSERT_TRUE(longer);
  EXPECT_FALSE(longer->support.contains("a"));
}

// Rows whose profitable half differs from the rest in the given features by `gap` z.
std::vector<Population::Row> split(const std::map<std::string, float>& gaps, std::size_t profitable = 50) {
  std::vector<Population::Row> rows;
  for (std::size_t i = 0; i < 100; ++i) {
    auto row = testpop::row(0);
    const bool wins = i < profitable;
    row.result = wins ? 6 : 2;
    for (std::size_t j = 0; j < row.z.size(); ++j) row.z[j] = static_cast<float>(i % 10) * 0.1f;
    for (const auto& [key, gap] : gaps) {
      const auto j = static_cast<std::size_t>(
          std::find(Fingerprint::names().begin(), Fingerprint::names().end(), key) - Fingerprint::names().begin());
      if (wins) row.z[j] += gap;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Twins, DifferencesKeepTheThreeLargestQualifyingHabits) {
  test::LocaleScope locale("en_US");
  auto header = testpop::header();
  const std::size_t reentry = 9;
  header.scales[reentry] = 0.1;  // a share: z 1 is 10 points
  header.centers[reentry] = 0.305;
  const auto rows = split({{"reentry", -1.0f}, {"pace", -0.5f}, {"after_loss", -0.8f}, {"session_trades", -0.3f}});
  std::vector<std::optional<double>> mine(15);
  mine[reentry] = 0.25;
  const auto found = PublicTwins::findDifferences(mine, pointers(rows), header);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].feature, "reentry");
  EXPECT_EQ(found[1].feature, "after_loss");
  EXPECT_EQ(found[2].feature, "pace");
  EXPECT_GT(found[0].size, found[1].size);
  EXPECT_EQ(found[0].rule, "tokenlimit");
  EXPECT_EQ(found[0].text,
            "Profitable wallets re-entered the same token less often: 25% of their trades, vs. 35%.");
  EXPECT_EQ(found[0].mine, "You: 25%.");
  EXPECT_EQ(found[1].mine, std::nullopt);
  EXPECT_EQ(found[1].rule, "cooldown");
}

TEST(Twins, DifferencesIgnoreSmallGroupsSmallGapsAndDirectionsWithoutARule) {
  const auto header = testpop::header();
  // 29 profitable twins with a value.
  EXPECT_TRUE(PublicTwins::findDifferences({}, pointers(split({{"reentry", -1.0f}}, 29)), header).empty());
  // A gap of 0.29 standard deviations, however consistent.
  auto narrow = split({});
  for (std::size_t i = 0; i < narrow.size(); ++i) {
    narrow[i].z[9] = (i % 2 ? 1.0f : -1.0f) + (i < 50 ? -0.29f : 0.0f);
  }
  EXPECT_TRUE(PublicTwins::findDifferences({}, pointers(narrow), header).empty());
  // Profitable twins higher after a loss, or lower in token age: no rule for that direction.
  EXPECT_TRUE(PublicTwins::findDifferences({}, pointers(split({{"after_loss", 1.0f}, {"token_age", -1.0f}})), header)
                  .empty());
  // Missing values are dropped before the groups are counted.
  auto missing = split({{"reentry", -1.0f}});
  for (std::size_t i = 0; i < 25; ++i) missing[i].z[9] = kNaNf;
  EXPECT_TRUE(PublicTwins::findDifferences({}, pointers(missing), header).empty());
}

TEST(Twins, MonthTextAndSource) {
  test::LocaleScope locale("en_US");
  EXPECT_EQ(People::monthText("2025-03"), "Mar 2025");
  EXPECT_EQ(People::monthText("2025-03-01"), "2025-03-01");
  EXPECT_EQ(People::monthText("latest"), "latest");
  EXPECT_EQ(People::monthText("2025-13"), "2025-13");
  People people;
  people.twins.from = "2024-01";
  people.twins.to = "2026-05";
  EXPECT_EQ(people.source(),
            "Data: public swaps from Dune (Jan 2024 to May 2026). No addresses are bundled, and Vornacle sends "
            "nothing out.");
}

}  // namespace
}  // namespace qx
