// The execution card's row and the card of a finished session.

#include <gtest/gtest.h>

#include <QTest>

#include "Foundation/Fmt.h"
#include "Positions/AutopsyCard.h"
#include "Positions/CardRow.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace execution_card_rows_tests {

// Icon, colours and label are the same for every row made here, so rows differ just in their texts
// and help.
CardRow::Content content(QString main, std::optional<QString> sub = std::nullopt, std::optional<QString> help = std::nullopt) {
  return {"list.bullet", PaletteColor::ink, PaletteColor::well, QStringLiteral("Track record"), std::move(main),
          std::move(sub), std::move(help)};
}

TEST(CardRowTest, ARowWithoutASecondLineOrHelpKeepsNoRoomAndNoTooltip) {
  CardRow bare(content(QStringLiteral("Your trades: 6 trades, $18.00.")));
  EXPECT_EQ(bare.subText(), nullptr);
  EXPECT_TRUE(bare.toolTip().isEmpty());
  CardRow full(content(QStringLiteral("Your trades: 6 trades, $18.00."), QStringLiteral("A second line"),
                       QStringLiteral("<b>Help</b>")));
  ASSERT_NE(full.subText(), nullptr);
  EXPECT_EQ(full.subText()->textFormat(), Qt::PlainText);
  // Qt reads a tooltip that looks like markup as rich text. The help is therefore escaped, and its
  // tags show as typed instead of turning the words bold.
  EXPECT_TRUE(full.toolTip().contains(QStringLiteral("&lt;b&gt;"))) << full.toolTip().toStdString();
  // Both rows get one width, so the difference in height comes from the second line and not from
  // wrapping at different widths.
  bare.setFixedWidth(300);
  full.setFixedWidth(300);
  EXPECT_LT(bare.sizeHint().height(), full.sizeHint().height());
}

TEST(CardRowTest, LongTextWrapsAndTheTileStaysSquareAtTheTop) {
  const QString longText = QStringLiteral("Your trades from pump.fun, stamped curve graduation, with no known maker, in "
                                          "chop, with high drift: 12 trades, \u2212$140.00.");
  CardRow row(content(longText));
  CardRow shortRow(content(QStringLiteral("Short")));
  for (CardRow* each : {&row, &shortRow}) {
    each->setFixedWidth(240);
    // The height is asked from the layout for this exact width, as a top-level widget has no
    // parent layout to give it one.
    each->resize(240, each->layout()->totalHeightForWidth(240));
    each->show();
  }
  // Lets the layout place the children before their sizes and positions are read.
  QCoreApplication::processEvents();
  EXPECT_GT(row.heightForWidth(240), shortRow.heightForWidth(240)) << "the long line wraps onto more lines";
  EXPECT_GT(row.mainText()->height(), shortRow.mainText()->height());
  EXPECT_EQ(row.mainText()->text(), longText) << "never cut";
  EXPECT_EQ(row.tile()->width(), row.tile()->height());
  EXPECT_EQ(row.tile()->width(), static_cast<int>(std::lround(zoomed(30))));
  // The tile keeps this distance from the top in the tall row as well, where centring it would
  // move it down.
  EXPECT_EQ(row.tile()->y(), 11);
}

Autopsy sampleAutopsy() {
  Autopsy autopsy;
  autopsy.start = 1'750'000'000;  // 2025-06-15 15:06:40 UTC
  // That is 25 hours after the start, so the end falls on the next day, at 16:06:40 UTC.
  autopsy.end = autopsy.start + 86'400 + 3'600;
  autopsy.trades = 4;
  autopsy.pnl = 21;
  autopsy.drifted = 2;
  return autopsy;
}

TEST(AutopsyCardTest, TheHeaderSaysWhenItRanAndEachFindingFollows) {
  // The expected "$21.00" depends on the locale, so it is fixed here and not taken from the
  // machine.
  Fmt::setCurrentLocale("en_US");
  const Calendar utc = Calendar::utc();
  const Autopsy autopsy = sampleAutopsy();
  // A session that ends a day later still shows the end as a time alone.
  EXPECT_EQ(AutopsyCard::span(autopsy, utc), Fmt::dayTime(autopsy.start, utc) + " to " + Fmt::time(autopsy.end, utc));
  AutopsyCard card(autopsy, [] {}, utc);
  // The trade count and the result share one finding, and the drifted buys make the second.
  ASSERT_EQ(card.findings().size(), 2u);
  EXPECT_EQ(card.findings()[0]->text().toStdString(), "4 trades, $21.00.");
  EXPECT_EQ(card.findings()[1]->text().toStdString(), "High-drift buys: 2.");
}

TEST(AutopsyCardTest, CloseRunsTheActionOnceAndTheCardStays) {
  Autopsy empty = sampleAutopsy();
  int closed = 0;
  AutopsyCard card(empty, [&] { ++closed; }, Calendar::utc());
  card.show();
  QTest::mouseClick(card.closeButton(), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  // The click just runs the action and the card does not hide itself, so taking it off the screen
  // is up to whoever made it.
  EXPECT_TRUE(card.isVisible());
}

}  // namespace execution_card_rows_tests
}  // namespace
}  // namespace qx::app
