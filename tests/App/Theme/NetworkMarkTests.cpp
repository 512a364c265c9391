/*
 * Checks the network marks, the outcome labels, the attention badge and the network key through
 * their static lookups, their size hints and the pixels they draw. Expected widths are measured
 * again here with the same font call, so they do not depend on which font the machine has. The
 * text zoom and the theme are shared singletons that a widget's size and colours follow, so a test
 * sets them first and builds its widgets afterwards. The fixture then puts both back for the next
 * test.
 */
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "App/Shots.h"
#include "Theme/NetworkKey.h"
#include "Theme/NetworkMark.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

class NetworkMarkTests : public testing::Test {
 protected:
  // Runs also when an ASSERT ends a test early, so a zoom of 1.3 or the dark theme cannot leak
  // into tests that expect the usual look.
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

using Change = Replay::Change;

// The table is written out by hand on purpose: a network added to the catalogue fails here until
// its name and letters are entered.
TEST_F(NetworkMarkTests, LettersOverTheCatalogue) {
  const std::map<std::string, std::pair<std::string, std::string>> table = {
      {"ethereum", {"Ethereum", "E"}}, {"base", {"Base", "B"}},           {"arbitrum", {"Arbitrum", "AR"}},
      {"optimism", {"Optimism", "OP"}}, {"polygon", {"Polygon", "P"}},     {"bsc", {"BNB Chain", "BNB"}},
      {"avalanche", {"Avalanche", "AV"}}, {"solana", {"Solana", "S"}},     {"hyperliquid", {"Hyperliquid", "HL"}},
      {"coinbase", {"Coinbase", "C"}},  {"kraken", {"Kraken", "K"}},       {"binance", {"Binance", "B"}},
  };
  // The loop walks the catalogue only, so a row whose network is gone would pass unseen without
  // this comparison of sizes.
  ASSERT_EQ(Network::all().size(), table.size());
  for (const Network& network : Network::all()) {
    SCOPED_TRACE(network.id());
    const auto row = table.find(network.id());
    // Stops the test here, because the next lines read through the iterator.
    ASSERT_NE(row, table.end());
    EXPECT_EQ(network.name(), row->second.first);
    EXPECT_EQ(NetworkMark::letters(network), row->second.second);
    // The name tells marks with the same letter apart.
    const NetworkMark mark(network, 18);
    EXPECT_EQ(mark.toolTip(), QString::fromStdString(network.name()));
    EXPECT_EQ(mark.accessibleName(), QString::fromStdString(network.name()));
  }
}

TEST_F(NetworkMarkTests, SeveralLettersAreSmallerAndWidenTheTile) {
  // At size 20 a single letter is set at 12, which is 0.6 of the size, with no padding. Two or
  // three letters are set at 0.48 of it, 9.6, with 2 points of padding. The third value is 5.4 in
  // each case.
  EXPECT_EQ(NetworkMark::metrics("E", 20), (NetworkMark::Metrics{12, 0, 0.27 * 20}));
  EXPECT_EQ(NetworkMark::metrics("HL", 20), (NetworkMark::Metrics{0.48 * 20, 2, 0.27 * 20}));
  EXPECT_EQ(NetworkMark::metrics("BNB", 20), (NetworkMark::Metrics{0.48 * 20, 2, 0.27 * 20}));
  // Empty text counts as not having several letters, so it gets no padding either.
  EXPECT_EQ(NetworkMark::metrics("", 20).padding, 0);

  // The tile itself does not follow the zoom: one letter at size 18 still asks for 18 by 18 at
  // 1.3.
  for (double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    TextZoom::shared().setScale(scale);
    // One letter sits in the square of `size`.
    EXPECT_EQ(NetworkMark(Network::ethereum(), 18).sizeHint(), QSize(18, 18));
    // BNB at 0.48 of the size is wider than the square: the tile grows to the letters and 2
    // points each side, never cutting them.
    const NetworkMark bnb(Network::bsc(), 18);
    const double letters = QFontMetricsF(Theme::ui(0.48 * 18, QFont::DemiBold)).horizontalAdvance(QStringLiteral("BNB"));
    // A guard on the font, not on the mark: if BNB fitted in 18 points, the width expected below
    // would come from the wrong case.
    ASSERT_GT(letters, 18);
    // The 4 is the padding of 2 on both sides. Rounding up keeps a fraction of a point from being
    // cut off the last letter.
    EXPECT_EQ(bnb.sizeHint().width(), static_cast<int>(std::ceil(letters + 4)));
    EXPECT_EQ(bnb.sizeHint().height(), 18);
    // Two letters that fit keep the square and add the padding.
    const double hl = QFontMetricsF(Theme::ui(0.48 * 28, QFont::DemiBold)).horizontalAdvance(QStringLiteral("HL"));
    // The opposite guard: HL must fit in the square for the hint to be 28 + 2 + 2 = 32 wide.
    ASSERT_LT(hl, 28);
    EXPECT_EQ(NetworkMark(Network::hyperliquid(), 28).sizeHint(), QSize(32, 28));
  }
}

TEST_F(NetworkMarkTests, OutcomeWordsSymbolsAndColours) {
  // The expected word serves three times: as the label's text, as its accessible name and as the
  // trace shown on a failure.
  struct Case {
    Change change;
    const char* word;
    const char* symbol;
    PaletteColor colour;
  };
  for (const Case& c : {Case{Change::notBought, "Not bought", "nosign", PaletteColor::body},
                        Case{Change::soldSooner, "Sold sooner", "timer", PaletteColor::body},
                        Case{Change::fewerBuys, "Fewer buys", "minus.circle", PaletteColor::body},
                        Case{Change::smaller, "Smaller", "arrow.down.right.and.arrow.up.left", PaletteColor::body},
                        Case{Change::none, "No change", "equal", PaletteColor::muted}}) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(OutcomeLabel::word(c.change), c.word);
    EXPECT_EQ(OutcomeLabel::symbolName(c.change), c.symbol);
    // Asks only that some glyph exists for the change, so a change left out of the lookup shows up
    // as an empty string.
    EXPECT_FALSE(OutcomeLabel::glyph(c.change).isEmpty());
    EXPECT_EQ(OutcomeLabel::wordColor(c.change), c.colour);
    const OutcomeLabel label(c.change);
    EXPECT_EQ(label.accessibleName(), QString::fromUtf8(c.word));
  }
  EXPECT_EQ(OutcomeLabel::kSymbolColor, PaletteColor::muted);
}

