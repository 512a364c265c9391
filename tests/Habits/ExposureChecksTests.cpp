#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Foundation/Fmt.h"
#include "Habits/Ordinal.h"
#include "RuleBooks/ReplayResults.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class ExposureChecks : public ::testing::Test {
 protected:
  LocaleScope english_;
};

/// One trade a day, held an hour, with the result before fees and the fee given.
std::vector<RoundTrip> feeTrades(const std::vector<std::pair<double, double>>& resultsAndFees) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < resultsAndFees.size(); ++i) {
    RoundTrip trip = closedTrip("0xf" + std::to_string(i), kMonday + static_cast<double>(i) * kDay, kHour,
                                resultsAndFees[i].first);
    trip.feeUSD = resultsAndFees[i].second;
    trips.push_back(trip);
  }
  return trips;
}

TEST_F(ExposureChecks, FeesCountFromAQuarterOfTheGrossProfitAndOneDollar) {
  struct Case {
    std::string name;
    std::vector<std::pair<double, double>> trades;
    bool found;
  };
  const std::vector<Case> cases = {
      {"25 % of $100", {{20, 5}, {20, 5}, {20, 5}, {20, 5}, {20, 5}}, true},
      {"24.9 % of $100", {{20, 5}, {20, 5}, {20, 5}, {20, 5}, {20, 4.9}}, false},
      {"$0.99 of fees", {{0.4, 0.2}, {0.4, 0.2}, {0.4, 0.2}, {0.4, 0.2}, {0.4, 0.19}}, false},
      {"no gross profit", {{-20, 5}, {-20, 5}, {-20, 5}, {-20, 5}, {20, 5}}, false},
  };
  for (const Case& c : cases) {
    const auto context = contextOf(feeTrades(c.trades));
    EXPECT_EQ(Checks::fees(context).size(), c.found ? 1u : 0u) << c.name;
    EXPECT_FALSE(context.log->unmet.has_value()) << c.name;
  }
  const auto four = contextOf(feeTrades({{20, 5}, {20, 5}, {20, 5}, {20, 5}}));
  EXPECT_TRUE(Checks::fees(four).empty());
  EXPECT_EQ(four.log->unmet, (Checks::Shortfall{5, 4, Examined::Unit::trades}));
}

TEST_F(ExposureChecks, AFeeCapNoTradeExceedsHasNoCostAndNoReplay) {
  const auto found = Checks::fees(contextOf(feeTrades({{20, 5}, {20, 5}, {20, 5}, {20, 5}, {20, 5}})));
  ASSERT_EQ(found.size(), 1u);
  // Half the $20 typical win before fees, on two digits.
  EXPECT_EQ(found[0].title, "Your fees exceed $10.00 per trade");
  EXPECT_EQ(found[0].detail,
            "Network fees on these trades totaled $25.00 ($100 before fees). A typical round trip costs $5.00 in fees "
            "(5% of position size), vs. a $20.00 typical win before fees.");
  EXPECT_FALSE(found[0].impactUSD.has_value());
  EXPECT_FALSE(found[0].replay.has_value());
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::FeeCap{10}}));
  EXPECT_EQ(found[0].advice->measure, "Fees under 25% of gross profit (right now: 25%).");

  // One trade whose $13 fee tops the cap: it is named, costs its loss and is replayed.
  const auto capped = Checks::fees(contextOf(feeTrades({{20, 3}, {20, 3}, {20, 3}, {20, 3}, {10, 13}})));
  ASSERT_EQ(capped.size(), 1u);
  EXPECT_TRUE(capped[0].detail.ends_with(" 1 trade had fees over $10.00: 0–1 for −$3.00.")) << capped[0].detail;
  EXPECT_EQ(capped[0].impactUSD, -3);
  ASSERT_TRUE(capped[0].replay.has_value());
  EXPECT_EQ(capped[0].replay->effects.size(), 1u);
}

/// Two losses on one token early in a day, then trades on it with these results, each
/// opened after the one before closed; winners on other days fill the record to 12.
std::vector<RoundTrip> tokenDay(const std::vector<double>& after) {
  std::vector<RoundTrip> trips;
  Date open = kMonday + 9 * kHour;
  for (const double result : std::vector<double>{-5, -5} + after) {
    trips.push_back(closedTrip("0xtok", open, 10 * kMinute, result));
    open += 20 * kMinute;
  }
  for (int i = 0; trips.size() < 12; ++i) trips.push_back(closedTrip("0xw" + std::to_string(i), kMonday + (i + 1) * kDay, kHour, 4));
  return trips;
}

