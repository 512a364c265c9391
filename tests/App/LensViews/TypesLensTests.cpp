// The types-of-trade lens and its field card: the bars, rows and caption of the trade types,
// the card's texts and tints against a blind buyer, and a click on a type's column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Foundation/Fmt.h"
#include "LensViews/TypesLens.h"
#include "Theme/Components.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace types_lens_tests {

using Op = RuleProgram::Op;
using Unit = RuleProgram::Literal::Unit;

// Feeds hand-built trade statistics and field results to the lens and its card, then compares the
// texts, colours and click callbacks that come out. Several rules are checked twice: first on a
// static function such as `countTint` or `gapLine`, then on the labels of a built widget, which
// tells a wrong rule from wrong wiring. The fixture sets the locale before each test, because the
// expected strings hold formatted money and percentages.
const std::string kMinus = "\u2212\u2060";
// U+2060 is the word joiner: it has no width and forbids a line break between the sign and the
// amount. An expected string without it looks the same in a failure message but doesn't match.
const std::string kPlus = "+\u2060";
// Percentages carry the sign alone.
const std::string kMinusSign = "\u2212";

TypeStats typeStats(std::string letter, std::vector<TradeType::Condition> conditions, std::int64_t trades,
                    std::int64_t wins, double pnl, std::set<std::string> ids,
                    std::optional<Network> network = std::nullopt) {
  TypeStats stats;
  stats.type.letter = std::move(letter);
  stats.type.conditions = std::move(conditions);
  // The id is derived from the type's own text, so this line has to come after the conditions are
  // set.
  stats.type.id = TradeType::idOf(stats.type.text());
  stats.network = std::move(network);
  stats.trades = trades;
  stats.wins = wins;
  stats.pnl = pnl;
  stats.ids = std::move(ids);
  return stats;
}

// The threshold is in seconds, and the unit decides how it reads: 3600 comes out as "token.age <
// 1h", while the plain number below stays "hour >= 12".
TradeType::Condition young() { return {Fact::plain(Fact::Case::tokenAge), Op::lt, 3600, Unit::seconds}; }
TradeType::Condition afternoon() { return {Fact::plain(Fact::Case::hour), Op::ge, 12, Unit::number}; }

/// Type A on every network, losing; type B on Solana, winning.
std::vector<TypeStats> twoTypes() {
  // Type A counts 12 trades but carries only two ids, so a text saying "12 trades" must come from
  // `trades` and not from the size of the id set.
  return {typeStats("A", {young()}, 12, 3, -40, {"a1", "a2"}),
          typeStats("B", {young(), afternoon()}, 1, 1, 25.5, {"b1"}, Network::solana())};
}

// The gap is passed in rather than worked out from `blind` and `own`, so a caller who wants a
// consistent result has to do the subtraction.
Field::Result result(std::optional<Estimate> gap, std::vector<std::string> exits, std::vector<std::string> dropped) {
  Field::Result made;
  made.type = "t1";
  made.letter = "A";
  made.blind = {40, 0.02, -0.01, 0.05};
  made.own = {1, -0.12, -0.2, -0.05};
  made.gap = std::move(gap);
  // In seconds: 4 * 3600 = 14400, which the card words as "4 hours".
  made.horizon = 4 * 3600;
  made.exits = std::move(exits);
  made.dropped = std::move(dropped);
  return made;
}

QColor textColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

class TypesLensTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(TypesLensTest, EachTypeIsOneColumnAndOneRowTitledWithItsNetwork) {
  const auto types = twoTypes();
  const auto columns = TypesLens::columns(types);
  ASSERT_EQ(columns.size(), 2u);
  const std::string titles[] = {"Type A", "Type B \u00b7 Solana"};
  for (std::size_t i = 0; i < 2; ++i) {
    // The id is the type's position in the input, so a column can be traced back to its type by
    // index.
    EXPECT_EQ(columns[i].id, static_cast<int>(i));
    EXPECT_EQ(columns[i].label, titles[i]);
    EXPECT_EQ(columns[i].pnl, types[i].pnl);
    // A fatal check, since the lines below dereference the optional focus.
    ASSERT_TRUE(columns[i].focus);
    EXPECT_EQ(columns[i].focus->title, titles[i]);
    EXPECT_EQ(columns[i].focus->trips, types[i].ids);
    EXPECT_TRUE(columns[i].focus->rules.empty());
  }
  // The text runs title, conditions, trades, profitable trades, result. The second column covers
  // what the first can't: a network in the title, conditions joined by "and", the singular "1
  // trade" and a plus sign.
  EXPECT_EQ(columns[0].help, "Type A: token.age < 1h. 12 trades, 3 profitable, " + kMinus + "$40.00");
  EXPECT_EQ(columns[1].help,
            "Type B \u00b7 Solana: token.age < 1h and hour >= 12. 1 trade, 1 profitable, " + kPlus + "$25.50");

