// The fees lens: the bar scale, which sections a report draws, the app table's length and the
// buttons to the trades.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/FeesLens.h"
#include "Theme/Components.h"
#include "Theme/FocusLink.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace fees_lens_tests {

// Sets fee and pool figures by hand and checks which bars, sections and buttons the fees lens
// makes of them. The feeReport helper starts from a report over no trades and fills in the network
// fee, the trade count and the amount invested; toll does the same for the swap side, with as many
// apps as asked for. The lens takes the first, optionally the second, and a callback that receives
// the trades behind a clicked row. Sections are looked up by name, and a null pointer means the
// section was not drawn.
FeeReport feeReport(double network, double invested = 1'000) {
  FeeReport report({});
  report.bill.network = network;
  report.trades = 4;
  report.invested = invested;
  return report;
}

TollReport toll(std::size_t apps) {
  TollReport report;
  report.fills = 12;
  report.impact = 3;
  for (std::size_t i = 0; i < apps; ++i) {
    AppToll app;
    app.id = "router" + std::to_string(i);
    app.name = "App " + std::to_string(i);
    // Fills fall from 20 by one per app, so the apps are already in descending order and App 2
    // stays the third row.
    app.fills = 20 - static_cast<std::int64_t>(i);
    app.volume = 1'000;
    app.cost = 10;
    // Each app has one trade of its own, so a click can be traced back to the app it came from.
    app.trips = {"t" + std::to_string(i)};
    report.apps.push_back(app);
  }
  return report;
}

class FeesLensTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(FeesLensTest, BarsShareTheTotalAndStayInsideTheirSlot) {
  const struct {
    double value, scale, slot, width;
  } cases[] = {
      {0.008, 0.01, 220, 176},  // a total under a cent is scaled against a cent
      {10, 10, 220, 220},       // the whole total fills the slot
      {0.001, 10, 220, 4},      // a sliver still shows
      {10, 10, 187, 187},       // at the smallest text size the slot narrows and the bar with it
      {50, 10, 220, 220},       // never past the slot
  };
  // Width is value over scale times the slot, held between 4 and the slot: 0.008 / 0.01 × 220 =
  // 176, while 0.001 of 10 would be 0.022 and is raised to 4.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(FeesLens::barWidth(c.value, c.scale, c.slot), c.width) << c.value << " of " << c.scale;
  Bill bill;
  bill.network = 0.008;
  EXPECT_DOUBLE_EQ(FeesLens::scale(bill), 0.01);
  // Only the network fee is set, and the parts at zero are left out.
  ASSERT_EQ(FeesLens::parts(bill).size(), 1u);
}

TEST_F(FeesLensTest, CaptionWithoutAnythingInvestedAndTheGridWithoutParts) {
  auto report = feeReport(0.004, 0);
  // The two fees add up to 0.009, shown as $0.01. With nothing invested there is no share to
  // compute, so the caption has a dash.
  report.bill.priority = 0.005;
  FeesLens lens(report, std::nullopt, {});
  const auto* title = lens.findChild<CardTitle*>();
  ASSERT_NE(title, nullptr);
  const auto labels = lens.findChildren<ThemedLabel*>();
  const auto has = [&](const QString& text) {
    return std::any_of(labels.begin(), labels.end(), [&](ThemedLabel* l) { return l->text() == text; });
  };
  EXPECT_TRUE(has(QStringLiteral("$0.01 \u00b7 \u2014 of what you put in")));
  EXPECT_TRUE(has(QStringLiteral("Fees on 4 trades")));
  EXPECT_TRUE(has(QStringLiteral("All fees")));
  // Neither 0.004 nor 0.005 gets a bar, though both still count in the total.
  EXPECT_TRUE(lens.section("costs")->findChildren<FeeBar*>().empty());
}