TEST_F(ExposureChecks, TokenLimitNeedsThreeLosingTradesAfterTheLosses) {
  EXPECT_TRUE(Checks::tokenLimit(contextOf(tokenDay({-5, -5}))).empty());      // 2 after the 2nd loss
  EXPECT_TRUE(Checks::tokenLimit(contextOf(tokenDay({5, -5, 0}))).empty());    // a total of exactly 0

  const auto found = Checks::tokenLimit(contextOf(tokenDay({-5, -5, -5})));
  ASSERT_EQ(found.size(), 1u);
  // The 3rd loss flags only two trades, so the limit stays at 2.
  EXPECT_EQ(found[0].title, "You re-enter a token after 2 losses on it in one day");
  EXPECT_EQ(found[0].detail,
            "You opened 3 trades after 2 losses on the same token in a day: 0–3 for −$15.00. Worst day: 0xtok on Nov "
            "13, with 3 more trades for −$15.00.");
  EXPECT_EQ(found[0].advice->why, "Trades after the 2nd loss: 0–3 for −$15.00.");
  EXPECT_EQ(found[0].advice->measure, "No trades on a token after its 2nd loss of the day.");
  EXPECT_EQ(found[0].impactUSD, -15);
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::TokenLimit{2}}));
  EXPECT_TRUE(found[0].replay.has_value());

  // A winner right after the 2nd loss leaves the 2nd-loss limit in profit; the 3rd-loss
  // limit flags the three losers after it.
  const auto later = Checks::tokenLimit(contextOf(tokenDay({30, -5, -5, -5, -5})));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].spec, (RuleSpec{RuleSpec::TokenLimit{3}}));
}

TEST_F(ExposureChecks, OrdinalsAndTwoDigitAmounts) {
  EXPECT_EQ(Checks::ordinal(1), "1st");
  EXPECT_EQ(Checks::ordinal(2), "2nd");
  EXPECT_EQ(Checks::ordinal(3), "3rd");
  EXPECT_EQ(Checks::ordinal(11), "11th");
  EXPECT_EQ(Fmt::niceUSD(1234), 1200);
  EXPECT_EQ(Fmt::niceUSD(87.6), 88);
  EXPECT_DOUBLE_EQ(Fmt::niceUSD(0.456), 0.46);
  EXPECT_EQ(Fmt::niceUSD(0), 0);
}

/// One trade a day, held an hour, of the given size and result.
std::vector<RoundTrip> sized(const std::vector<std::pair<double, double>>& sizesAndResults) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < sizesAndResults.size(); ++i) {
    trips.push_back(closedTrip("0xs" + std::to_string(i), kMonday + static_cast<double>(i) * kDay, kHour,
                               sizesAndResults[i].second, sizesAndResults[i].first));
  }
  return trips;
}

TEST_F(ExposureChecks, OversizedPositionsAreCutAtTheRoundedUpperQuartile) {
  // Eight small winners, one winner of $1,200.12 and four losers from $1,234: the upper
  // quartile is 1,234, proposed as $1,200; a trade of 1,200.12 is still one of the others.
  std::vector<std::pair<double, double>> trades(8, {100, 10});
  trades.push_back({1200.12, 10});
  for (const double size : {1234.0, 1300.0, 1300.0, 1300.0}) trades.push_back({size, -50});
  const auto found = Checks::sizing(contextOf(sized(trades)));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].id, "bigsize");
  EXPECT_EQ(found[0].title, "You open positions larger than $1,200");
  EXPECT_EQ(found[0].detail, "The 4 trades above $1,200: 0–4 for −$200. The other trades: 9–0 for $90.00.");
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::SizeCap{1234, 1200}}));

  // When the others lose too, the size is not the problem.
  for (auto& trade : trades)
    if (trade.second > 0) trade.second = -1;
  const auto losing = Checks::sizing(contextOf(sized(trades)));
  EXPECT_TRUE(losing.empty() || losing[0].id != "bigsize");

  const auto eleven = contextOf(sized(std::vector<std::pair<double, double>>(11, {100, 1})));
  EXPECT_TRUE(Checks::sizing(eleven).empty());
  EXPECT_EQ(eleven.log->unmet, (Checks::Shortfall{12, 11, Examined::Unit::trades}));
}

