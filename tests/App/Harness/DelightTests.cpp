#include <gtest/gtest.h>

#include <algorithm>

#include "App/Harness/SurfaceLists.h"
#include "App/ModelHarness.h"
#include "Charts/RangeDraws.h"
#include "Harness/Delight.h"
#include "Harness/SampleSeeding.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace delight_tests {

using namespace surfacelists;

/// A range with draws, all of them between `low` and 40.
Estimate drawnRange(double low, std::int64_t count) {
  Estimate range(12, low, 40, 30, false);
  Estimate::Draws draws;
  draws.count = count;
  draws.aboveZero = count / 2;
  draws.counts.assign(Estimate::Draws::bins, count / Estimate::Draws::bins);
  draws.low = low;
  draws.high = 40;
  range.draws = draws;
  return range;
}

RuleBook::Rule rangedRule(std::string id, std::optional<Estimate> range) {
  RuleBook::Rule rule;
  rule.insight.id = id;
  rule.name = std::move(id);
  rule.range = std::move(range);
  return rule;
}

const std::vector<std::string> kPrimer = {"delight-primer-0", "delight-primer-1", "delight-primer-2"};
const std::vector<std::string> kStretch = {"round3-weekly-0",      "round3-weekly-1",   "round3-weekly-2",
                                           "round3-weekly-3",      "round3-weekly-4",   "delight-needs-growth",
                                           "delight-hero-moved"};

class DelightTest : public ModelHarness {};

// Without a followed rule, draws or a dated close only the surfaces that need nothing are
// listed: the record widgets, the primer's pages and the current stretch's weekly review.
TEST_F(DelightTest, ASparseHistoryListsOnlyWhatNeedsNothing) {
  build();
  Review review;
  review.trips = {surfaceTrip(kNow - 3'600, std::nullopt)};
  RuleBook book;
  book.closed = {surfaceTrip(kNow - 86'400, std::nullopt)};
  book.rules = {rangedRule("no-range", std::nullopt)};
  EXPECT_EQ(names(delightSurfaces(*model, review, book)),
            joined({{"delight-widget-record"}, kPrimer, kStretch}));
}

// A followed rule brings its card at two progresses; a dated close the week of the latest
// close; the rule whose range reaches below zero its draws, never one whose low is 0.
TEST_F(DelightTest, AFullerHistoryAddsTheCardsTheDrawsAndTheLatestWeek) {
  build();
  rulesOf(*model).adopted = std::vector<AdoptedRule>{AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{0.2}},
                                                              std::nullopt, "Price stop", {}, kNow - 20 * 86'400)};
  Review review;
  review.trips = {surfaceTrip(kNow - 9 * 86'400, kNow - 9 * 86'400 + 600),
                  surfaceTrip(kNow - 3 * 86'400, kNow - 3 * 86'400 + 900)};
  RuleBook book;
  book.closed = review.trips;
  const Estimate above = drawnRange(0, 200), below = drawnRange(-18, 400);
  book.rules = {rangedRule("none", std::nullopt), rangedRule("at-zero", above), rangedRule("below", below),
                rangedRule("later", drawnRange(-30, 600))};
  const auto surfaces = delightSurfaces(*model, review, book);
  EXPECT_EQ(names(surfaces),
            joined({{"delight-following-toward", "delight-following-ready", "delight-widget-record",
                     "delight-draws-rule"},
                    kPrimer,
                    {"delight-weekly-0", "delight-weekly-1", "delight-weekly-2", "delight-weekly-3", "delight-weekly-4"},
                    kStretch}));

  const auto drawn = std::find_if(surfaces.begin(), surfaces.end(),
                                  [](const auto& surface) { return surface.name == "delight-draws-rule"; });
  ASSERT_NE(drawn, surfaces.end());
  const auto view = drawn->view();
  const auto* chart = view->findChild<DrawsChart*>();
  ASSERT_NE(chart, nullptr);
  const DrawsChart expected(below, *below.draws, true);
  ASSERT_NE(chart->summaryLabel(), nullptr);
  ASSERT_NE(expected.summaryLabel(), nullptr);
  EXPECT_EQ(chart->summaryLabel()->text(), expected.summaryLabel()->text());
}

// The longer read's growth is set on the model by the surfaces that show it, and stays for
// every surface after them.
TEST_F(DelightTest, TheReadGrowthIsSetBeforeItsSurfacesAndStays) {
  build();
  Review review;
  review.trips = {surfaceTrip(kNow - 20 * 86'400, kNow - 20 * 86'400 + 600),
                  surfaceTrip(kNow - 2 * 86'400, kNow - 2 * 86'400 + 900)};
  RuleBook book;
  book.closed = review.trips;
  const auto surfaces = delightSurfaces(*model, review, book);
  ASSERT_FALSE(*reviewOf(*model).growth);  // building the list changes nothing
  const auto grown = std::find_if(surfaces.begin(), surfaces.end(),
                                  [](const auto& surface) { return surface.name == "delight-needs-growth"; });
  ASSERT_NE(grown, surfaces.end());
  grown->prepare();
  EXPECT_EQ(*reviewOf(*model).growth, SampleSeeding::grown(review, book, clock, Calendar::utc()));
  EXPECT_TRUE(grown->view());
  EXPECT_TRUE(*reviewOf(*model).growth);
}

}  // namespace delight_tests
}  // namespace
}  // namespace qx::app