TEST_F(FeesLensTest, SectionsAppearOnlyWhenTheReportCallsForThem) {
  const auto present = [](const FeesLens& lens, const char* name) { return lens.section(name) != nullptr; };
  {
    auto report = feeReport(2);
    report.bill.deposit = 0.005;
    FeesLens lens(report, std::nullopt, {});
    EXPECT_FALSE(present(lens, "rent"));
    EXPECT_FALSE(present(lens, "pools"));
    EXPECT_FALSE(present(lens, "eaten"));
    // Rent needs more than half a cent: exactly 0.005 is left out. The first lens has been checked
    // by now, and a second is built to see the new value.
    report.bill.deposit = 0.0051;
    FeesLens shown(report, std::nullopt, {});
    EXPECT_TRUE(present(shown, "rent"));
  }
  {
    // The estimate from prices against the pools' impact, or against nothing without pools.
    auto report = feeReport(2);
    // The pools' impact is 3, so 3.004 differs by under half a cent and adds nothing to show; 3.02
    // differs by two cents. Without a pool report the whole 3.004 counts.
    report.bill.impact = 3.004;
    report.measured = 2;
    EXPECT_TRUE(FeesLens::showsFillImpact(report, std::nullopt));
    EXPECT_FALSE(FeesLens::showsFillImpact(report, toll(0)));
    report.bill.impact = 3.02;
    EXPECT_TRUE(FeesLens::showsFillImpact(report, toll(0)));
    // An impact that rests on no measured trades is not shown, whatever its size.
    report.measured = 0;
    EXPECT_FALSE(FeesLens::showsFillImpact(report, std::nullopt));
    report.measured = 2;
    // An absent impact differs from zero: there is no estimate to show.
    report.bill.impact.reset();
    EXPECT_FALSE(FeesLens::showsFillImpact(report, std::nullopt));
  }
  {
    auto pools = toll(1);
    pools.sandwich = 40;  // no swap counted as sandwiched: no bot row
    FeesLens lens(feeReport(2), pools, {});
    EXPECT_TRUE(present(lens, "pools"));
    EXPECT_FALSE(present(lens, "bots"));
    EXPECT_FALSE(present(lens, "apps")) << "one app makes no table";
    EXPECT_FALSE(present(lens, "slippage"));
  }
}

TEST_F(FeesLensTest, NineAppsShowSixRowsAnAppWithoutRangeHasAnEmptyCell) {
  auto pools = toll(9);
  // Only the first app gets a range, 0.008 to 0.012, printed as percentages.
  pools.apps[0].range = Estimate(0.01, 0.008, 0.012, 20, false);
  std::vector<TradeFocus> shown;
  FeesLens lens(feeReport(2), pools, [&](const TradeFocus& f) { shown.push_back(f); });
  auto* apps = lens.section("apps");
  ASSERT_NE(apps, nullptr);
  const auto links = apps->findChildren<FocusLink*>();
  ASSERT_EQ(links.size(), 6u);
  const auto labels = apps->findChildren<ThemedLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](ThemedLabel* l) { return l->text() == "0.8% to 1.2%"; }));
  // Six rows are drawn and one has a range, which leaves five empty cells.
  EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](ThemedLabel* l) { return l->text().isEmpty(); }), 5);

  lens.resize(900, 900);
  lens.show();
  QApplication::processEvents();
  QTest::mouseClick(links[2], Qt::LeftButton, {}, links[2]->rect().center());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Trades through App 2");
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"t2"}));
}

TEST_F(FeesLensTest, BotAndEatenRowsOpenTheirTrades) {
  auto pools = toll(0);
  // The bot row depends on this count, not on the amount lost, as the earlier case with 40 lost
  // and no swaps shows.
  pools.sandwiched = 2;
  pools.sandwich = 7;
  pools.sandwichedTrips = {"s1", "s2"};
  auto report = feeReport(2);
  RoundTrip eaten;
  eaten.asset.address = "E";
  eaten.openedAt = 5;
  report.eaten = {eaten};
  std::vector<TradeFocus> shown;
  FeesLens lens(report, pools, [&](const TradeFocus& f) { shown.push_back(f); });
  const auto labels = lens.section("eaten")->findChildren<ThemedLabel*>();
  // Guards the index on the next line; the sentence is the section's first label.
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels[0]->text(), QStringLiteral("On 1 trade, fees exceeded profit."));
  lens.resize(900, 900);
  lens.show();
  QApplication::processEvents();
  // The click order fixes the order of the recorded focuses: bots first, then eaten.
  for (const char* name : {"bots", "eaten"}) {
    auto* button = lens.section(name)->findChild<ShowTrades*>();
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Swaps hit by MEV bots");
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"s1", "s2"}));
  EXPECT_EQ(shown[1].title, "Fees exceeded profit");
  EXPECT_EQ(shown[1].trips, (std::set<std::string>{eaten.id()}));
}

}  // namespace fees_lens_tests
}  // namespace
}  // namespace qx::app