  TypesLens lens(types, {}, {});
  EXPECT_EQ(lens.header()->titleLabel()->text(), QStringLiteral("Your trade types"));
  // The caption adds up the trades of the types: 12 + 1 = 13.
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("13 trades in 2 types"));
  ASSERT_NE(lens.header()->aboutButton(), nullptr);
  ASSERT_EQ(lens.rowTitles().size(), 2u);
  EXPECT_EQ(lens.rowTitles()[1]->text(), QString::fromStdString(titles[1]));
  EXPECT_EQ(lens.countLabels()[0]->text(), QString::fromStdString("12 trades \u00b7 " + kMinus + "$40.00"));
  EXPECT_EQ(lens.countLabels()[1]->text(), QString::fromStdString("1 trade \u00b7 " + kPlus + "$25.50"));
  // The conditions stand in their row as rule text the trader can select and copy.
  bool selectable = false;
  // The label is found by its exact text among all descendants, so the flag stays false both when
  // the text is missing and when it can't be selected.
  for (auto* label : lens.findChildren<QLabel*>())
    if (label->text() == QStringLiteral("token.age < 1h and hour >= 12"))
      selectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
  EXPECT_TRUE(selectable);
}

TEST_F(TypesLensTest, OnlyALossFromHalfACentColoursTheCount) {
  // The boundary itself counts as a loss. At two decimals -0.004 rounds to zero cents and keeps
  // the body colour, while -0.005 is the first amount to take the loss ink. Profits aren't
  // coloured at all.
  const struct {
    double pnl;
    PaletteColor tint;
  } cases[] = {{-0.004, PaletteColor::body}, {-0.005, PaletteColor::lossInk}, {-40, PaletteColor::lossInk},
               {0, PaletteColor::body}, {25, PaletteColor::body}};
  for (const auto& c : cases) EXPECT_EQ(TypesLens::countTint(c.pnl), c.tint) << c.pnl;
  // The same boundary on real labels, with one type on each side of it.
  TypesLens lens({typeStats("A", {young()}, 2, 0, -0.005, {"a"}), typeStats("B", {afternoon()}, 2, 0, -0.004, {"b"})},
                 {}, {});
  EXPECT_EQ(textColour(lens.countLabels()[0]), Theme::color(PaletteColor::lossInk));
  EXPECT_EQ(textColour(lens.countLabels()[1]), Theme::color(PaletteColor::body));
}

TEST_F(TypesLensTest, WithoutTypesTheChartStandsEmptyAndTheCardSaysHowToPullAStudy) {
  TypesLens lens({}, {}, {});
  EXPECT_EQ(lens.header()->captionLabel()->text(), QStringLiteral("0 trades in 0 types"));
  ASSERT_NE(lens.chart(), nullptr);
  EXPECT_TRUE(lens.chart()->layout().columns.empty());
  EXPECT_TRUE(lens.rowTitles().empty());
  ASSERT_NE(lens.fieldCard(), nullptr);
  ASSERT_NE(lens.fieldCard()->emptyLabel(), nullptr);
  EXPECT_TRUE(lens.fieldCard()->emptyLabel()->text().startsWith(QStringLiteral("To compare each type against")));
  EXPECT_TRUE(lens.fieldCard()->emptyLabel()->wordWrap());
  // It says what the card waits for in the trader's words: no command the program does not
  // have, and no file or folder of the program's.
  const std::string unpulled = lens.fieldCard()->emptyLabel()->text().toStdString();
  EXPECT_EQ(unpulled.find("scripts/"), std::string::npos) << unpulled;
  EXPECT_EQ(unpulled.find(".json"), std::string::npos) << unpulled;
  EXPECT_EQ(unpulled.find("folder"), std::string::npos) << unpulled;
  EXPECT_NE(unpulled.find("a field study of your wallets"), std::string::npos) << unpulled;

  // A field marked `true` but without results gets a different sentence from the default field
  // used in the lens above.
  FieldCard pulled({{}, true});
  ASSERT_NE(pulled.emptyLabel(), nullptr);
  // The program has no pull, so the text sends the trader to none.
  EXPECT_EQ(pulled.emptyLabel()->text(), QStringLiteral("The Field has no blind buys for these types."));
  // With results the card tells them, not how to get them.
  FieldCard shown({{result(std::nullopt, {}, {})}, true});
  EXPECT_EQ(shown.emptyLabel(), nullptr);
}

