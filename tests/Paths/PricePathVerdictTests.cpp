#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Paths/PricePaths.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace price_path_verdict_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kOpen = 1'700'000'000.0;
constexpr double kHour = 3600;

class PricePathVerdict : public ::testing::Test {
 protected:

  // A closed trip bought for $1,000 and sold for `proceeds`, at unit prices 1 and
  // proceeds / 1,000.
  static RoundTrip trip(double holdHours, double proceeds = 1400) {
    RoundTrip t;
    t.asset = AssetID{Network::base(), "0xabc"};
    t.openedAt = kOpen;
    t.closedAt = kOpen + holdHours * kHour;
    t.costOfSold = 1000;
    t.proceeds = proceeds;
    Fill buy;
    buy.side = Fill::Side::buy;
    buy.qty = 1000;
    buy.usd = 1000;
    Fill sell;
    sell.side = Fill::Side::sell;
    sell.qty = 1000;
    sell.usd = proceeds;
    t.fills = {buy, sell};
    return t;
  }

  // Samples at the given hours after the open, with prices rising linearly from 1 at the
  // open to `end` at `hold` hours.
  static std::vector<PricePath::Sample> rising(const std::vector<double>& hours, double hold, double end = 1.4) {
    std::vector<PricePath::Sample> samples;
    for (double h : hours) samples.push_back({kOpen + h * kHour, 1 + (end - 1) * h / hold});
    return samples;
  }

  static std::string reason(const PricePath::Verdict& verdict) {
    return verdict.reason() ? *verdict.reason() : std::string("(usable)");
  }

 private:
  test::LocaleScope locale_;
};

TEST_F(PricePathVerdict, OnlyAClosedTradeWithAHoldAndACostIsJudged) {
  const auto samples = rising({-1, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7}, 6);
  RoundTrip open = trip(6);
  open.closedAt.reset();
  RoundTrip instant = trip(6);
  instant.closedAt = kOpen;
  RoundTrip free = trip(6);
  free.costOfSold = 0;
  for (const RoundTrip& t : {open, instant, free}) EXPECT_EQ(reason(PricePaths::verdict(samples, t)), "not a closed trade");
  EXPECT_TRUE(PricePaths::verdict(samples, trip(6)).isUsable());
}

TEST_F(PricePathVerdict, NoPricedSampleIsNotFound) {
  EXPECT_EQ(reason(PricePaths::verdict({}, trip(6))), "not found");
  std::vector<PricePath::Sample> zeros = rising({0.5, 1.5, 2.5, 3.5, 4.5}, 6);
  for (auto& sample : zeros) sample.price = 0;
  EXPECT_EQ(reason(PricePaths::verdict(zeros, trip(6))), "not found");
}

TEST_F(PricePathVerdict, FewerThanFourInnerSamplesAreCountedInTheReason) {
  // Samples exactly at the open and the close are not inner samples.
  EXPECT_EQ(reason(PricePaths::verdict(rising({0, 0.25, 0.5, 0.75, 1.5}, 1.5), trip(1.5))), "3 samples in 1.5 hours");
  EXPECT_EQ(reason(PricePaths::verdict(rising({0, 0.75, 1.5}, 1.5), trip(1.5))), "1 sample in 1.5 hours");
  EXPECT_EQ(reason(PricePaths::verdict(rising({0, 1.5}, 1.5), trip(1.5))), "0 samples in 1.5 hours");
  EXPECT_TRUE(PricePaths::verdict(rising({0.25, 0.5, 0.75, 1, 1.5}, 1.5), trip(1.5)).isUsable());
}

TEST_F(PricePathVerdict, TheLongestStretchWithoutAPriceMayBeAThirdOfTheHold) {
  // Hourly samples plus one on each side: largest gap 1 hour against a limit of 2.
  EXPECT_TRUE(PricePaths::verdict(rising({-1, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7}, 6), trip(6)).isUsable());

  // 2.5 hours between two inner samples with different prices.
  const auto gap = rising({-1, 0.5, 1, 1.5, 4, 5, 5.5, 7}, 6);
  EXPECT_EQ(reason(PricePaths::verdict(gap, trip(6))), "2.5 hours without a price in 6 hours");

  // The same stretch between two equal measured prices is no gap.
  auto flat = gap;
  flat[4].price = flat[3].price;
  EXPECT_EQ(reason(PricePaths::verdict(flat, trip(6))), "(usable)");

  // A first sample after the open only carries its price back to the open, so the span to
  // it is a gap even though both prices are equal.
  auto late = rising({2.5, 3, 3.5, 4, 4.5, 5, 5.5, 7}, 6);
  EXPECT_EQ(reason(PricePaths::verdict(late, trip(6))), "2.5 hours without a price in 6 hours");
}

