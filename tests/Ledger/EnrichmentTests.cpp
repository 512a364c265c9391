/*
 * Checks the steps that add market facts to finished round trips, and the report that sums their
 * fees. contextWants names the prices needed, and addContext later looks them up in a snapshot
 * under the same hourly buckets. The other steps change the trips in place from maps of supplies,
 * first trades or line places, or from the trip's own price path. Missing facts matter as much as
 * present ones: some steps clear an old value, others leave it alone. FeeReport then reads the
 * trips without a price source.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ledger/Enrichment.h"
#include "Ledger/FeeReport.h"
#include "LedgerTestTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace ledgertest;

// Dates count seconds, so days can be added by plain arithmetic. The trip between kOpen and kClose
// lasts five days.
constexpr Date kDay = 86'400;
constexpr Date kOpen = 1'700'000'000;
constexpr Date kClose = kOpen + 5 * kDay;
const AssetID kToken{Network::base(), "0xtoken"};

/// A snapshot holding hourly context prices of the token.
PriceSnapshot hourly(const std::map<Date, double>& prices) {
  PriceSnapshot snapshot;
  for (const auto& [time, price] : prices) {
    // Prices are filed under the start of their bucket, so a lookup must use the same granularity
    // to find them. The bucket is dereferenced unchecked: each time passed in has to have one. Two
    // times within one bucket would share a single entry.
    snapshot.set(kToken, *PriceSnapshot::bucket(time, Ledger::contextGranularity), price);
  }
  return snapshot;
}

TEST(ContextWants, AskForTheWeekBeforeAndTheMonthAfterOnlyWhereTheyAreDue) {
  // 31 days after the close, the price 30 days after it is already past. The received trip closes
  // two days later, so its month is not over and no such price is asked for.
  const Date now = kClose + 31 * kDay;
  // Newest first: a received token that closed 29 days before now, then a sale 31 days ago,
  // then a burn 31 days ago, then an open trip.
  RoundTrip received = trip({fill(Fill::Side::received, 10, 20, kOpen + 300), fill(Fill::Side::sell, 10, 30, kClose + 2 * kDay)});
  RoundTrip sold = trip({fill(Fill::Side::buy, 10, 20, kOpen + 200), fill(Fill::Side::sell, 10, 30, kClose)});
  RoundTrip burnt = trip({fill(Fill::Side::buy, 10, 20, kOpen + 100), fill(Fill::Side::sell, 10, 0, kClose)});
  RoundTrip open = trip({fill(Fill::Side::buy, 10, 20, kOpen)}, false);
  const std::vector<RoundTrip> trips{open, burnt, received, sold};

  const auto want = [](Date at, bool received = false) {
    return PriceWant{kToken, at, std::nullopt, std::nullopt, received};
  };
  // The wants run from the newest trip to the oldest, the reverse of the list passed in. A
  // received token also needs its price at the opening, as no purchase gives one, and the burn
  // needs the price at its close, as it brought in nothing. The open trip asks just for the week
  // before.
  const std::vector<PriceWant> expected{
      want(kOpen + 300 - 7 * kDay), want(kOpen + 300, true),
      want(kOpen + 200 - 7 * kDay), want(kClose + 30 * kDay),
      want(kOpen + 100 - 7 * kDay), want(kClose + 30 * kDay), want(kClose),
      want(kOpen - 7 * kDay),
  };
  std::vector<PriceWant> wants;
  for (const PriceWantRef& wanted : Ledger::contextWants(trips, now)) wants.push_back(wanted.owned());
  EXPECT_EQ(wants, expected);
  EXPECT_TRUE(Ledger::contextWants({}, now).empty());
}

TEST(AddContext, RunUpMoveAfterExitAndMark) {
  struct Case {
    std::string name;
    RoundTrip trip;
    std::map<Date, double> prices;
    Date now;
    std::optional<double> runUp;
    std::optional<double> move;
  };
  // 10 tokens bought for 20 and sold for 30 give an entry price of 2 and an exit price of 3, which
  // the table below relies on.
  const RoundTrip bought = trip({fill(Fill::Side::buy, 10, 20, kOpen), fill(Fill::Side::sell, 10, 30, kClose)});
  const RoundTrip received = trip({fill(Fill::Side::received, 10, 20, kOpen), fill(Fill::Side::sell, 10, 30, kClose)});
  const RoundTrip burnt = trip({fill(Fill::Side::buy, 10, 20, kOpen), fill(Fill::Side::sell, 10, 0, kClose)});
  const Date weekBefore = kOpen - 7 * kDay;
  const Date monthAfter = kClose + 30 * kDay;
  // Run-up is the entry price over the price a week earlier, less 1: 2 / 1.6 - 1 = 0.25, or 3 /
  // 1.5 - 1 = 1 for the received token. The move compares the month-after price with the exit: 6 /
  // 3 - 1 = 1, or 6 / 4 - 1 = 0.5 for the burn. A price of 0 cannot be divided by and gives
  // nothing. At 29 days the later price is ignored even though the snapshot has it.
  const std::vector<Case> cases = {
      {"entry price against the week before", bought, {{weekBefore, 1.6}}, kClose, 0.25, std::nullopt},
      {"a received entry is priced at the opening", received, {{weekBefore, 1.5}, {kOpen, 3}}, kClose, 1, std::nullopt},
      {"received without a price at the opening", received, {{weekBefore, 1.5}}, kClose, std::nullopt, std::nullopt},
      {"a week-ago price of 0", bought, {{weekBefore, 0}}, kClose, std::nullopt, std::nullopt},
      {"closed 29 days ago", bought, {{monthAfter, 6}}, kClose + 29 * kDay, std::nullopt, std::nullopt},
      {"closed 31 days ago", bought, {{monthAfter, 6}}, kClose + 31 * kDay, std::nullopt, 1},
      {"a burn is priced at the close", burnt, {{monthAfter, 6}, {kClose, 4}}, kClose + 31 * kDay, std::nullopt, 0.5},
      {"a burn without a price at the close", burnt, {{monthAfter, 6}}, kClose + 31 * kDay, std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    test::FakeClock clock(c.now);
    std::vector<RoundTrip> trips{c.trip};
    Ledger::addContext(trips, hourly(c.prices), {}, clock);
    EXPECT_EQ(trips[0].runUpBeforeEntry, c.runUp) << c.name;
    EXPECT_EQ(trips[0].moveAfterExit, c.move) << c.name;
  }
}

TEST(AddContext, EachTripIsPricedUnderItsOwnAsset) {
  // One call over trips of several assets: a price found for one trip's asset must never
  // answer for the next trip's.
  const std::string other = "0xother";
  const std::string unpriced = "0xunpriced";
  const std::string usdc = "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913";
  const auto bucket = [](Date time) { return *PriceSnapshot::bucket(time, Ledger::contextGranularity); };
  PriceSnapshot prices;
  prices.set(AssetID{Network::base(), other}, bucket(kOpen - 7 * kDay), 1.0);
  prices.set(AssetID{Network::base(), other}, bucket(kClose + 30 * kDay), 6.0);
  prices.set(kToken, bucket(kOpen - 7 * kDay), 1.6);

  const std::vector<Fill> fills{fill(Fill::Side::buy, 10, 20, kOpen), fill(Fill::Side::sell, 10, 30, kClose)};
  // The order matters. The second trip has no month-after price, so a leftover 6 from the first
  // would show up as a move of 1, and the unpriced third trip would reveal a leftover week-before
  // price in the same way.
  std::vector<RoundTrip> trips{trip(fills, true, other), trip(fills, true, "0xtoken"), trip(fills, true, unpriced),
                               trip(fills, true, usdc)};
  test::FakeClock clock(kClose + 31 * kDay);
  Ledger::addContext(trips, prices, {}, clock);

  // Entry 2 and exit 3 for all: the run-up is 2 ÷ the week-before price − 1, the move the
  // month-after price ÷ 3 − 1; a stablecoin is worth 1 at every time.
  EXPECT_EQ(trips[0].runUpBeforeEntry, 1.0);
  EXPECT_EQ(trips[0].moveAfterExit, 1.0);
  EXPECT_EQ(trips[1].runUpBeforeEntry, 0.25);
  EXPECT_EQ(trips[1].moveAfterExit, std::nullopt);
  EXPECT_EQ(trips[2].runUpBeforeEntry, std::nullopt);
  EXPECT_EQ(trips[2].moveAfterExit, std::nullopt);
  EXPECT_EQ(trips[3].runUpBeforeEntry, 1.0);
  EXPECT_EQ(trips[3].moveAfterExit, 1.0 / 3.0 - 1);
}

TEST(AddContext, OpenTripsTakeTheCurrentPriceOrLoseTheirMark) {
  test::FakeClock clock(kClose);
  RoundTrip open = trip({fill(Fill::Side::buy, 10, 20, kOpen)}, false);
  open.markPrice = 1.5;
  RoundTrip closed = trip({fill(Fill::Side::buy, 10, 20, kOpen), fill(Fill::Side::sell, 10, 30, kClose)});
  closed.markPrice = 2.5;
  RoundTrip other = trip({fill(Fill::Side::buy, 10, 20, kOpen)}, false, "0xother");
  other.markPrice = 9;

  std::vector<RoundTrip> trips{open, closed, other};
  // The snapshot is empty and the third argument holds the current prices. The old marks differ
  // from the new price of 3, so a mark that was merely kept cannot pass for an updated one.
  Ledger::addContext(trips, {}, {{kToken, 3}}, clock);
  EXPECT_EQ(trips[0].markPrice, 3);
  EXPECT_EQ(trips[1].markPrice, 2.5);         // closed trips keep theirs
  EXPECT_EQ(trips[2].markPrice, std::nullopt);  // no current price: the mark is gone
}

TEST(AddMarketCaps, FromTheFirstBuyAndTheLastPricedSale) {
  RoundTrip closed = trip({fill(Fill::Side::received, 5, 0, kOpen), fill(Fill::Side::buy, 10, 20, kOpen + 1),
                           fill(Fill::Side::sell, 5, 15, kOpen + 2), fill(Fill::Side::sell, 10, 0, kClose)});
  RoundTrip open = trip({fill(Fill::Side::buy, 10, 20, kOpen)}, false);
  open.marketCapAtExit = 7;
  RoundTrip unknown = trip({fill(Fill::Side::buy, 10, 20, kOpen)}, true, "0xother");
  unknown.marketCapAtEntry = 11;

  std::vector<RoundTrip> trips{closed, open, unknown};
  // The supply times the price per token gives the market cap. The first buy paid 20 / 10 = 2, so
  // 1,000 tokens are worth 2,000; the last sale with a value got 15 / 5 = 3, so 3,000. The receipt
  // before the buy sets no price. An open trip has no exit, and its old 7 is cleared.
  Ledger::addMarketCaps(trips, {{kToken, 1'000}, {AssetID{Network::base(), "0xother"}, 0}});
  EXPECT_EQ(trips[0].marketCapAtEntry, 2'000);
  EXPECT_EQ(trips[0].marketCapAtExit, 3'000);  // the burn has no price
  EXPECT_EQ(trips[1].marketCapAtEntry, 2'000);
  EXPECT_EQ(trips[1].marketCapAtExit, std::nullopt);
  EXPECT_EQ(trips[2].marketCapAtEntry, 11);  // a supply of 0 touches nothing
}

TEST(AddTokenAges, AFirstTradeUpToAnHourAfterTheOpeningIsAgeZero) {
  struct Case {
    Date firstTraded;
    std::optional<double> age;
  };
  // The age is the opening less the first trade, in seconds. A first trade after the opening would
  // make it negative; up to 3,600 seconds this counts as 0, and from 3,601 on the age is unknown.
  for (const auto& c : std::vector<Case>{{kOpen - 100, 100}, {kOpen, 0}, {kOpen + 1'800, 0}, {kOpen + 3'600, 0},
                                         {kOpen + 3'601, std::nullopt}, {kOpen + 7'200, std::nullopt}}) {
    std::vector<RoundTrip> trips{trip({fill(Fill::Side::buy, 10, 20, kOpen)}, false)};
    Ledger::addTokenAges(trips, {{kToken, c.firstTraded}});
    EXPECT_EQ(trips[0].tokenAgeAtEntry, c.age) << c.firstTraded - kOpen;
  }
}

TEST(AddLines, CopyThePlaceInLineAndWhoSoldNearByTripID) {
  RoundTrip first = trip({fill(Fill::Side::buy, 10, 20, kOpen)}, false);
  RoundTrip second = trip({fill(Fill::Side::buy, 10, 20, kOpen + 1)}, false);
  second.soldNear = SoldNear{.sells = 2};
  second.lineAtEntry = 9;
  RoundTrip untouched = trip({fill(Fill::Side::buy, 10, 20, kOpen + 2)}, false);
  untouched.lineAtEntry = 4;

  std::vector<RoundTrip> trips{first, second, untouched};
  const SoldNear near{.sells = 3, .share = 0.5};
  // Being in the map is what counts. The second trip is there with empty facts, so its old 9 and
  // its sales nearby are wiped; the third is not there and keeps its 4.
  Ledger::addLines(trips, {{first.id(), LineInfo{120, true, near}}, {second.id(), LineInfo{}}});
  EXPECT_EQ(trips[0].lineAtEntry, 120);
  EXPECT_TRUE(trips[0].lineAtLeast);
  EXPECT_EQ(*trips[0].soldNear, near);
  EXPECT_EQ(trips[1].lineAtEntry, std::nullopt);  // absent facts are copied as absent
  EXPECT_FALSE(trips[1].soldNear);
  EXPECT_EQ(trips[2].lineAtEntry, 4);
}

TEST(AddImpact, PricesBuysAndSalesAgainstThePath) {
  const auto path = [](std::vector<PricePath::Sample> samples) {
    // The returns must be sized before the samples are moved away on the next line, or their count
    // could be lost.
    std::vector<double> returns(samples.size(), 0);
    return PricePath::fromSamples(std::move(samples), std::move(returns));
  };
  const Date t = kOpen;
  struct Case {
    std::string name;
    Fill fill;
    PricePath path;
    std::optional<double> impact;
  };
  // Impact is the gap between the fill's price and the path's, times the amount, positive when the
  // trader did worse. The buy paid 0.012 against 0.0115: 0.0005 x 1,000 = 0.5. Between two samples
  // the path's price is interpolated, so halfway from 0.011 to 0.012 it is 0.0115. Samples up to
  // 300 seconds apart are bridged, 301 are not, and nothing is extended beyond either end of the
  // path.
  const std::vector<Case> cases = {
      {"a buy on a sample", fill(Fill::Side::buy, 1'000, 12, t), path({{t - 60, 0.02}, {t, 0.0115}}), 0.5},
      {"a buy between samples 60 s apart", fill(Fill::Side::buy, 1'000, 12, t + 30),
       path({{t, 0.011}, {t + 60, 0.012}}), 0.5},
      {"samples 301 s apart", fill(Fill::Side::buy, 1'000, 12, t + 30), path({{t, 0.011}, {t + 301, 0.012}}),
       std::nullopt},
      {"samples 300 s apart", fill(Fill::Side::buy, 1'000, 12, t + 150), path({{t, 0.011}, {t + 300, 0.012}}), 0.5},
      {"a sale below the market", fill(Fill::Side::sell, 1'000, 9, t), path({{t, 0.0095}}), 0.5},
      {"a sale above the market", fill(Fill::Side::sell, 1'000, 10, t), path({{t, 0.0095}}), -0.5},
      {"before the first sample", fill(Fill::Side::buy, 1'000, 12, t - 1), path({{t, 0.0115}}), std::nullopt},
      {"after the last sample", fill(Fill::Side::buy, 1'000, 12, t + 1), path({{t, 0.0115}}), std::nullopt},
      {"a receipt", fill(Fill::Side::received, 1'000, 12, t), path({{t, 0.0115}}), std::nullopt},
      {"a buy without value", fill(Fill::Side::buy, 1'000, 0, t), path({{t, 0.0115}}), std::nullopt},
  };
  for (const auto& c : cases) {
    RoundTrip one = trip({c.fill});
    one.path = c.path;
    std::vector<RoundTrip> trips{one};
    Ledger::addImpact(trips);
    const auto& bill = trips[0].fills[0].bill;
    // Without an impact the fill must be left with no bill at all, not with one whose impact is
    // absent.
    if (!c.impact) {
      EXPECT_FALSE(bill) << c.name;
      continue;
    }
    ASSERT_TRUE(bill && bill->impact) << c.name;
    EXPECT_NEAR(*bill->impact, *c.impact, 1e-9) << c.name;
  }
}

TEST(AddImpact, KeepsTheBillsPartsAndGivesAFillWithoutOneItsFee) {
  Fill withBill = fill(Fill::Side::buy, 1'000, 12, kOpen, "a");
  // The old impact of 9 must be replaced, not added to, while network and tips stay.
  withBill.bill = Bill{.network = 0.2, .tips = 0.1, .impact = 9};
  Fill without = fill(Fill::Side::buy, 1'000, 12, kOpen, "b", 0.3);
  RoundTrip one = trip({withBill, without});
  one.path = PricePath::fromSamples({{kOpen, 0.0115}}, {0});
  RoundTrip noPath = trip({without});

  std::vector<RoundTrip> trips{one, noPath};
  Ledger::addImpact(trips);
  // The parts stay; only the impact is the path's (0.5 up to rounding).
  for (const Fill& priced : trips[0].fills) ASSERT_NEAR(priced.bill->impact.value_or(0), 0.5, 1e-12);
  // The impact is compared with itself here because its rounding was already allowed for above;
  // this leaves the other parts to be matched exactly.
  EXPECT_EQ(trips[0].fills[0].bill, (Bill{.network = 0.2, .tips = 0.1, .impact = trips[0].fills[0].bill->impact}));
  EXPECT_EQ(trips[0].fills[1].bill, (Bill{.network = 0.3, .impact = trips[0].fills[1].bill->impact}));
  // Without a path nothing is priced, so the fee of 0.3 is not turned into a bill either.
  EXPECT_FALSE(trips[1].fills[0].bill);
}

TEST(FeeReport, SumsScoredTripsAndFindsTheOnesFeesAte) {
  // The same fee goes on the trip and on its first fill, which keeps the two in step. Setting just
  // one would let the trip's fee and the sum over its fills disagree.
  const auto withFee = [](double cost, double result, double fee) {
    RoundTrip out = scored(kOpen, kClose, cost, result);
    out.feeUSD = fee;
    out.fills.edit()[0].feeUSD = fee;
    return out;
  };
  RoundTrip measured = withFee(100, 5, 5);  // gain 5, fees 5: eaten
  // A network part of 0 lets this fill bring an impact into the report without adding to the fees.
  measured.fills.edit()[1].bill = Bill{.network = 0, .impact = 0.5};
  RoundTrip open = trip({fill(Fill::Side::buy, 10, 50, kOpen, "o", 1)}, false);
  open.costOfSold = 50;

  // Fees eat a trip when it gained something and they are at least as large: 5 against 5 counts,
  // 4.99 against 5 does not. The losing trip is not counted as eaten, though its cost and fee
  // still enter the sums. The open trip is left out entirely, even with a cost of sold tokens.
  const FeeReport report({measured, withFee(100, 5, 4.99), withFee(100, -5, 1), open});
  EXPECT_EQ(report.trades, 3);
  EXPECT_DOUBLE_EQ(report.invested, 300);
  ASSERT_EQ(report.eaten.size(), 1u);
  EXPECT_EQ(report.eaten[0], measured);
  EXPECT_EQ(report.eatenSize, 100);
  EXPECT_EQ(report.measured, 1);
  EXPECT_EQ(report.bill, (Bill{.network = 5 + 4.99 + 1, .impact = 0.5}));
  // The share is fees over money invested, 5 + 4.99 + 1 = 10.99 over 300. The measured impact of
  // 0.5 is not part of it.
  EXPECT_NEAR(*report.share(), 10.99 / 300, 1e-12);

  std::vector<RoundTrip> eaten;
  for (double cost : {10.0, 80.0, 20.0, 40.0}) eaten.push_back(withFee(cost, 1, 2));
  // The size is the median cost: in order 10, 20, 40, 80, and the middle two average 30. Taken in
  // the given order, the middle pair would wrongly give 50.
  EXPECT_EQ(FeeReport(eaten).eatenSize, 30);

  const FeeReport none({open});
  EXPECT_EQ(none.trades, 0);
  EXPECT_EQ(none.bill, Bill{});
  // With no scored trip there is nothing to average or divide by, so both results are absent and
  // not 0.
  EXPECT_FALSE(none.eatenSize);
  EXPECT_FALSE(none.share());
}

}  // namespace
}  // namespace qx
