// Pricing checked tokens after the fact: picks against passes, the windows, the simulated
// return, the strata of the edge and each rule's free test.

#include <gtest/gtest.h>

#include "PreTrade/LookPricing.h"
#include "PreTrade/PassBook.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {
namespace look_pricing_tests {

// This is 15:06:40 UTC on 2025-06-15. The tests that group by day add less than four hours to this
// time of day, so their looks stay within one UTC day.
constexpr Date kNow = 1'750'000'000;
const Calendar kUTC = Calendar::utc();

// The default address is the one that the trips in the pick test buy. Tests with several tokens
// pass the id as address, so that a buy matches only its own look.
Look lookAt(std::string id, Date at, std::string address = "LookedMint", std::optional<double> cap = std::nullopt,
            std::vector<std::string> saidNo = {}) {
  return Look(std::move(id), AssetID::token(Network::solana(), std::move(address)), at, Look::Source::browser,
              std::nullopt, cap, std::move(saidNo), std::nullopt);
}

/// A sample every `step` seconds from `from` to `to`, the price `price(t)` at each.
std::vector<PricePath::Sample> series(Date from, Date to, double step, const std::function<double(Date)>& price) {
  std::vector<PricePath::Sample> out;
  // The small allowance keeps the sample at `to` when repeated adding of `step` has rounded
  // slightly above it.
  for (Date t = from; t <= to + 1e-9; t += step) out.push_back({t, price(t)});
  return out;
}

/// The same series for every look, a sample a minute: price 1, then `exit` from the last
/// minute of the window on.
LookPricing::Samples rising(double exit = 1.1) {
  // `exit` is copied because the returned function outlives this call; the inner function may
  // refer to its surroundings because `series` uses it at once. With the default exit a look
  // enters at 1 and leaves at 1.1, a return of 0.1 before fees.
  return [exit](const Look& look, double window) {
    return series(look.at - 300, look.at + window + 300, 60,
                  [&](Date t) { return t >= look.at + window - 60 ? exit : 1.0; });
  };
}

// Fixes the calendar and the present moment, so a test states only what it varies. The samples
// function gets each look together with the length of its window.
PassBook price(const std::vector<Look>& looks, const std::vector<RoundTrip>& trips = {},
               const LookPricing::Samples& samples = rising(), const std::vector<AdoptedRule>& adopted = {},
               const std::map<std::string, double>& stops = {}) {
  return LookPricing::run(looks, trips, adopted, stops, samples, kUTC, kNow);
}

// Starts with all three limits just met, then lowers one at a time and puts it back, so each
// failure has a single cause.
TEST(PassBookTest, ReadyAtTwentyPicksTwentyPassesAndFiveDays) {
  PassBook book;
  book.picks.resize(20);
  book.passes.resize(20);
  book.days = 5;
  EXPECT_TRUE(book.ready());
  book.picks.resize(19);
  EXPECT_FALSE(book.ready());
  book.picks.resize(20);
  book.passes.resize(19);
  EXPECT_FALSE(book.ready());
  book.passes.resize(20);
  book.days = 4;
  EXPECT_FALSE(book.ready());
}

// Seven results are too few even though they exist. The eighth brings the sum to 4 x 0.5 - 4 x
// 0.25 = 1, and 1 / 8 = 0.125; these numbers are exact in binary, so plain equality works.
TEST(PassBookTest, AFreeTestNeedsEightPasses) {
  PassBook book;
  for (int i = 0; i < 7; ++i) book.freeTests["cap"].push_back({Look{}, false, i < 4 ? 0.5 : -0.25});
  EXPECT_FALSE(book.freeTest("cap"));
  book.freeTests["cap"].push_back({Look{}, false, -0.25});
  EXPECT_EQ(book.freeTest("cap"), (PassBook::FreeTest{8, 0.125}));
  EXPECT_FALSE(book.freeTest("other"));
}

// The window is 30 seconds plus the typical hold: a hold of 100 seconds gives 130. A hold of
// 90,000 seconds is cut to a window of one day, and without a hold on that network an hour is
// assumed, giving 3,630. Trips on Solana say nothing about Base.
TEST(LookPricingTest, WindowsFollowTheTypicalHold) {
  std::vector<RoundTrip> trips = {testing_trips::trip("A", kNow - 1'000, kNow - 900, 5)};
  EXPECT_EQ(LookPricing::window(Network::solana(), LookPricing::holds(trips)), 130);
  trips = {testing_trips::trip("A", kNow - 100'000, kNow - 10'000, 5)};
  EXPECT_EQ(LookPricing::window(Network::solana(), LookPricing::holds(trips)), 86'400);
  EXPECT_EQ(LookPricing::window(Network::base(), LookPricing::holds(trips)), 3'630);
  EXPECT_EQ(LookPricing::window(Network::solana(), {}), 3'630);
}

// A buy up to an hour after the look can still turn it into a pick, so a look aged 3,599 seconds
// waits although its 130-second window is long over. At 3,600 seconds it is settled and priced.
TEST(LookPricingTest, AShortHoldWaitsForThePickWindowAndIsPricedOverItsOwnSpan) {
  const std::vector<RoundTrip> trips = {testing_trips::trip("A", kNow - 100'000, kNow - 100'000 + 100, 5)};
  // Samples every 20 s: the span from 30 s to 130 s after the look holds four inside samples.
  const LookPricing::Samples samples = [](const Look& look, double window) {
    EXPECT_EQ(window, 130);
    return series(look.at, look.at + 200, 20, [&](Date t) { return t >= look.at + 120 ? 1.2 : 1.0; });
  };
  const auto book = price({lookAt("young", kNow - 3'599), lookAt("old", kNow - 3'600)}, trips, samples);
  EXPECT_EQ(book.waiting, 1);
  ASSERT_EQ(book.passes.size(), 1u);
  // Entry is 30 seconds after the look at 1.0 and exit 130 seconds after it at 1.2, which gives
  // 0.2.
  EXPECT_NEAR(book.passes[0].ret, 0.2, 1e-12);
  EXPECT_EQ(book.passes[0].id(), "old");
}

// Both ends of the span count: 60 seconds before and 3,600 after make a pick, one second further
// out does not. The same address on another network is another token and leaves the look a pass.
TEST(LookPricingTest, ABuyFromAMinuteBeforeToAnHourAfterMakesAPick) {
  const Date at = kNow - 10'000;
  const auto buyAt = [&](double offset, const Network& network = Network::solana()) {
    return testing_trips::trip("X", at + offset, std::nullopt, 0, network, "LookedMint");
  };
  struct Case {
    RoundTrip buy;
    bool picked;
  };
  for (const auto& c : {Case{buyAt(-60), true}, Case{buyAt(-61), false}, Case{buyAt(3'600), true},
                        Case{buyAt(3'601), false}, Case{buyAt(0, Network::base()), false}}) {
    const auto book = price({lookAt("l", at)}, {c.buy});
    // The look must land on exactly one side, so a wrong offset shows up as a pass and not as a
    // look that vanished.
    EXPECT_EQ(book.picks.size() + book.passes.size(), 1u);
    EXPECT_EQ(book.picks.size(), c.picked ? 1u : 0u) << c.buy.openedAt - at;
  }
}

// The limit is a third of the holding period, 3,600 / 3 = 1,200 seconds, and a gap of exactly that
// is allowed. Gaps at the edges count from the entry and exit moments, not from the samples 10
// seconds outside them. The first case has no gap above 1,000 seconds and fails only because three
// samples are too few.
TEST(LookPricingTest, TheReturnNeedsFourInsideSamplesAndNoGapOverAThird) {
  const Date start = kNow - 50'000;  // the entry; the holding period is 3,600 s
  const auto priced = [&](std::vector<Date> inside) {
    std::vector<PricePath::Sample> samples = {{start - 10, 1}};
    for (Date t : inside) samples.push_back({start + t, 1});
    samples.push_back({start + 3'610, 1.5});
    return LookPricing::measure(samples, start, 3'600, std::nullopt);
  };
  EXPECT_FALSE(priced({1'000, 2'000, 3'000}));
  EXPECT_TRUE(priced({900, 1'800, 2'400, 3'000}));
  EXPECT_TRUE(priced({1'200, 2'400, 2'500, 2'600}));       // 1,200 s to the start and to the end
  EXPECT_FALSE(priced({1'201, 2'401, 2'500, 2'600}));      // 1,201 s from the start
  EXPECT_FALSE(priced({1'000, 1'100, 1'200, 2'399}));      // 1,201 s to the end
}

// Without a sample at or before the entry, the first one after it sets the price if it comes less
// than 300 seconds later: 299 works and 300 does not. Entry at 2 and exit at 3 give a return of
// 0.5.
TEST(LookPricingTest, TheFirstSampleGivesTheEntryWithinFiveMinutes) {
  const Date start = 1'000'000;
  std::vector<PricePath::Sample> samples = {{start + 299, 2}, {start + 700, 2}, {start + 1'400, 2}, {start + 2'100, 2},
                                            {start + 2'800, 2}, {start + 3'600, 3}};
  EXPECT_NEAR(*LookPricing::measure(samples, start, 3'600, std::nullopt), 0.5, 1e-12);
  samples[0].time = start + 300;
  EXPECT_FALSE(LookPricing::measure(samples, start, 3'600, std::nullopt));
  // Between two samples the price is interpolated.
  EXPECT_NEAR(*LookPricing::priceAt({{0, 1}, {100, 2}}, 25), 1.25, 1e-12);
  // Beyond the last sample there is no price; the last known one is not carried forward.
  EXPECT_FALSE(LookPricing::priceAt({{0, 1}, {100, 2}}, 101));
}

// A stop of 0.2 on an entry at 1 puts the line at 0.8, and touching it is enough. The sale is made
// at the sample's own price, so a drop straight to 0.75 loses 0.25 and not 0.2. If the line is not
// reached, the exit at 1.3 counts.
TEST(LookPricingTest, AStopSellsAtTheFirstSampleAtOrBelowItsLine) {
  const Date start = 1'000'000;
  const auto withInside = [&](std::vector<double> prices) {
    std::vector<PricePath::Sample> samples = {{start, 1}};
    // Steps of 700 seconds give four inside samples with gaps below the 1,200-second limit, so
    // `measure` has a value and may be dereferenced.
    for (std::size_t i = 0; i < prices.size(); ++i) samples.push_back({start + 700.0 * (i + 1), prices[i]});
    samples.push_back({start + 3'600, 1.3});
    return *LookPricing::measure(samples, start, 3'600, 0.2);
  };
  EXPECT_NEAR(withInside({0.9, 0.8, 0.5, 1.2}), -0.2, 1e-12);
  EXPECT_NEAR(withInside({0.9, 0.75, 0.5, 1.2}), -0.25, 1e-12);
  EXPECT_NEAR(withInside({0.9, 0.85, 0.95, 1.2}), 0.3, 1e-12);
}

// Stops are kept per network name, and a stop without a network adds no entry. Where an insight
// and an adopted rule cover the same network the rule wins, so 0.1 replaces 0.3.
TEST(LookPricingTest, StopsComeFromInsightsThenAdoptedRulesOnTheirNetworks) {
  Insight insight;
  insight.spec = RuleSpec{RuleSpec::PriceStop{0.3}};
  insight.network = Network::solana();
  Insight everywhere = insight;
  everywhere.network.reset();
  const auto rule = [](double stop, std::optional<Network> network) {
    return AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{stop}}, std::move(network), "Stop", Advice{}, 0);
  };
  EXPECT_EQ(LookPricing::stops({}, {insight, everywhere}), (std::map<std::string, double>{{"solana", 0.3}}));
  EXPECT_EQ(LookPricing::stops({rule(0.1, Network::solana()), rule(0.5, std::nullopt)}, {insight}),
            (std::map<std::string, double>{{"solana", 0.1}}));
}

// The trader's size, 200, is the middle one of the three trips and is known even when there is
// nothing to price. Fees are 1 % of each trip, so 0.01 comes off the return of 0.1.
TEST(LookPricingTest, NoLooksStillKnowTheTradersSizeAndFeesComeOff) {
  std::vector<RoundTrip> trips;
  for (double invested : {100.0, 300.0, 200.0}) {
    trips.push_back(testing_trips::trip("S" + std::to_string(invested), kNow - 90'000, kNow - 89'000, 5));
    trips.back().invested = invested;
    trips.back().feeUSD = invested * 0.01;
  }
  const auto empty = price({}, trips);
  EXPECT_EQ(empty, (PassBook{0, {}, {}, 0, 0, 0, std::nullopt, 200.0, {}}));
  EXPECT_FALSE(empty.ready());

  const auto book = price({lookAt("l", kNow - 20'000)}, trips);
  ASSERT_EQ(book.passes.size(), 1u);
  EXPECT_NEAR(book.passes[0].ret, 0.1 - 0.01, 1e-12);
  const auto unpriced = price({lookAt("l", kNow - 20'000)}, trips, [](const Look&, double) {
    return std::vector<PricePath::Sample>{};
  });
  // A look without usable samples is counted as unpriced, so it does not silently disappear from
  // the totals.
  EXPECT_EQ(unpriced.unpriced, 1);
}

// The edge is the return of the passes minus that of the picks, compared within the same day and
// cap band. Here it is 0.1 - 0.2 = -0.1 in each group, so the overall value is the same.
TEST(LookPricingTest, TheEdgeMatchesPicksAndPassesByDayAndCapBand) {
  // Day d holds a pick and a pass per band; the picks on days 0–4 bought their token.
  std::vector<Look> looks;
  std::vector<RoundTrip> trips;
  const auto add = [&](int day, int n, std::optional<double> cap, bool pick) {
    const std::string id = "d" + std::to_string(day) + "n" + std::to_string(n) + (pick ? "pick" : "pass");
    const Date at = kNow - 10 * 86'400 + day * 86'400 + n * 600;
    looks.push_back(lookAt(id, at, id, cap, pick ? std::vector<std::string>{} : std::vector<std::string>{"cap", "gone"}));
    if (pick) trips.push_back(testing_trips::trip(id, at + 10, std::nullopt, 0, Network::solana(), id));
  };
  // One cap per band, with 29,999 and 30,000 on either side of a border; looks without a known cap
  // form a group of their own.
  const std::vector<std::optional<double>> caps = {29'999, 30'000, 10'000'000, std::nullopt};
  for (int day = 0; day < 5; ++day)
    for (int n = 0; n < 4; ++n) {
      add(day, n, caps[n], true);
      add(day, n + 10, caps[n], false);
    }
  const std::vector<AdoptedRule> adopted = {AdoptedRule::make("cap", RuleSpec{RuleSpec::CapLimit{1}}, std::nullopt, "Cap", Advice{}, 0)};
  // Passes rose 10 %, picks 20 %: the passes did 10 points worse.
  const LookPricing::Samples samples = [](const Look& look, double window) {
    const double exit = look.id.ends_with("pick") ? 1.2 : 1.1;
    return series(look.at - 300, look.at + window + 300, 60, [&](Date t) { return t >= look.at + window - 60 ? exit : 1.0; });
  };
  const auto book = price(looks, trips, samples, adopted);
  EXPECT_EQ(book.picks.size(), 20u);
  EXPECT_EQ(book.passes.size(), 20u);
  EXPECT_EQ(book.days, 5);
  ASSERT_TRUE(book.edge);
  EXPECT_NEAR(book.edge->value, -0.1, 1e-9);
  // The passes name two rules, "cap" and "gone", but only "cap" is adopted, so it alone gets a
  // list of results.
  ASSERT_EQ(book.freeTests.size(), 1u) << "a rule no longer adopted has no free test";
  EXPECT_EQ(book.freeTests.at("cap").size(), 20u);
  EXPECT_NEAR(book.freeTest("cap")->mean, 0.1, 1e-9);

  // Four comparable days: no edge, all else the same.
  looks.erase(std::remove_if(looks.begin(), looks.end(), [](const Look& l) { return l.id.starts_with("d4") && l.id.ends_with("pass"); }),
              looks.end());
  // Replaces the four passes taken from day 4 with four on day 3. There are still 20 picks and 20
  // passes, so only the number of days that hold both sides falls short.
  for (int n = 0; n < 4; ++n) add(3, n + 20, caps[n], false);
  const auto fewer = price(looks, trips, samples, adopted);
  EXPECT_EQ(fewer.passes.size(), 20u);
  EXPECT_EQ(fewer.days, 4);
  EXPECT_FALSE(fewer.edge);
}

// Picks are mostly in the band that rose and passes mostly in the one that fell, so the plain
// averages compare bands rather than choices.
TEST(LookPricingTest, TheMatchedAveragesDifferByTheEdgeWhereThePlainOnesPointTheOtherWay) {
  // Every day: in the small band 4 picks at +50 % and 1 pass at +60 %; in the large band 1 pick
  // at −20 % and 4 passes at −10 %. Band by band the passes did 10 points better, while the
  // plain averages (+36 % bought, +4 % passed) say the picks did.
  std::vector<Look> looks;
  std::vector<RoundTrip> trips;
  std::map<std::string, double> exits;
  const auto add = [&](int day, int n, double cap, bool pick, double ret) {
    const std::string id = "d" + std::to_string(day) + "n" + std::to_string(n) + (pick ? "pick" : "pass");
    const Date at = kNow - 10 * 86'400 + day * 86'400 + n * 600;
    looks.push_back(lookAt(id, at, id, cap));
    if (pick) trips.push_back(testing_trips::trip(id, at + 10, std::nullopt, 0, Network::solana(), id));
    exits[id] = 1 + ret;
  };
  for (int day = 0; day < 5; ++day) {
    for (int n = 0; n < 4; ++n) add(day, n, 10'000, true, 0.5);
    add(day, 4, 10'000, false, 0.6);
    add(day, 5, 10'000'000, true, -0.2);
    for (int n = 6; n < 10; ++n) add(day, n, 10'000'000, false, -0.1);
  }
  const LookPricing::Samples samples = [&exits](const Look& look, double window) {
    // Looks up the exit price by id, and `at` throws for an id that `add` did not register, so a
    // mistake in the setup cannot pass as a price.
    const double exit = exits.at(look.id);
    return series(look.at - 300, look.at + window + 300, 60, [&](Date t) { return t >= look.at + window - 60 ? exit : 1.0; });
  };
  const auto book = price(looks, trips, samples);
  ASSERT_EQ(book.picks.size(), 25u);
  ASSERT_EQ(book.passes.size(), 25u);
  ASSERT_TRUE(book.edge);
  ASSERT_TRUE(book.matched);
  const auto plain = [](const std::vector<PricedLook>& side) {
    double sum = 0;
    for (const auto& priced : side) sum += priced.ret;
    return sum / static_cast<double>(side.size());
  };
  EXPECT_LT(plain(book.passes) - plain(book.picks), 0) << "plainly the picks look better";
  EXPECT_NEAR(book.edge->value, 0.1, 1e-9) << "matched, the passes did better";
  // The two matched averages must use the same weights as the edge, or a reader would see a
  // difference that does not fit the verdict.
  EXPECT_NEAR(book.matched->passed - book.matched->bought, book.edge->value, 1e-12);
  // The fee comes off every return alike: matched +15 % bought against +36 % plain.
  EXPECT_NEAR(book.matched->bought - plain(book.picks), 0.15 - 0.36, 1e-9);

  // Without a verdict there are no matched averages either.
  looks.resize(10);
  EXPECT_FALSE(price(looks, trips, samples).matched);
}

// With no holds the window is 3,630 seconds, so all 60 numbered looks are still running. The limit
// keeps the newest 50, newest first, from l59 down to l10. The look dated after the present would
// lead the list if it were let in.
TEST(LookPricingTest, RunningLooksAreTheNewestInsideTheirWindow) {
  std::vector<Look> looks;
  for (int i = 0; i < 60; ++i) looks.push_back(lookAt("l" + std::to_string(i), kNow - 3'000 + i * 10));
  looks.push_back(lookAt("future", kNow + 10));
  looks.push_back(lookAt("past", kNow - 3'630));
  const auto running = LookPricing::running(looks, {}, kNow, 50);
  ASSERT_EQ(running.size(), 50u);
  EXPECT_EQ(running.front().id, "l59");
  EXPECT_EQ(running.back().id, "l10");
}

}  // namespace look_pricing_tests
}  // namespace
}  // namespace qx