TEST_F(PricePathVerdict, UnpricedSamplesCountAsNeverGiven) {
  // A sample without a price (0 or below) is left out before anything is judged: it
  // neither reaches the open or the close for the points there, nor bounds a gap, nor
  // joins the path. Each list judges as the same list without them.
  const auto unpriced = [](double hours) { return PricePath::Sample{kOpen + hours * kHour, 0}; };
  const auto below = [](double hours) { return PricePath::Sample{kOpen + hours * kHour, -1}; };
  const auto hourly = rising({-1, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7}, 6);
  // The last priced sample lies before the close and the close point carries its price:
  // the stretch to the close is a gap though the prices are equal.
  const auto early = rising({-1, 0.5, 1, 2, 3, 3.5}, 6);
  const auto late = rising({2.5, 3, 3.5, 4, 4.5, 5, 5.5, 7}, 6);
  struct Case {
    const char* name;
    std::vector<PricePath::Sample> priced;
    std::vector<PricePath::Sample> given;
    std::string reason;
  };
  const auto with = [](std::vector<PricePath::Sample> samples, std::size_t at, PricePath::Sample extra) {
    samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(at), extra);
    return samples;
  };
  const std::vector<Case> cases = {
      {"none left out", hourly, hourly, "(usable)"},
      {"within the hold", hourly, with(with(hourly, 3, unpriced(2)), 6, below(4)), "(usable)"},
      {"the only one past the close", early, with(early, early.size(), unpriced(7)),
       "2.5 hours without a price in 6 hours"},
      {"the only one before the open", late, with(late, 0, below(-1)), "2.5 hours without a price in 6 hours"},
      {"too few left inside", rising({-1, 1, 2, 7}, 6), with(rising({-1, 1, 2, 7}, 6), 2, unpriced(1.5)),
       "2 samples in 6 hours"},
  };
  for (const auto& c : cases) {
    const auto given = PricePaths::verdict(c.given, trip(6));
    EXPECT_EQ(reason(given), c.reason) << c.name;
    EXPECT_EQ(given, PricePaths::verdict(c.priced, trip(6))) << c.name;
  }
}

TEST_F(PricePathVerdict, PricesMustAgreeWithTheFillsWithinALogRatioOfPointTwo) {
  const std::vector<double> hours = {-1, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7};
  EXPECT_TRUE(PricePaths::verdict(rising(hours, 6), trip(6, 1400)).isUsable());
  EXPECT_EQ(reason(PricePaths::verdict(rising(hours, 6), trip(6, 880))),
            "prices show +40%, fills show \u221212%");

  // Without sells the fills' return is not a number, which never agrees.
  RoundTrip unsold = trip(6);
  unsold.fills.edit().pop_back();
  EXPECT_EQ(reason(PricePaths::verdict(rising(hours, 6), unsold)).rfind("prices show +40%, fills show ", 0), 0u);
  RoundTrip unbought = trip(6);
  auto& unboughtFills = unbought.fills.edit();
  unboughtFills.erase(unboughtFills.begin());
  EXPECT_FALSE(PricePaths::verdict(rising(hours, 6), unbought).isUsable());
}

TEST_F(PricePathVerdict, ALogRatioOfExactlyPointTwoStillAgrees) {
  // The largest close price whose log is at most 0.2 against flat fills agrees; the next
  // double up no longer does.
  double edge = std::exp(0.2);
  while (std::log(edge) > 0.2) edge = std::nextafter(edge, 0.0);
  while (std::log(std::nextafter(edge, 2.0)) <= 0.2) edge = std::nextafter(edge, 2.0);
  ASSERT_LE(std::log(edge), 0.2);

  // The last two samples share the close price, so the close point carries it exactly.
  const auto samplesClosingAt = [](double close) {
    std::vector<PricePath::Sample> samples;
    for (double h : {0.0, 0.5, 1.5, 2.5, 3.5, 4.5}) samples.push_back({kOpen + h * kHour, 1 + (close - 1) * h / 6});
    samples.push_back({kOpen + 5.5 * kHour, close});
    samples.push_back({kOpen + 6 * kHour, close});
    return samples;
  };
  EXPECT_TRUE(PricePaths::verdict(samplesClosingAt(edge), trip(6, 1000)).isUsable());
  EXPECT_EQ(reason(PricePaths::verdict(samplesClosingAt(std::nextafter(edge, 2.0)), trip(6, 1000))),
            "prices show +22%, fills show 0%");
}

TEST_F(PricePathVerdict, AUsablePathRunsFromZeroToTheRealisedReturn) {
  // The market rose 35 % while the trade made 40 %: the difference is spread over the hold.
  const auto samples = rising({-1, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7}, 6, 1.35);
  const auto verdict = PricePaths::verdict(samples, trip(6, 1400));
  ASSERT_TRUE(verdict.isUsable()) << reason(verdict);
  const PricePath& path = *verdict.path();
  ASSERT_EQ(path.samples.size(), 8u);  // the open, six inner samples, the close
  EXPECT_EQ(path.samples.front().time, kOpen);
  EXPECT_EQ(path.samples.back().time, kOpen + 6 * kHour);
  EXPECT_EQ(path.returns.front(), 0.0);
  EXPECT_EQ(path.returns.back(), (1400.0 - 1000.0) / 1000.0);
  EXPECT_FALSE(path.exact);
  EXPECT_EQ(path.peak, path.returns.back());

  // Flat prices and a 20 % result: the drift alone lifts the path, halfway by 10 %.
  std::vector<PricePath::Sample> flat;
  for (double h : {1.0, 2.0, 3.0, 4.0, 5.0}) flat.push_back({kOpen + h * kHour, 2.0});
  const auto drifted = PricePaths::verdict(flat, trip(6, 1200));
  ASSERT_TRUE(drifted.isUsable()) << reason(drifted);
  EXPECT_NEAR(drifted.path()->ret(kOpen + 3 * kHour), 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(drifted.path()->returns.back(), 0.2);
}

TEST(PricePathsHelpers, PriceAtAndAveragePrice) {
  const std::vector<PricePath::Sample> samples = {{100, 1.0}, {200, 3.0}};
  EXPECT_EQ(PricePaths::priceAt(50, samples), 1.0);
  EXPECT_EQ(PricePaths::priceAt(150, samples), 2.0);
  EXPECT_EQ(PricePaths::priceAt(250, samples), 3.0);
  Fill a;
  a.qty = 10;
  a.usd = 20;
  Fill b;
  b.qty = 30;
  b.usd = 120;
  EXPECT_EQ(PricePaths::averagePrice(std::vector<Fill>{a, b}), 3.5);
  EXPECT_TRUE(std::isnan(PricePaths::averagePrice({})));
}

}  // namespace price_path_verdict_tests
}  // namespace
}  // namespace qx
