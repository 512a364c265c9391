// The chains lens: which chains get a lane, the sizes of dots and links, the ring a losing
// trade becomes without colour, and a click on a lane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/ChainsLens.h"
#include "Theme/Components.h"
#include "Theme/FocusLink.h"
#include "Theme/LensHeader.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace chains_lens_tests {

// Builds chains of made-up trades and checks how the chains lens plans, draws and reports them.
// Fixture fills a chain vector and a map from trip id to trip, the two inputs that both
// ChainsLens::plan and the widget take, so the ids in a chain have to match the keys of that map.
// Some checks call the static sizing functions directly; others build the widget, let Qt process
// its events and then read labels, dots, pixels or the focus handed to the click callback. The
// expected money texts depend on the locale that SetUp sets.
const std::string kMinus = "\u2212\u2060";
// U+2060 is a word joiner: it is invisible and stops a line break between sign and amount. An
// expected text without it would not compare equal.
const std::string kPlus = "+\u2060";

/// A closed trade that put `invested` in and made `pnl`; unscored when `scored` is off.
RoundTrip leg(const std::string& symbol, double openedAt, double invested, double pnl, bool scored = true) {
  RoundTrip trip;
  trip.asset.address = symbol;
  trip.symbol = symbol;
  trip.openedAt = openedAt;
  trip.closedAt = openedAt + 60;
  trip.invested = invested;
  // A zero cost of sold is what marks the trade as unscored; proceeds then equal the bare pnl, so
  // -30 gives proceeds of -30.
  trip.costOfSold = scored ? invested : 0;
  trip.proceeds = trip.costOfSold + pnl;
  trip.peak = 1;
  return trip;
}

/// Chain `n` of `size` trades: each 100 dollars, the first of them winning.
struct Fixture {
  std::vector<Chain> chains;
  std::map<std::string, RoundTrip> trips;

  // The size must be at least 1, because the chain takes its id from its first trade. The returned
  // reference points into the vector, so a further add may invalidate it.
  Chain& add(std::size_t size, double pnl, double invested = 100) {
    Chain chain;
    // Chains start an hour apart and their trades a minute apart, so chains of up to 60 trades do
    // not overlap in opening times.
    const double start = 1'760'000'000 + 3'600.0 * static_cast<double>(chains.size());
    chain.start = start;
    // The chain's result is taken as given and not summed from its trades, whose results are a
    // fixed +5 and -5.
    chain.pnl = pnl;
    for (std::size_t i = 0; i < size; ++i) {
      // The number is read before the chain is stored, so the second chain's trades are T1_0, T1_1
      // and so on.
      const auto trip = leg("T" + std::to_string(chains.size()) + "_" + std::to_string(i),
                            start + 60.0 * static_cast<double>(i), invested, i == 0 ? 5 : -5);
      // Runs before the new id is appended, so back() is still the previous trade; a chain of
      // three gets two links.
      if (!chain.trips.empty()) chain.edges.push_back({chain.trips.back(), trip.id(), 50});
      chain.trips.push_back(trip.id());
      trips.emplace(trip.id(), trip);
    }
    chain.id = chain.trips.front();
    chains.push_back(chain);
    return chains.back();
  }
};

class ChainsLensTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(ChainsLensTest, OnlyChainsOfThreeOrMoreAreCountedAndTwelveGetALane) {
  Fixture fixture;
  fixture.add(2, 1'000);  // too short: neither counted nor summed
  // Sizes alternate between 3 and 4, so lanes shifted by one place would fail the size comparison
  // at the end.
  for (int i = 0; i < 15; ++i) fixture.add(3 + i % 2, 10);
  const auto plan = ChainsLens::plan(fixture.chains, fixture.trips);
  ASSERT_EQ(plan.shown.size(), 15u);
  EXPECT_EQ(plan.listed(), 12u);
  // All 15 counted chains are summed, 15 × 10 = 150; the 12 listed ones alone would give 120.
  EXPECT_DOUBLE_EQ(plan.total, 150);
  EXPECT_EQ(plan.shown.front().id, fixture.chains[1].id);

  ChainsLens lens(fixture.chains, fixture.trips, {}, Calendar::utc());
  EXPECT_EQ(lens.header()->captionLabel()->text().toStdString(), "15 chains of 3 or more trades · " + kPlus + "$150");
  ASSERT_EQ(lens.lanes().size(), 12u);
  // The offset of one skips the two-trade chain at index 0.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(lens.lanes()[i]->focus().trips.size(), fixture.chains[i + 1].trips.size());
}

TEST_F(ChainsLensTest, CaptionWithoutLongChainsAndResultsUnderHalfACent) {
  Fixture shortOnly;
  shortOnly.add(2, 50);
  ChainsLens none(shortOnly.chains, shortOnly.trips, {}, Calendar::utc());
  EXPECT_EQ(none.header()->captionLabel()->text(), QStringLiteral("0 chains of 3 or more trades · $0.00"));
  EXPECT_TRUE(none.lanes().empty());

  Fixture tiny;
  // The loss of 0.004 rounds to zero, and the caption must then carry no minus sign.
  tiny.add(3, -0.004);
  ChainsLens lens(tiny.chains, tiny.trips, {}, Calendar::utc());
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("1 chain of 3 or more trades · $0.00"));
  // The lane's result reads without a sign, in the muted colour.
  const auto labels = lens.lanes().at(0)->findChildren<ThemedLabel*>();
  const auto result = std::find_if(labels.begin(), labels.end(), [](ThemedLabel* l) { return l->text() == "$0.00"; });
  ASSERT_NE(result, labels.end());
  EXPECT_EQ((*result)->palette().color(QPalette::WindowText), Theme::color(PaletteColor::muted));
}

TEST_F(ChainsLensTest, DotsAndLinksScaleWithTheMoney) {
  const struct {
    double invested, biggest, diameter;
  } dots[] = {
      {400, 400, 16}, {0, 400, 7}, {100, 400, 11.5},
      // Held to the scale: a negative size is the smallest dot, an oversized one the largest.
      {-50, 400, 7}, {800, 400, 16},
      // The biggest trade is never taken below a dollar.
      {0.5, 0.5, 7 + 9 * std::sqrt(0.5)},
  };
  // The expected diameters follow 7 + 9 × the square root of invested over biggest: 100 of 400 is
  // a quarter, its root 0.5, so 7 + 4.5 = 11.5.
  for (const auto& c : dots)
    EXPECT_DOUBLE_EQ(ChainsLens::dotDiameter(c.invested, c.biggest), c.diameter) << c.invested << " of " << c.biggest;

  EXPECT_DOUBLE_EQ(ChainsLens::linkWidth(250, 250), 6);
  EXPECT_DOUBLE_EQ(ChainsLens::linkWidth(0, 250), 1);
  // Links grow linearly from 1 to 6, so half of the widest gives 1 + 5 × 0.5 = 3.5.
  EXPECT_DOUBLE_EQ(ChainsLens::linkWidth(125, 250), 3.5);
  Chain zero;
  zero.edges = {{"a", "b", 0}, {"b", "c", 0}};
  // A floor of 1 keeps a chain whose links all carry nothing from dividing zero by zero.
  EXPECT_DOUBLE_EQ(ChainsLens::widestLink(zero), 1);
  EXPECT_DOUBLE_EQ(ChainsLens::linkWidth(0, ChainsLens::widestLink(zero)), 1);

  // The first and last trade sit 9 points in from the ends; one or two legs use one step.
  EXPECT_DOUBLE_EQ(ChainsLens::place(0, 3, 218), 9);
  // The width less both insets is 200, split over two steps: 9 + 100 = 109. With two trades the
  // single step is the whole 200.
  EXPECT_DOUBLE_EQ(ChainsLens::place(1, 3, 218), 109);
  EXPECT_DOUBLE_EQ(ChainsLens::place(2, 3, 218), 209);
  EXPECT_DOUBLE_EQ(ChainsLens::place(1, 2, 218), 209);

  // The biggest trade counts over the listed chains only.
  Fixture fixture;
  fixture.add(3, 0, 400);
  fixture.add(3, 0, 100);
  const auto plan = ChainsLens::plan(fixture.chains, fixture.trips);
  EXPECT_DOUBLE_EQ(plan.biggest, 400);
}

