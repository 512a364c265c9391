// The one-line summary under each page's title: the read's progress line, the chart pages'
// lines, the Days chart's narrowing, and the overview, trades, positions and rules counts.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Slices.h"
#include "Model/Workspace.h"
#include "Sample/Sample.h"
#include "Theme/Display.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"
#include "Workspace/Subtitle.h"

namespace qx::app {
namespace {
namespace subtitle_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Page = Workspace::Page;

const std::string kPlus = "+\u2060";
const std::string kMinus = "\u2212\u2060";

class SubtitleTests : public ModelHarness {
 protected:
  /// Two closed trades (won 30, lost 20) a day ago, one open trade.
  void SetUp() override {
    ModelHarness::SetUp();
    trips = {trip("WIN", kNow - 90'000, kNow - 86'400, 30), trip("LOSS", kNow - 90'000, kNow - 86'000, -20),
             trip("OPEN", kNow - 3'600, std::nullopt, 0)};
  }
  void make(std::vector<RuleBook::Rule> rules = {}) {
    review = complete();
    review.trips = trips;
    review.stats.scored = 0;
    for (const auto& t : trips) review.stats.scored += t.isScored() ? 1 : 0;
    book = bookOf(trips, std::move(rules));
  }
  std::string line(AppModel& m, Page page) {
    return subtitle(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), positionsOf(m), notesOf(m), lensesOf(m),
                    page, review, book);
  }

  std::vector<RoundTrip> trips;
  Review review;
  RuleBook book;
};

TEST_F(SubtitleTests, AReadInProgressShowsItsLineOnEveryPage) {
  AppModel& m = build();
  make();
  reviewOf(m).progress = std::string("Reading 2 of 5 wallets…");
  for (const Page& page : {Page::overview(), Page::trades(), Page::positions(), Page::rules(), Page::moreCharts(),
                           Page::chart(BandTab::of(BandTab::Case::days)), Page::chart(BandTab::of(Lens::fees))}) {
    EXPECT_EQ(line(m, page), "Reading 2 of 5 wallets…");
  }
  reviewOf(m).progress = std::nullopt;
  EXPECT_EQ(line(m, Page::moreCharts()), "Every trade chart without its own row");
}

TEST_F(SubtitleTests, FixedChartsShowTheirDescriptionOrTheClosedCount) {
  AppModel& m = build();
  make();
  EXPECT_EQ(line(m, Page::chart(BandTab::of(BandTab::Case::habits))), "From all 2 trades");
  EXPECT_EQ(line(m, Page::chart(BandTab::of(BandTab::Case::rules))), "From all 2 trades");
  const BandTab money = BandTab::of(BandTab::Case::money);
  ASSERT_TRUE(money.about().has_value());
  EXPECT_EQ(line(m, Page::chart(money)), *money.about());

  trips.resize(1);
  make();
  EXPECT_EQ(line(m, Page::chart(BandTab::of(BandTab::Case::habits))), "From all 1 trade");
}

TEST_F(SubtitleTests, LensChartsTidyTheirSummaryOrFallBackToTheClosedCount) {
  AppModel& m = build();
  make();
  const Page hour = Page::chart(BandTab::of(Lens::hour));
  const std::string raw = Slices(review, book, *notesOf(m).notes, publishedOf(m).calendar()).subtitle(Lens::hour);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(line(m, hour), Display::prose(raw));

  Insight hours;
  hours.id = "hours";
  hours.spec = RuleSpec{RuleSpec::TradingHours{5}};
  hours.impactUSD = -230;
  review.insights = {hours};
  // A review with other insights is a new review: its own time, so the kept slices go.
  review.generatedAt += 1;
  const std::string span = line(m, hour);
  EXPECT_NE(span.find("0\u2060\u2013\u20600"), std::string::npos) << span;

  // An empty summary: the closed count.
  for (Lens lens : {Lens::hour, Lens::tokenAge, Lens::marketCap, Lens::fees, Lens::chains, Lens::tags}) {
    if (!Slices(review, book, *notesOf(m).notes, publishedOf(m).calendar()).subtitle(lens).empty()) continue;
    EXPECT_EQ(line(m, Page::chart(BandTab::of(lens))), "From all 2 trades") << rawValue(lens);
  }
}

TEST_F(SubtitleTests, TheDaysChartCountsTheListOnlyWhenFiltersTextOrASetNarrowIt) {
  AppModel& m = build();
  make();
  const Page days = Page::chart(BandTab::of(BandTab::Case::days));
  workspaceOf(m).period = TradePeriod::today;  // nothing closed today
  EXPECT_EQ(line(m, days), "From all 2 trades");
  workspaceOf(m).period = std::nullopt;
  workspaceOf(m).days = DayRange::make(kNow - 30 * 86'400, kNow - 29 * 86'400, publishedOf(m).calendar());
  EXPECT_EQ(line(m, days), "From all 2 trades");

  // The count ignores the span: both winners and losers fall outside it, yet one matches.
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter{TradeFilter::Case::won}};
  EXPECT_EQ(line(m, days), "From 1 trade in the list");
  workspaceOf(m).filters = std::vector<TradeFilter>{};
  workspaceOf(m).text = std::string("zzz");
  EXPECT_EQ(line(m, days), "From 0 trades in the list");
}

TEST_F(SubtitleTests, OverviewCountsWalletsScoredAndNotCountedTrades) {
  AppModel& m = build();
  make();
  EXPECT_EQ(line(m, Page::overview()),
            Display::inflected("^[%lld wallet](inflect: true)", {publishedOf(m).wallets->size()}) + " \u00b7 2 trades");
  publishedOf(m).wallets = Sample::wallets();
  EXPECT_EQ(line(m, Page::overview()), "Sample trader \u00b7 2 trades");
  trips[1].endedByTransfer = true;  // closed but not scored
  make();
  EXPECT_EQ(line(m, Page::overview()), "Sample trader \u00b7 1 trade \u00b7 1 not counted");
}

TEST_F(SubtitleTests, TradesSumsEveryListedRowAndNamesThePeriod) {
  AppModel& m = build();
  // Not counted in the win rate or the overview's count, but listed, and its result is in the
  // list's bar and its day's heading: the line under the title sums what they sum.
  trips[1].endedByTransfer = true;
  make();
  EXPECT_EQ(line(m, Page::trades()), "2 closed \u00b7 " + kPlus + "$10.00 \u00b7 all time");
  workspaceOf(m).period = TradePeriod::today;
  EXPECT_EQ(line(m, Page::trades()), "0 closed \u00b7 $0.00 \u00b7 today");
  workspaceOf(m).days = DayRange::make(kNow - 86'400, kNow - 86'400, publishedOf(m).calendar());
  EXPECT_EQ(line(m, Page::trades()).substr(line(m, Page::trades()).rfind(" \u00b7 ")), " \u00b7 days picked");
}

TEST_F(SubtitleTests, PositionsCountEveryOpenTripButValueOnlyThoseWithAPrice) {
  AppModel& m = build();
  trips.push_back(trip("ALSO", kNow - 3'000, std::nullopt, 0));
  trips[2].held = 40;
  trips[2].markPrice = 2.5;
  make();
  // The second open trip has no mark price: counted, worth nothing here.
  EXPECT_EQ(line(m, Page::positions()), "2 open \u00b7 $100 at current price");
  EXPECT_TRUE(positionsOf(m).undecided().empty());
}

TEST_F(SubtitleTests, RulesShowTheReplayOnlyWhenARuleIsOn) {
  AppModel& m = build();
  make({floorRule("r1", {trips[1].id()}, 0), floorRule("r2", {}, 0)});
  EXPECT_EQ(line(m, Page::rules()), "2 rules from your trades");
  publishedOf(m).review = std::make_shared<const Review>(review);
  publishedOf(m).book = std::make_shared<const RuleBook>(book);
  rulesOf(m).ruleChoices = RuleBook::Choices{{"r1", true}, {"r2", false}};
  ASSERT_EQ(rulesOf(m).rulesOn(), (RuleBook::RuleIDs{"r1"}));
  EXPECT_EQ(line(m, Page::rules()), "2 from your trades \u00b7 1 in the replay keep " + kPlus + "$20.00");
}

}  // namespace subtitle_tests
}  // namespace
}  // namespace qx::app
