/*
 * Exercises the price stop check, which derives a stop from the depth of the typical loss and asks
 * whether the losses beyond it weigh enough to report. Lists of costs and results become closed
 * trades, some with a price path, and the context built from them goes through the check. Several
 * tests overwrite the gross loss first, to steer the share the deep losses carry. What the replay
 * gains then decides between a leak with advice and a plain note.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class PriceStopCheck : public ::testing::Test {
 protected:
  LocaleScope english_;
};

// Cost and result are dollars, while the dip is a return, −0.2 for −20%. A loss's depth is its
// size over the cost: {200, -150} is 75% deep.
struct Loss {
  double cost;
  double result;
  std::optional<double> dip{};  ///< the path's low, reached half an hour in; no path without
};

// The index sets both address and day, so list order is time order: 0xd0 opens first, 0xd1 a day
// later.
std::vector<RoundTrip> trades(const std::vector<Loss>& losses) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < losses.size(); ++i) {
    const Loss& loss = losses[i];
    RoundTrip trip = closedTrip("0xd" + std::to_string(i), kMonday + static_cast<double>(i) * kDay, kHour, loss.result,
                                loss.cost);
    // The path ends at the trade's own return, so {200, -150, -0.2} runs 0, −0.2, −0.75.
    if (loss.dip) trip.path = pathOf(trip.openedAt, {{0, 0}, {1800, *loss.dip}, {kHour, loss.result / loss.cost}});
    trips.push_back(trip);
  }
  return trips;
}

std::vector<Loss> repeated(int count, Loss loss) { return std::vector<Loss>(static_cast<std::size_t>(count), loss); }

// Three deep losses (−$150, −$100, −$100 on $200) among five shallow ones (−4 %): a stop
// at −7.5 %, and a third of a $1,000 gross loss when `third` is −$350.
Checks::Context deepThird(std::vector<Loss> deep = {{200, -150}, {200, -100}, {200, -100}}) {
  auto context = contextOf(trades(deep + repeated(5, {100, -4})));
  // Against the trades' own $370 the deep share would be 95%, far from the limit the tests probe.
  context.s.grossLoss = -1000;
  return context;
}

TEST_F(PriceStopCheck, TheStopIsHalfAgainTheMedianDepthUpTheLadder) {
  struct Case {
    double depth;
    std::string title;
  };
  for (const Case& c : {Case{0.01, "You hold losers below −2%"}, Case{0.1, "You hold losers below −15%"},
                        Case{0.45, "You hold losers below −75%"}, Case{0.6, "You hold losers below −75%"}}) {
    // Four of the seven losses have the case's depth, which makes it the median despite the three
    // at 90%. Times 1.5, 0.01 becomes 0.015 and moves up to 2%, 0.45 becomes 0.675 and moves up to
    // 75%, while 0.6 gives 0.9 and is held at 75%.
    const auto found = Checks::priceStop(contextOf(trades(repeated(4, {100, -100 * c.depth}) + repeated(3, {100, -90}))));
    ASSERT_EQ(found.size(), 1u) << c.depth;
    EXPECT_EQ(found[0].title, c.title);
  }
}

TEST_F(PriceStopCheck, DeepMeansStrictlyBelowTheStopAndThreeAreNeeded) {
  const auto shallow = repeated(5, {100, -10});  // median depth 0.1: a stop at −15 %
  const auto atStop = std::vector<Loss>{{100, -15}};
  const auto found = Checks::priceStop(contextOf(trades(shallow + atStop + repeated(3, {100, -90}))));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].detail.starts_with("3 losses below −15% cost $270")) << found[0].detail;
  // Thirteen losses still have a median depth of 0.1. The two deep ones make up $180 of $295, so
  // it is their number, not their share, that silences the check.
  EXPECT_TRUE(Checks::priceStop(contextOf(trades(shallow + atStop + repeated(2, {100, -90}) + shallow))).empty());
}

TEST_F(PriceStopCheck, DeepLossesMustCarryAThirdOfTheGrossLoss) {
  EXPECT_EQ(Checks::priceStop(deepThird()).size(), 1u);  // 350 of 1,000: 0.35
  // $349 of $1,000 is 0.349, more than a third yet not enough: the limit lies above 0.349 and no
  // higher than 0.35.
  EXPECT_TRUE(Checks::priceStop(deepThird({{200, -150}, {200, -100}, {200, -99}})).empty());

  auto context = deepThird();
  // Without a gross loss there is no share to compute. No shortfall is recorded either, as eight
  // losses meet the minimum of five.
  context.s.grossLoss = 0;
  EXPECT_TRUE(Checks::priceStop(context).empty());
  EXPECT_FALSE(context.log->unmet);

  auto four = contextOf(trades(repeated(4, {100, -50})));
  EXPECT_TRUE(Checks::priceStop(four).empty());
  EXPECT_EQ(four.log->unmet, (Checks::Shortfall{5, 4, Examined::Unit::losses}));
}

TEST_F(PriceStopCheck, WithoutAPathAtTheStopTheLeakSaysWhatItCannotSee) {
  const auto found = Checks::priceStop(deepThird());
  ASSERT_EQ(found.size(), 1u);
  const Insight& leak = found[0];
  EXPECT_EQ(leak.id, "pricestop");
  EXPECT_EQ(leak.kind, Insight::Kind::leak);
  // The three deep losses are floored at −$15: $305 kept.
  EXPECT_EQ(leak.detail,
            "3 losses below −7.5% cost $350, 35% of all your losses. Largest: 0xd0 on Nov 13, −75% (−$150). With a "
            "stop at −7.5%, the replay adds about $305 at most. On-chain history only shows entries and exits, so the "
            "replay can't see trades that dipped below −7.5% before recovering.");
  EXPECT_EQ(leak.impactUSD, -305);
  EXPECT_EQ(leak.advice->rule, "Price stop: sell right away when a position drops 7.5% from your entry. Don't wait for a bounce.");
  EXPECT_EQ(leak.advice->why, "Losses below −7.5% are 3 of your 8 losers, but account for 35% of your total loss.");
  // Replayed losses: three at −$15 and five at −$4, −$8.125 on average.
  EXPECT_EQ(leak.advice->measure,
            "No closed trade below −10% unless price gapped past the stop, with an average loss near $8.12 (right "
            "now: $46.25).");
  // The texts say −7.5%, but the rule and the replay hold the limit as a positive fraction.
  EXPECT_EQ(leak.spec, RuleSpec{RuleSpec::PriceStop{0.075}});
  ASSERT_TRUE(leak.replay);
  EXPECT_EQ(leak.replay->lossLimit, 0.075);
}

TEST_F(PriceStopCheck, TheLargestLossIsTheEarlierOfEquals) {
  // 0xd1 and 0xd2 tie at −$150, and the first is named. The $10 loss is only 5% deep, above the
  // stop.
  const auto found = Checks::priceStop(deepThird({{200, -100}, {200, -150}, {200, -150}, {200, -10}}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].detail.find("Largest: 0xd1 on Nov 14,"), std::string::npos) << found[0].detail;
}

TEST_F(PriceStopCheck, StoppedTradesThatCameBackMakeANoteWhenTheReplayGainsNothing) {
  // All three deep losses reach the stop on their paths (+$305 together); a winner that
  // dipped through the stop first gives back $304.999 of it.
  auto context = deepThird({{200, -150, -0.2}, {200, -100, -0.2}, {200, -100, -0.2}, {200, 289.999, -0.1}});
  // Stopping the winner turns $289.999 into −$15, so the net gain is $0.001, which counts as
  // nothing.
  const auto found = Checks::priceStop(context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, Insight::Kind::note);
  EXPECT_EQ(found[0].title, "A few big losses drive most of your total loss");
  EXPECT_TRUE(found[0].detail.ends_with(
      " Of 4 trades with price history, 4 reached −7.5%. When you sold, 1 of them was back above −7.5%. 1 of those "
      "closed as winners. If you sell them at −7.5%, the replay gives about the same result."))
      << found[0].detail;
  // With no saving to report, the impact is the full cost of the deep losses, 150 + 100 + 100.
  EXPECT_EQ(found[0].impactUSD, -350);
  EXPECT_FALSE(found[0].advice || found[0].replay || found[0].spec);
}

TEST_F(PriceStopCheck, AGainWithLossesWithoutPathsIsTheMostTheRuleCouldKeep) {
  // Stopped at −$15, the loss with a path keeps $135 and the two without keep $85 each, $305
  // together.
  const auto found = Checks::priceStop(deepThird({{200, -150, -0.2}, {200, -100}, {200, -100}}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, Insight::Kind::leak);
  EXPECT_TRUE(found[0].detail.ends_with(
      " Of 1 trade with price history, 1 reached −7.5%. When you sold, none of them made it back above −7.5%. The "
      "replay sells those at −7.5% and stops 2 other losses without price history at −7.5%: about $305 more. For "
      "those 2 trades, this is the maximum. If price drops fast, a sell can still fill below −7.5%."))
      << found[0].detail;
}

TEST_F(PriceStopCheck, TheStoppedCountIsWrittenWithTheLocalesGrouping) {
  // 1,234 losses of 20 % dipping to −35 % first: all reach the −30 % stop.
  auto context = contextOf(trades(repeated(1234, {100, -20, -0.35}) + repeated(3, {100, -90})));
  // The three deep losses cost $270, 39% of $700. Of the trades' own $24,950 they would be about
  // 1%, too little to report.
  context.s.grossLoss = -700;
  const auto found = Checks::priceStop(context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].detail.find(" Of 1234 trades with price history, 1,234 reached −30%."), std::string::npos)
      << found[0].detail;
}

}  // namespace
}  // namespace qx
