/*
 * Compares a trader's own trips with buying the field blind, both run under the same exit rules.
 * The helpers build trips, type statistics and adopted rules with round numbers, so the expected
 * returns can be worked out by hand. A question finds its statistics by type and network, the
 * statistics pick the trader's trips by id, and the file's entries for that type become blind
 * trips. From these two sets come the two spreads and the gap between them. The tests also fix
 * what is left out: unusable trips, questions with nothing to compare and rules that are not
 * exits.
 */
#include <gtest/gtest.h>

#include "Regimes/FieldResults.h"

namespace qx {
namespace {
namespace field_results_tests {

using Field::Ask;
using Field::Entry;
using Field::File;

// All trips and buys start shortly after this time, and kNow lies 500'000 seconds later, so every
// horizon used here has already passed.
constexpr double kOpen = 1'700'000'000;
const Date kNow = 1'700'500'000;

/// A closed trip of `invested` that made `result`, held ten minutes.
RoundTrip ownTrip(const Network& network, Date open, double result, double invested = 100) {
  RoundTrip trip;
  trip.asset = AssetID::token(network, network == Network::solana() ? "Mint111" : "0x00000000000000000000000000000000000000aa");
  trip.openedAt = open;
  trip.closedAt = open + 600;
  trip.invested = invested;
  // The cost equals the sum invested, so a trip's return is result divided by invested: 20 on 100
  // gives 0.2.
  trip.costOfSold = invested;
  trip.proceeds = invested + result;
  trip.peak = 1;
  return trip;
}

TypeStats stats(const std::string& id, std::optional<Network> network, const std::vector<RoundTrip>& trips) {
  TypeStats out;
  out.type.id = id;
  out.type.letter = "A";
  out.network = network;
  // The ids are the link between statistics and trips. A trip whose id is missing here does not
  // count for the type, even if it is in the trader's list.
  for (const auto& trip : trips) out.ids.insert(trip.id());
  return out;
}

Ask question(const std::string& type, double horizon = 7200) {
  Ask ask;
  ask.type = type;
  ask.letter = "C";
  ask.text = "token.age < 1h";
  ask.chain = "solana";
  ask.windows = {{kOpen, kOpen + 3600}};
  ask.horizon = horizon;
  ask.dropped = {"token.cap < $100k"};
  return ask;
}

AdoptedRule rule(RuleSpec spec, std::string name, std::optional<Network> network = std::nullopt) {
  AdoptedRule out;
  // Copied before name is moved from two lines below; the other way round the id could end up
  // empty.
  out.id = name;
  out.spec = std::move(spec);
  out.name = std::move(name);
  // No network means that the rule applies to all networks.
  out.network = network;
  return out;
}

/// A field buy worth 2 at once and 3 an hour later.
const Entry kRise{"FieldMint1111111111111111111111111111111111", kOpen + 100, {{0, 2}, {3600, 3}}};

// The own trips return 20/100 = 0.2 and -30/300 = -0.1. The types are built from own, so own must
// be declared first, and a test that replaces own has to rebuild types too, or the ids no longer
// fit.
class FieldResultsTest : public ::testing::Test {
 protected:
  Calendar calendar = Calendar::utc();
  std::vector<RoundTrip> own{ownTrip(Network::solana(), kOpen, 20, 100), ownTrip(Network::solana(), kOpen + 900, -30, 300)};
  std::vector<TypeStats> types{stats("t1", Network::solana(), own)};