// "No change" is muted throughout; any other change has its word in the body colour.
TEST_F(NetworkMarkTests, OutcomeLabelDrawsItsWordColour) {
  // Gives back just the label's part of the picture, so the window around it cannot add to the
  // colour counts.
  const auto draw = [](Change change, const char* name) {
    QWidget window;
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    auto* label = new OutcomeLabel(change, &window);
    row->addWidget(label);
    const QImage image = shots::draw(window, QString::fromUtf8(name));
    // The geometry is read after the draw, when the layout has placed the label.
    return image.copy(label->geometry());
  };
  const QImage none = draw(Change::none, "outcome-none");
  const QImage sooner = draw(Change::soldSooner, "outcome-sold-sooner");
  EXPECT_EQ(shots::count(none, Theme::color(PaletteColor::body)), 0);
  EXPECT_GT(shots::count(none, Theme::color(PaletteColor::muted)), 0);
  EXPECT_GT(shots::count(sooner, Theme::color(PaletteColor::body)), 0);
  EXPECT_GT(shots::count(sooner, Theme::color(PaletteColor::muted)), 0);  // its symbol
}

// The badge is at least as wide as it is tall, and wider once the digits and their padding need
// more.
TEST_F(NetworkMarkTests, AttentionBadgeGrowsWithItsDigits) {
  EXPECT_EQ(AttentionBadge::digits(0), QStringLiteral("0"));
  EXPECT_EQ(AttentionBadge::digits(1234567), QStringLiteral("1234567"));  // plain digits, no grouping
  for (double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    TextZoom::shared().setScale(scale);
    // The cast drops any fraction of the zoomed size, and the same whole number serves as the
    // height and the least width.
    const int least = static_cast<int>(zoomed(18));
    // One digit and its padding of 6 each side come to about 18: the badge is nearly round.
    const auto widthOf = [least](const char* digits) {
      // Must run after the scale is set, since it measures the font as it is then. The padding of
      // 12 stays unzoomed: digits 20 wide at scale 1 would give 32.
      const double text = QFontMetricsF(Theme::ui(11, QFont::Bold)).horizontalAdvance(QString::fromUtf8(digits));
      return static_cast<int>(std::ceil(std::max<double>(least, text + 12)));
    };
    AttentionBadge zero(0);
    EXPECT_EQ(zero.sizeHint(), QSize(widthOf("0"), least));
    EXPECT_LE(zero.sizeHint().width(), least + 3);
    EXPECT_EQ(zero.accessibleName(), QStringLiteral("0"));
    AttentionBadge many(128);
    EXPECT_EQ(many.sizeHint().width(), widthOf("128"));
    // Two further digits must widen the badge by more than 8 points, so a hint stuck at the least
    // width fails.
    EXPECT_GT(many.sizeHint().width(), zero.sizeHint().width() + 8);
    EXPECT_EQ(many.sizeHint().height(), least);
    const QSize before = many.sizeHint();
    // A new count has to renew both the size hint and the accessible name; a layout or a screen
    // reader would otherwise keep the old number.
    many.setCount(7);
    EXPECT_EQ(many.sizeHint(), QSize(widthOf("7"), least));
    EXPECT_NE(many.sizeHint(), before);
    EXPECT_EQ(many.accessibleName(), QStringLiteral("7"));
  }
}