TEST_F(ChainsLensTest, WithoutColourALosingScoredTradeIsARingTheLinksDoNotShowThrough) {
  Fixture fixture;
  auto& chain = fixture.add(3, 0, 400);
  // Make the middle trade lose and the last unscored.
  const RoundTrip last = leg("U", fixture.trips.at(chain.trips[2]).openedAt, 400, -30, false);
  // The old entry is erased while the chain still holds its id; after the next line that key would
  // be lost.
  fixture.trips.erase(chain.trips[2]);
  chain.trips[2] = last.id();
  fixture.trips.emplace(last.id(), last);
  // The links are rebuilt because the second one still named the erased trade.
  chain.edges = {{chain.trips[0], chain.trips[1], 200}, {chain.trips[1], chain.trips[2], 200}};

  for (const bool withoutColor : {false, true}) {
    QWidget holder;
    // The property is set on the parent before the lens is created under it, and the lens itself
    // is given no such setting.
    holder.setProperty("qxWithoutColor", withoutColor);
    holder.setAutoFillBackground(true);
    QPalette palette = holder.palette();
    // A known white behind the lens gives the ring's centre an exact colour to compare with.
    palette.setColor(QPalette::Window, Qt::white);
    holder.setPalette(palette);
    // The holder owns the lens through Qt's parent link and deletes it at the end of each pass.
    auto* lens = new ChainsLens(fixture.chains, fixture.trips, {}, Calendar::utc(), &holder);
    holder.resize(900, 200);
    holder.show();
    QApplication::processEvents();
    auto* lane = lens->lanes().at(0)->findChild<ChainLane*>();
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->dots().size(), 3u);
    EXPECT_EQ(lane->dots()[0].color, PaletteColor::gain);
    EXPECT_EQ(lane->dots()[1].color, PaletteColor::loss);
    EXPECT_TRUE(lane->dots()[1].losing);
    // This trade has a result of -30, yet being unscored it counts neither as a loss nor as a
    // ring.
    EXPECT_EQ(lane->dots()[2].color, PaletteColor::muted);
    EXPECT_FALSE(lane->dots()[2].losing);

    const QImage image = holder.grab().toImage();
    const auto at = [&](std::size_t i) {
      const QPoint centre = lane->mapTo(&holder, QPoint(static_cast<int>(ChainsLens::place(i, 3, lane->width())),
                                                        lane->height() / 2));
      // The grabbed image is in device pixels while widget positions are logical, so the point is
      // scaled by the pixel ratio.
      return image.pixelColor(centre * image.devicePixelRatio());
    };
    EXPECT_EQ(at(0).rgb(), Theme::color(PaletteColor::gain).rgb());
    EXPECT_EQ(at(2).rgb(), Theme::color(PaletteColor::muted).rgb());
    if (withoutColor) {
      EXPECT_EQ(at(1).rgb(), QColor(Qt::white).rgb()) << "the ring's centre shows the background, not the link";
    } else {
      EXPECT_EQ(at(1).rgb(), Theme::color(PaletteColor::loss).rgb());
    }
  }
}

TEST_F(ChainsLensTest, ClickingALaneShowsTheChainsTrades) {
  Fixture fixture;
  fixture.add(4, 12);
  fixture.add(3, -8);
  std::vector<TradeFocus> shown;
  ChainsLens lens(fixture.chains, fixture.trips, [&](const TradeFocus& focus) { shown.push_back(focus); },
                  Calendar::utc());
  lens.resize(900, 300);
  lens.show();
  // Pending layout has to run before the lane's size is used to aim the click.
  QApplication::processEvents();
  auto* lane = lens.lanes().at(1);
  QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(lane->width() / 2, lane->height() / 2));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Chain from " + Fmt::dayTime(fixture.chains[1].start, Calendar::utc()));
  // The focus holds a set, so this compares which trades are shown and not their order.
  EXPECT_EQ(shown[0].trips, std::set<std::string>(fixture.chains[1].trips.begin(), fixture.chains[1].trips.end()));
  EXPECT_TRUE(shown[0].rules.empty());
  EXPECT_EQ(shown[0].selected, std::nullopt);
  EXPECT_EQ(lane->toolTip(), QStringLiteral("T1_0 \u2192 T1_1 \u2192 T1_2"));
}

}  // namespace chains_lens_tests
}  // namespace
}  // namespace qx::app