  std::vector<Field::Result> compare(const File& file, const std::vector<AdoptedRule>& adopted = {}) const {
    return Field::results(file, own, types, adopted, calendar, kNow);
  }
};

TEST_F(FieldResultsTest, BuyingTheFieldBlindHoldsTheLastPriceToTheHorizon) {
  const auto trip = Field::blindTrip(kRise, 200, Network::solana(), 7200);
  ASSERT_TRUE(trip);
  ASSERT_TRUE(trip->path);
  std::vector<Date> times;
  for (const auto& sample : trip->path->samples) times.push_back(sample.time);
  // The offsets 0 and 3600 are counted from the buy at kOpen + 100. The third sample is added at
  // the horizon of 7200 and repeats the last price.
  EXPECT_EQ(times, (std::vector<Date>{kOpen + 100, kOpen + 3700, kOpen + 7300}));
  // Returns are relative to the first price: 3 / 2 - 1 = 0.5, so the 200 invested come back as
  // 300.
  EXPECT_EQ(trip->path->returns, (std::vector<double>{0, 0.5, 0.5}));
  EXPECT_EQ(trip->closedAt, kOpen + 7300);
  EXPECT_DOUBLE_EQ(trip->proceeds, 300);
  EXPECT_EQ(trip->costOfSold, 200);
  EXPECT_EQ(trip->asset.network, Network::solana());

  // Points past the horizon do not count, and one point is no path.
  Entry late = kRise;
  late.points.push_back({9000, 10});
  EXPECT_EQ(Field::blindTrip(late, 200, Network::solana(), 7200)->proceeds, trip->proceeds);
  // A horizon of 3000 cuts off the point at 3600 and leaves one, so there is no trip.
  EXPECT_FALSE(Field::blindTrip(kRise, 200, Network::solana(), 3000));
  // A last point on the horizon itself counts and needs no flat tail.
  const auto exact = Field::blindTrip(kRise, 200, Network::solana(), 3600);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->path->samples.size(), 2u);
  EXPECT_DOUBLE_EQ(exact->proceeds, 300);
  // The wrapped coin is the network's own.
  Entry wrapped = kRise;
  wrapped.token = "So11111111111111111111111111111111111111112";
  EXPECT_TRUE(Field::blindTrip(wrapped, 1, Network::solana(), 7200)->asset.isNative());
}

TEST_F(FieldResultsTest, SetsTheTradersOwnTripsAgainstTheFieldUnderTheSameExits) {
  const File file({"w"}, kNow, {question("solana.t1")}, {{"solana.t1", {kRise}}});

  // Without exit rules the blind buy returns its last move.
  const auto plain = compare(file);
  ASSERT_EQ(plain.size(), 1u);
  // With a single return the mean and both ends of the range coincide at 0.5.
  EXPECT_EQ(plain[0].blind, (Field::Spread{1, 0.5, 0.5, 0.5}));
  EXPECT_TRUE(plain[0].exits.empty());

  // A time stop of 30 minutes sells the blind buy halfway up its first hour; the own trips,
  // held ten minutes, keep their results. A profit target for another network is left out.
  const auto ruled = compare(file, {rule(RuleSpec{rule_kind::TimeStop{1800}}, "Half-hour stop"),
                                    rule(RuleSpec{rule_kind::TakeProfit{0.1}}, "Base target", Network::base()),
                                    rule(RuleSpec{rule_kind::Cooldown{3600}}, "Cool-down")});
  ASSERT_EQ(ruled.size(), 1u);
  const auto& result = ruled[0];
  EXPECT_EQ(result.type, "solana.t1");
  EXPECT_EQ(result.letter, "C");
  EXPECT_EQ(result.text, "token.age < 1h");
  EXPECT_EQ(result.dropped, (std::vector<std::string>{"token.cap < $100k"}));
  EXPECT_EQ(result.horizon, 7200);
  // The cool-down is missing as well, since it does not decide when to sell.
  EXPECT_EQ(result.exits, (std::vector<std::string>{"Half-hour stop"}));
  EXPECT_EQ(result.blind.n, 1);
  // The stop at 1800 seconds falls between the prices 2 at 0 and 3 at 3600. The price there is
  // interpolated as 2.5, a return of 0.25.
  EXPECT_NEAR(result.blind.mean, 0.25, 1e-12);
  EXPECT_EQ(result.own.n, 2);
  // Trips count equally whatever their size: (0.2 - 0.1) / 2 = 0.05. Weighting by money would give
  // -10 / 400 instead.
  EXPECT_NEAR(result.own.mean, (0.2 - 0.1) / 2, 1e-12);
  EXPECT_LE(result.own.low, result.own.mean);
  EXPECT_GE(result.own.high, result.own.mean);
  ASSERT_TRUE(result.gap);
  // The gap is own minus blind, so a negative value means that the blind buys did better.
  EXPECT_NEAR(result.gap->value, 0.05 - 0.25, 1e-12);
  EXPECT_LE(result.gap->low, result.gap->value);
  EXPECT_GE(result.gap->high, result.gap->value);
  EXPECT_EQ(result.gap->days, 0);
  EXPECT_FALSE(result.gap->upperBound);

  // Every range is seeded from its key, so the same inputs give the same answer.
  EXPECT_EQ(compare(file, {rule(RuleSpec{rule_kind::TimeStop{1800}}, "Half-hour stop")}), ruled);
}

TEST_F(FieldResultsTest, OnlyClosedSoldTripsWithACostAndLittleUnmatchedAreTheTradersOwn) {
  // From here each trip departs from a good one in a single field, so its exclusion can be put
  // down to that field.
  auto open = ownTrip(Network::solana(), kOpen + 1000, 5);
  open.closedAt.reset();
  auto transferred = ownTrip(Network::solana(), kOpen + 2000, 5);
  transferred.endedByTransfer = true;
  auto costless = ownTrip(Network::solana(), kOpen + 3000, 5);
  costless.costOfSold = 0;
  auto unmatched = ownTrip(Network::solana(), kOpen + 4000, 5);
  unmatched.unmatchedQty = 0.06;
  auto edge = ownTrip(Network::solana(), kOpen + 5000, 5);
  // The limit itself is still accepted: 0.05 counts and 0.06 does not, on trips whose peak is 1.
  edge.unmatchedQty = 0.05;
  own = {ownTrip(Network::solana(), kOpen, 20), open, transferred, costless, unmatched, edge};
  // Built before the last trip is added, so that trip's id is not among the type's ids.
  types = {stats("t1", Network::solana(), own)};
  own.push_back(ownTrip(Network::solana(), kOpen + 6000, 50));  // not of the type
  const auto found = compare(File({"w"}, kNow, {question("solana.t1")}, {{"solana.t1", {kRise}}}));
  ASSERT_EQ(found.size(), 1u);
  // The first trip and the one at the limit remain, with returns of 0.2 and 5/100 = 0.05.
  EXPECT_EQ(found[0].own.n, 2);
  EXPECT_NEAR(found[0].own.mean, (0.2 + 0.05) / 2, 1e-12);
}

TEST_F(FieldResultsTest, AQuestionMatchesTheFirstStatisticsOfItsTypeAndNetwork) {
  // One trip here against two in own, so the count in the result reveals which statistics were
  // chosen.
  const std::vector<RoundTrip> first{own[0]};
  struct Case {
    const char* what;
    std::string asked;
    std::vector<TypeStats> types;
    std::optional<std::int64_t> ownTrips;  // none: no result
  };
  // The name asked for is the network and the type joined by a dot. A name without a network
  // matches just the statistics that have none, not those of a single network.
  const std::vector<Case> cases{
      {"network and type", "solana.t1", {stats("t1", Network::base(), own), stats("t1", Network::solana(), own)}, 2},
      {"the first match wins", "solana.t1", {stats("t1", Network::solana(), first), stats("t1", Network::solana(), own)}, 1},
      {"a type alone matches only all networks", "t1", {stats("t1", Network::solana(), own), stats("t1", std::nullopt, first)}, 1},
      {"no statistics of the type", "t1", {stats("t1", Network::solana(), own)}, std::nullopt},
      {"statistics without own trips", "t2", {stats("t2", std::nullopt, {})}, std::nullopt},
  };
  for (const auto& c : cases) {
    const File file({"w"}, kNow, {question(c.asked)}, {{c.asked, {kRise}}});
    const auto found = Field::results(file, own, c.types, {}, calendar, kNow);
    if (!c.ownTrips) {
      EXPECT_TRUE(found.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.what;
    EXPECT_EQ(found[0].own.n, *c.ownTrips) << c.what;
  }
}

TEST_F(FieldResultsTest, QuestionsWithoutBlindReturnsLeaveNoPlaceholder) {
  types.push_back(stats("t2", Network::solana(), own));
  types.push_back(stats("t3", Network::solana(), own));
  // The second point at 8000 lies beyond the horizon of 7200, which leaves one usable point.
  const Entry onePoint{"FieldMint2", kOpen, {{0, 1}, {8000, 2}}};
  // Prices of zero and below are unusable, so again a single point remains, and the type t2 has no
  // blind trip at all.
  const Entry badPrices{"FieldMint3", kOpen, {{0, 0}, {60, -1}, {120, 1}}};
  const File file({"w"}, kNow, {question("solana.t3"), question("solana.t2"), question("solana.none"), question("solana.t1")},
                  {{"solana.t2", {onePoint, badPrices}}, {"solana.t1", {kRise}}, {"solana.t3", {kRise, onePoint}}});
  const auto found = compare(file);
  // Of four questions two remain: t2 has no blind return, and "none" has neither entries nor
  // statistics. The results follow the order of the questions, so t3 comes before t1 although the
  // types list t1 first.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].type, "solana.t3");
  // The entry without a path is skipped on its own and does not cost t3 its good one.
  EXPECT_EQ(found[0].blind.n, 1);
  EXPECT_EQ(found[1].type, "solana.t1");
}

TEST(FieldExits, AreTheFourExitKindsForTheNetworkOrForAll) {
  const std::vector<AdoptedRule> adopted{
      rule(RuleSpec{rule_kind::TakeProfit{0.5}}, "Everywhere"),
      rule(RuleSpec{rule_kind::PriceStop{0.2}}, "On Base", Network::base()),
      rule(RuleSpec{rule_kind::TrailingStop{0.1, 0.2}}, "On Solana", Network::solana()),
      rule(RuleSpec{rule_kind::Cooldown{60}}, "Not an exit"),
      rule(RuleSpec{rule_kind::TimeStop{600}}, "Time"),
  };
  const auto names = [&](const std::optional<Network>& network) {
    std::vector<std::string> out;
    // Collects the names in the order returned, so the checks below also prove that the adopted
    // order is kept.
    for (const auto& found : Field::exits(adopted, network)) out.push_back(found.name);
    return out;
  };
  EXPECT_EQ(names(Network::solana()), (std::vector<std::string>{"Everywhere", "On Solana", "Time"}));
  EXPECT_EQ(names(Network::base()), (std::vector<std::string>{"Everywhere", "On Base", "Time"}));
  // Without a network, rules tied to one are left out; they are not treated as applying
  // everywhere.
  EXPECT_EQ(names(std::nullopt), (std::vector<std::string>{"Everywhere", "Time"}));
}

}  // namespace field_results_tests
}  // namespace
}  // namespace qx