// Draws the marks, labels and badges on one page in both themes and at two zooms, mainly to catch
// colours that go missing and widgets squeezed below their natural size.
TEST_F(NetworkMarkTests, SheetDrawsInLightDarkAndZoomed) {
  struct Look {
    Appearance appearance;
    double scale;
    const char* name;
  };
  for (const Look& look : {Look{Appearance::light, 1.0, "marks-sheet-light"}, Look{Appearance::dark, 1.0, "marks-sheet-dark"},
                           Look{Appearance::light, 1.3, "marks-sheet-light-1.3"}, Look{Appearance::dark, 1.3, "marks-sheet-dark-1.3"}}) {
    SCOPED_TRACE(look.name);
    Theme::shared().apply(look.appearance);
    TextZoom::shared().setScale(look.scale);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    for (double size : {18.0, 24.0}) {
      auto* marks = new QHBoxLayout;
      for (const Network& network : Network::all()) marks->addWidget(new NetworkMark(network, size));
      marks->addStretch(1);
      // The widgets were made without a parent. Adding their row to the page's own layout makes
      // the page their parent, which frees them with it and lets findChildren reach them below.
      column->addLayout(marks);
    }
    auto* outcomes = new QHBoxLayout;
    for (Change change : {Change::notBought, Change::soldSooner, Change::fewerBuys, Change::smaller, Change::none})
      outcomes->addWidget(new OutcomeLabel(change));
    outcomes->addStretch(1);
    column->addLayout(outcomes);
    auto* badges = new QHBoxLayout;
    // The counts run from one digit to four, so the page holds badges at the least width and wider
    // ones.
    for (long long count : {0LL, 3LL, 12LL, 128LL, 4096LL}) badges->addWidget(new AttentionBadge(count));
    badges->addStretch(1);
    column->addLayout(badges);
    const QImage image = shots::draw(page, QString::fromUtf8(look.name));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::well)), 0);
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::loss)), 0);
    // A widget narrower or lower than its hint would cut its letters, which the colour counts
    // above could not show.
    for (QWidget* child : page.findChildren<QWidget*>()) {
      SCOPED_TRACE(child->metaObject()->className());
      EXPECT_GE(child->width(), child->sizeHint().width());
      EXPECT_GE(child->height(), child->sizeHint().height());
    }
  }
}

// Repeats are dropped and the first place is kept: Solana, Base, Solana, Binance becomes Solana,
// Base, Binance. The accessible name pairs each mark's letters with the network's name in that
// same order.
TEST(NetworkKey, EachMarkStandsBesideItsNetworksNameOnce) {
  // Base and Binance both draw "B": the key names each, in the order the list shows them.
  const std::vector<Network> shown{Network::solana(), Network::base(), Network::solana(), Network::binance()};
  const auto distinct = NetworkKey::distinct(shown);
  ASSERT_EQ(distinct.size(), 3u);
  EXPECT_EQ(distinct[0].id(), "solana");
  EXPECT_EQ(distinct[1].id(), "base");
  EXPECT_EQ(distinct[2].id(), "binance");
  NetworkKey key(shown);
  EXPECT_EQ(key.findChildren<NetworkMark*>().size(), 3);
  EXPECT_EQ(key.accessibleName().toStdString(), "Network marks: S Solana, B Base, B Binance");
}

}  // namespace
}  // namespace qx::app