TEST_F(ExposureChecks, SizingUpAfterALossIsANoteWhenItPaysAndHidesTheSteadySize) {
  // Twenty trades a day apart, sizes within 15 % of their mean; two of them, half again
  // the median size, opened ten minutes after a loss closed.
  const auto record = [](double tiltResult, bool afterLoss) {
    std::vector<RoundTrip> trips = sized(std::vector<std::pair<double, double>>(18, {100, 5}));
    for (int i = 0; i < 2; ++i) {
      const Date lossOpen = kMonday + (30 + 2 * i) * kDay;
      trips.push_back(closedTrip("0xl" + std::to_string(i), lossOpen, kHour, -3));
      trips.back().invested = trips.back().costOfSold = 100;
      const Date open = afterLoss ? lossOpen + kHour + 10 * kMinute : lossOpen + kDay / 2;
      trips.push_back(closedTrip("0xt" + std::to_string(i), open, kHour, tiltResult, 150));
    }
    return trips;
  };
  EXPECT_EQ(idsOf(Checks::sizing(contextOf(record(10, false)))), std::vector<std::string>{"steadysize"});

  const auto note = Checks::sizing(contextOf(record(10, true)));
  ASSERT_EQ(idsOf(note), std::vector<std::string>{"tilt"});
  EXPECT_EQ(note[0].kind, Insight::Kind::note);
  EXPECT_FALSE(note[0].spec.has_value());
  EXPECT_FALSE(note[0].advice.has_value());

  const auto leak = Checks::sizing(contextOf(record(-10, true)));
  ASSERT_EQ(idsOf(leak), std::vector<std::string>{"tilt"});
  EXPECT_EQ(leak[0].kind, Insight::Kind::leak);
  EXPECT_EQ(leak[0].impactUSD, -20);
  EXPECT_EQ(leak[0].detail, "2 trades in the 2 hours after a losing exit were 1.5× your median size or larger: 0–2 for −$20.00.");
  EXPECT_EQ(leak[0].advice->rule, "Size after a loss: cap the next position at $100 after a loss.");
}

/// A trade that bought 10 at $10, added 10 at `addPrice` and sold all 20 at `sellPrice`.
RoundTrip averagedDown(int i, double addPrice, double sellPrice) {
  RoundTrip trip = closedTrip("0xa" + std::to_string(i), kMonday + i * kDay, kHour, 0, 100 + 10 * addPrice);
  const auto fill = [](Fill::Side side, double qty, double usd) {
    Fill f;
    f.side = side;
    f.qty = qty;
    f.usd = usd;
    return f;
  };
  trip.fills = {fill(Fill::Side::buy, 10, 100), fill(Fill::Side::buy, 10, 10 * addPrice),
                fill(Fill::Side::sell, 20, 20 * sellPrice)};
  trip.proceeds = 20 * sellPrice;
  trip.peak = 20;
  return trip;
}

TEST_F(ExposureChecks, AddToLoserKeepsTheLargerDropOnEqualSavingsAndNeverAZeroSaving) {
  std::vector<RoundTrip> trips = sized(std::vector<std::pair<double, double>>(6, {100, 2}));
  std::vector<RoundTrip> zero = trips;
  for (int i = 0; i < 4; ++i) {
    trips.push_back(averagedDown(10 + i, 7, 6));   // added 30 % down, sold lower still
    zero.push_back(averagedDown(10 + i, 7, 7));    // sold at the add's price: the add cost nothing
  }
  const auto found = Checks::addToLoser(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::AddToLoser{0.3}}));
  EXPECT_EQ(found[0].advice->rule, "Add limit: don't add to a position when price is 30% or more below your average entry.");
  ASSERT_TRUE(found[0].impactUSD.has_value());
  EXPECT_NEAR(*found[0].impactUSD, -ReplayResults::delta({*found[0].replay}, trips), 1e-9);
  EXPECT_LT(*found[0].impactUSD, 0);

  EXPECT_TRUE(Checks::addToLoser(contextOf(zero)).empty());
}

}  // namespace
}  // namespace qx
