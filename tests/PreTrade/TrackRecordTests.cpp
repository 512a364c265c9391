// The track record a buy is held against, and the execution card's record and book lines.

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "PreTrade/CardLines.h"
#include "PreTrade/TrackRecord.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {
namespace track_record_tests {

constexpr Date kStart = 1'750'000'000;

/// A scored trip opened `n` hours after the start and closed `closeAfter` seconds later.
RoundTrip trip(int n, double result, double closeAfter = 600) {
  // Openings are an hour apart and the usual close comes after ten minutes, so trips close in the
  // order they opened unless closeAfter is longer than the gap.
  const Date opened = kStart + n * 3'600.0;
  return testing_trips::trip("T" + std::to_string(n), opened, opened + closeAfter, result);
}

TraderState drifted(double drift) {
  TraderState state;
  state.drift = drift;
  return state;
}

// A function-local static, so the returned reference stays valid for the calls and comparisons
// that use it.
const Origin& site() {
  static const Origin origin(Origin::Kind::site, "pump.fun", "Board");
  return origin;
}

class TrackRecordTest : public ::testing::Test {
 protected:
  // The lines under test hold formatted amounts and percentages, which depend on the current
  // locale.
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
  void TearDown() override { Fmt::setCurrentLocale(saved_); }

 private:
  // Read during construction, ahead of SetUp, so TearDown can restore what was set before.
  std::string saved_ = Fmt::currentLocale();
};

TEST_F(TrackRecordTest, FewerThanFiveScoredTradesGiveNoRecord) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 4; ++i) trips.push_back(trip(i, 10));
  RoundTrip open = trip(4, 0);
  // The list holds five trips now, but the open one has no result and does not count towards the
  // five.
  open.closedAt.reset();
  trips.push_back(open);
  // After the trips and their stamps come the facts to match, in the order origin, thesis, known
  // maker, regime, drift. An empty one is not asked for.
  EXPECT_FALSE(TrackRecord::match(trips, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  trips.push_back(trip(5, -20));
  const auto record = TrackRecord::match(trips, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->dimensions.empty());
  EXPECT_EQ(record->trips.size(), 5u);
  // 4 × 10 − 20 = 20.
  EXPECT_EQ(record->pnl, 20);
  EXPECT_EQ(record->line(), "Your trades: 5 trades, $20.00.");
}

TEST_F(TrackRecordTest, DimensionsAreLetGoFromTheLastUntilFiveTradesMatch) {
  // Six trips from one site, three of them stamped scalp, and two elsewhere.
  std::vector<RoundTrip> trips;
  std::map<std::string, ThesisClass> stamps;
  for (int i = 0; i < 8; ++i) {
    RoundTrip t = trip(i, i < 6 ? -5 : 50);
    // Odd trips carry another label and even ones none, while site() is labelled "Board". The six
    // still match, so the label plays no part in matching.
    if (i < 6) t.origin = Origin(Origin::Kind::site, "pump.fun", i % 2 ? std::optional<std::string>("Other label") : std::nullopt);
    if (i < 3) stamps[t.id()] = ThesisClass::scalp;
    // 0.2 and the 0.3 asked for below fall in the same calm band; the two numbers themselves are
    // not compared.
    t.setState(drifted(0.2));
    trips.push_back(t);
  }
  const auto record =
      TrackRecord::match(trips, stamps, site(), ThesisClass::scalp, false, Regime::chop, 0.3);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->dimensions.size(), 1u);
  EXPECT_EQ(record->dimensions[0], TrackRecord::Dimension{site()});
  EXPECT_EQ(record->trips.size(), 6u);
  // The two trips from elsewhere at $50 must stay out; the total is 6 × −5 = −30.
  EXPECT_EQ(record->results, std::vector<double>(6, -5));
  EXPECT_EQ(record->kinds(), std::vector<std::string>{"from pump.fun \u00B7 Board"});
  EXPECT_EQ(record->line(), "Your trades from pump.fun \u00B7 Board: 6 trades, \u2212$30.00.");

  // With the stamps on all six, origin and thesis hold; seller (no links: false) holds too,
  // and the regime, which no trip carries, is the one let go, taking the drift with it.
  for (int i = 3; i < 6; ++i) stamps[trips[i].id()] = ThesisClass::scalp;
  const auto closer = TrackRecord::match(trips, stamps, site(), ThesisClass::scalp, false, Regime::chop, 0.3);
  ASSERT_TRUE(closer);
  EXPECT_EQ(closer->kinds(),
            (std::vector<std::string>{"from pump.fun \u00B7 Board", "stamped scalp", "with no known maker"}));
  // Without a regime asked for, the drift band is kept.
  const auto calm = TrackRecord::match(trips, stamps, site(), ThesisClass::scalp, false, std::nullopt, 0.3);
  // Six trips meet the four facts asked for, so nothing has to be let go.
  ASSERT_EQ(calm->dimensions.size(), 4u);
  EXPECT_EQ(calm->kinds().back(), "with low drift");
}