TEST_F(TypesLensTest, TheCardHoldsEachTypeAgainstTheBlindBuyer) {
  const auto plain = result(std::nullopt, {}, {});
  // The percentages show one decimal below ten and none from ten up: 0.02 reads "+2.0%" and -0.12
  // reads "12%" after its sign.
  EXPECT_EQ(FieldCard::headline(plain),
            "Type A: a blind buyer made +2.0% per trade. Your buys made " + kMinusSign + "12%.");
  EXPECT_EQ(FieldCard::gapLine(plain), std::nullopt);
  // With no exit rules the closing line tells the two sides apart: blind buys end at the horizon,
  // the trader's own at their real sale. With rules, as below, both sides share them and these
  // endings become the fallback.
  EXPECT_EQ(FieldCard::closing(plain),
            "Vornacle closes blind buys after 4 hours, and your buys where you actually sold (you aren't following a "
            "stop, target, or time stop).");
  EXPECT_EQ(FieldCard::droppedLine(plain), std::nullopt);

  // The gap agrees with the means in `result`: -0.12 - 0.02 = -0.14. The next two numbers are the
  // ends of its range.
  const auto full = result(Estimate(-0.14, -0.2, -0.05, 0, false), {"Time stop 2h", "Price stop 20%"},
                           {"hour >= 12", "sol.price < $150"});
  EXPECT_EQ(FieldCard::gapLine(full), "You made " + kMinusSign + "14% per trade vs. the blind buyer, from " + kMinusSign +
                                          "20% to " + kMinusSign + "5.0%. 40 blind buys, 1 of yours.");
  EXPECT_EQ(FieldCard::closing(full),
            "Vornacle exits both using Time stop 2h, Price stop 20%. If no rule triggers an exit, blind buys close "
            "after 4 hours, and your buys close where you actually sold.");
  EXPECT_EQ(FieldCard::droppedLine(full), "Not tested on blind buys: hour >= 12, sol.price < $150.");
  auto one = full;
  one.blind.n = 1;
  // The last 24 characters are exactly the length of the expected ending, so only the counts are
  // compared. Dereferencing is fine here because `one` keeps the gap copied from `full`.
  const std::string counts = *FieldCard::gapLine(one);
  EXPECT_EQ(counts.substr(counts.size() - 24), "1 blind buy, 1 of yours.");

  // The card keeps one block per result: a gap line only where there is a gap.
  FieldCard card({{plain, full}, true});
  ASSERT_EQ(card.gapLabels().size(), 2u);
  // A result without a gap keeps a null entry, so that index i in this list still means result i.
  EXPECT_EQ(card.gapLabels()[0], nullptr);
  ASSERT_NE(card.gapLabels()[1], nullptr);
  // The range of `full`, -0.2 to -0.05, lies wholly below zero, hence the loss ink.
  EXPECT_EQ(textColour(card.gapLabels()[1]), Theme::color(PaletteColor::lossInk));
  ASSERT_EQ(card.closingLabels().size(), 2u);
  EXPECT_EQ(textColour(card.closingLabels()[0]), Theme::color(PaletteColor::muted));
}

TEST_F(TypesLensTest, TheGapIsColouredOnlyWhenItsWholeRangeLiesOnOneSide) {
  // The ends of the range decide, not the estimate: -0.02 to 0.05 has a positive middle of 0.015
  // and still stays in the body colour. An end at exactly zero counts as not being clear of it.
  const struct {
    double low, high;
    PaletteColor tint;
  } cases[] = {{-0.02, 0.05, PaletteColor::body},
               {0.01, 0.05, PaletteColor::gain},
               {-0.05, -0.01, PaletteColor::lossInk},
               {0, 0.05, PaletteColor::body},
               {-0.05, 0, PaletteColor::body}};
  for (const auto& c : cases)
    EXPECT_EQ(FieldCard::gapTint(Estimate((c.low + c.high) / 2, c.low, c.high, 0, false)), c.tint)
        << c.low << " to " << c.high;
}

TEST_F(TypesLensTest, AClickOnATypeShowsItsTrades) {
  // Declared before the lens because the callback holds a reference to it; locals are destroyed in
  // reverse order, so the list outlives the lens.
  std::vector<TradeFocus> shown;
  TypesLens lens(twoTypes(), {}, [&](const TradeFocus& focus) { shown.push_back(focus); });
  // The size, the showing and the event pass come before the layout is read, so that the slot
  // coordinates belong to the chart as it stands when clicked.
  lens.resize(720, 480);
  lens.show();
  QApplication::processEvents();
  const auto frame = lens.chart()->layout();
  ASSERT_EQ(frame.columns.size(), 2u);
  const auto& slot = frame.columns[1].slot;
  // The position is relative to the chart, as the slots are. The second column is clicked, so a
  // callback that always reported the first type would fail.
  QTest::mouseClick(lens.chart(), Qt::LeftButton, {},
                    QPoint(static_cast<int>(slot.x + slot.width / 2), static_cast<int>(slot.y + slot.height / 2)));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Type B \u00b7 Solana");
  EXPECT_EQ(shown[0].trips, (std::set<std::string>{"b1"}));
}

}  // namespace types_lens_tests
}  // namespace
}  // namespace qx::app