TEST_F(TrackRecordTest, EachDimensionMatchesItsOwnFact) {
  // One trip gains its facts step by step, so a check holds only for the state reached at that
  // point. The empty map passed to matches stands for no stamps.
  RoundTrip t = trip(1, 5);
  using D = TrackRecord::Dimension;
  EXPECT_FALSE((D{site()}.matches(t, {}))) << "a trip without an origin";
  t.origin = Origin(Origin::Kind::site, "pump.fun", "Another label");
  EXPECT_TRUE((D{site()}.matches(t, {})));
  // The same name under another kind is another origin.
  EXPECT_FALSE((D{Origin(Origin::Kind::app, "pump.fun")}.matches(t, {})));
  // Equality is stricter than matching: the label counts here, though a trip with another label
  // matched just above.
  EXPECT_NE((D{site()}), (D{Origin(Origin::Kind::site, "pump.fun", "Another label")}));

  EXPECT_TRUE((D{false}.matches(t, {}))) << "no links is no known maker";
  // No links recorded and a count of zero both mean no known maker; a known one starts at 1.
  t.links = 0;
  EXPECT_TRUE((D{false}.matches(t, {})));
  t.links = 1;
  EXPECT_TRUE((D{true}.matches(t, {})));

  // A trip without a regime matches no request for one, unlike the maker, where the missing value
  // has a meaning.
  EXPECT_FALSE((D{Regime::chop}.matches(t, {})));
  t.regime = Regime::chop;
  EXPECT_TRUE((D{Regime::chop}.matches(t, {})));

  const D restless{StateReport::Band::restless};
  EXPECT_FALSE(restless.matches(t, {})) << "no trader-state reading";
  t.setState(TraderState{});
  EXPECT_FALSE(restless.matches(t, {})) << "a reading without a drift";
  // A band includes its lower end: below 0.5 is calm, 0.5 up to just under 1.5 restless, and 1.5
  // already drifting.
  for (const auto& [drift, band] : std::vector<std::pair<double, StateReport::Band>>{
           {0.49, StateReport::Band::calm},
           {0.5, StateReport::Band::restless},
           {1.49, StateReport::Band::restless},
           {1.5, StateReport::Band::drifting}}) {
    t.setState(drifted(drift));
    EXPECT_TRUE((D{band}.matches(t, {}))) << drift;
  }
}

TEST_F(TrackRecordTest, TheRecordRunsInOrderOfClosing) {
  // Opened first, closed last.
  std::vector<RoundTrip> trips = {trip(0, 1, 40'000), trip(1, 2), trip(2, 3), trip(3, 4), trip(4, 5)};
  const auto record = TrackRecord::match(trips, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(record);
  // The first trip closes 40,000 s after the start and the last of the others at 4 × 3,600 + 600 =
  // 15,000 s, so its result of 1 moves to the end.
  EXPECT_EQ(record->results, (std::vector<double>{2, 3, 4, 5, 1}));
  EXPECT_EQ(record->trips.back(), trips[0].id());
}

// --- Card lines --------------------------------------------------------------------------------

AdoptedRule adopted(std::string id, RuleSpec spec) {
  // The id is passed twice and must stay intact, so only the spec is moved.
  return AdoptedRule::make(id, std::move(spec), std::nullopt, id, Advice{}, kStart);
}

TEST_F(TrackRecordTest, TheBookLineSaysWhatTheRulesLimit) {
  CardLines lines;
  // This sentence stands in when there is neither a cap nor a guard nor a count of bets to tell
  // of.
  EXPECT_EQ(lines.bookLine(), "None of your active rules limit this buy.");
  lines.guards = {"stop \u221220%", "sell after 45 minutes"};
  EXPECT_EQ(lines.bookLine(), "When it fills: stop \u221220% \u00B7 sell after 45 minutes.");
  lines.allowed = 250;
  // The cap comes first because it applies before the buy, the guards only once it has filled.
  EXPECT_EQ(lines.bookLine(), "Max size right now: $250. When it fills: stop \u221220% \u00B7 sell after 45 minutes.");

  CardLines bets;
  // Shown to one decimal: 2.04 reads as 2.0 and, below, 2.96 as 3.0. A known count is enough to
  // replace the sentence about no limits.
  bets.betsNow = 2.04;
  EXPECT_EQ(bets.bookLine(), "Separate bets now: 2.0.");
  bets.betsAfter = 2.96;
  EXPECT_EQ(bets.bookLine(), "Separate bets: 2.0 now, 3.0 after.");
}

TEST_F(TrackRecordTest, TheRecordLineAddsTheMakerAndTheExitImpact) {
  CardLines lines;
  // A size alone adds nothing; the sentence about the sell needs the impact as well.
  lines.impactSize = 1'000;
  EXPECT_EQ(lines.recordLine(), "Fewer than 5 trades like this one.");
  // Zero linked losses is a known answer but gives no sentence, so only the impact shows up.
  lines.linked = 0;
  lines.exitImpact = 0.034;
  EXPECT_EQ(lines.recordLine(), "Fewer than 5 trades like this one. A $1,000 sell gives up 3.4% in the pool.");
  lines.linked = 2;
  EXPECT_EQ(lines.recordLine(),
            "Fewer than 5 trades like this one. Its maker is linked to 2 of your losses. A $1,000 sell gives up 3.4% "
            "in the pool.");
}

TEST_F(TrackRecordTest, LocalLinesComeFromTheRulesAndTheHistoryAlone) {
  const AssetID token = AssetID::token(Network::solana(), "NewMint");
  const Calendar utc = Calendar::utc();
  // Too few trades for a usual size and no cap: the impact is measured for $1,000.
  const auto bare = CardLines::local(token, "NEW", std::nullopt, {adopted("stop", RuleSpec::PriceStop{0.2})}, {}, {},
                                     std::nullopt, std::nullopt, utc, kStart);
  // 1,000 is the fallback of the size choice: a cap comes first, then the usual size from the
  // history, and both are absent here.
  EXPECT_EQ(bare.impactSize, 1'000);
  EXPECT_FALSE(bare.allowed);
  EXPECT_FALSE(bare.record);
  EXPECT_EQ(bare.guards, std::vector<std::string>{"stop \u221220%"});
  // The maker, the exit impact and the bets do not follow from rules and history, so local leaves
  // them empty.
  EXPECT_FALSE(bare.linked || bare.exitImpact || bare.betsNow || bare.betsAfter);

  std::vector<RoundTrip> trips;
  for (int i = 0; i < 6; ++i) {
    trips.push_back(trip(i, i % 2 ? 10 : -4));
    // Sizes run from 50 to 300 in steps of 50. With six values the upper median is the fourth,
    // 200, not the mean of 150 and 200.
    trips.back().invested = 50.0 * (i + 1);
  }
  TradePlan stamped;
  stamped.asset = trips[1].asset;
  // Made ten seconds before the buy of the same asset, so the plan is found as that trip's stamp.
  stamped.madeAt = trips[1].openedAt - 10;
  stamped.thesis = ThesisClass::curve;
  TradePlan unstamped;
  unstamped.asset = trips[2].asset;
  unstamped.madeAt = trips[2].openedAt - 10;
  // A stop without a thesis is a plan but no stamp, so this trip stays out of stampsByTrip.
  unstamped.stop = 0.1;
  const auto usual = CardLines::local(token, "NEW", site(), {}, trips, {stamped, unstamped}, std::nullopt, std::nullopt,
                                      utc, trips.back().openedAt + 7'200);
  EXPECT_EQ(usual.impactSize, 200) << "the upper median of $50 to $300";
  EXPECT_EQ(usual.stampsByTrip, (std::map<std::string, ThesisClass>{{trips[1].id(), ThesisClass::curve}}));
  ASSERT_TRUE(usual.record);
  EXPECT_TRUE(usual.record->dimensions.empty()) << "no trip came from the site";
  // Three wins of 10 less three losses of 4 make 18; changing invested above leaves the results as
  // they were.
  EXPECT_EQ(usual.recordLine(), "Your trades: 6 trades, $18.00.");

  const auto capped = CardLines::local(token, "NEW", std::nullopt, {adopted("cap", RuleSpec::SizeCap{0, 120})}, trips, {},
                                       std::nullopt, std::nullopt, utc, trips.back().openedAt + 7'200);
  // The rule's 120 also takes the place of the usual 200 as the size the impact is measured for,
  // since no larger buy is allowed.
  EXPECT_EQ(capped.allowed, 120);
  EXPECT_EQ(capped.impactSize, 120);
}

TEST_F(TrackRecordTest, RefiningAsksForTheMakerOnceItIsKnown) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 7; ++i) {
    trips.push_back(trip(i, 10));
    // Five trips without a linked maker just reach the number a record needs; the two with links
    // do not.
    if (i < 5) trips.back().links = 0;
    else trips.back().links = 3;
  }
  CardLines lines = CardLines::local(AssetID::token(Network::solana(), "NewMint"), "NEW", std::nullopt, {}, trips, {},
                                     std::nullopt, std::nullopt, Calendar::utc(), kStart + 100'000);
  // The fourth argument is the count of linked losses. A known 0 asks for trips with no known
  // maker, which narrows the record from seven trips to five.
  lines.refine(trips, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt);
  ASSERT_TRUE(lines.record);
  EXPECT_EQ(lines.record->kinds(), std::vector<std::string>{"with no known maker"});
  EXPECT_EQ(lines.record->trips.size(), 5u);
  EXPECT_EQ(lines.recordLine(), "Your trades with no known maker: 5 trades, $50.00.");
  // Now trips with a known maker are wanted and only two exist, so that fact is dropped and the
  // record covers the whole history again, while linked itself is kept for the sentence.
  lines.refine(trips, std::nullopt, std::nullopt, 2, std::nullopt, std::nullopt);
  EXPECT_TRUE(lines.record->dimensions.empty()) << "two linked trips are too few";
  EXPECT_EQ(lines.linked, 2);
  // An unknown count clears the earlier 2, so a second call leaves no stale maker behind.
  lines.refine(trips, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(lines.linked);
}

}  // namespace track_record_tests
}  // namespace
}  // namespace qx
