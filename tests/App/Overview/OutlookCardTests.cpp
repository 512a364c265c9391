// The outlook card: how a chance reads, which sentences stand, the field's prompt and width,
// the axis labels, and what typing a size does; the arrangement inside and outside a panel.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "Overview/OutlookCard.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace outlook_card_tests {  // the file's own names, apart from its folder's in the unity build

// U+2060 is the word joiner: it has no width and forbids a line break, so a sign stays on the same
// line as its amount. The expected strings must contain it, because a string without it looks the
// same on screen but compares unequal.
const std::string kJoin = "\u2060";

/// An outlook whose bands rise by `step` a trade (the rules' by twice that), with the chances given.
Outlook outlook(double step, std::optional<Outlook::Pair> half, std::size_t length = 100) {
  Outlook o;
  for (std::size_t i = 0; i < length; ++i) {
    const double k = static_cast<double>(i + 1);
    for (auto* band : {&o.actual, &o.withRules}) {
      // The loop runs over pointers, so comparing addresses tells which of the two outlooks is
      // being filled.
      const double s = band == &o.actual ? step : 2 * step;
      band->p5.push_back(k * s - 300);
      band->p25.push_back(k * s - 100);
      band->p50.push_back(k * s);
      band->p75.push_back(k * s + 100);
      band->p95.push_back(k * s + 300);
    }
  }
  o.drawdown = 2'500;
  o.drawdownChance = {0.42, 0.004};
  o.halfChance = half;
  o.basedOn = 120;
  return o;
}

TEST(OutlookText, RiskReadsItsBounds) {
  struct Case {
    double chance;
    std::string text;
  };
  // The cases sit on both sides of each bound. 0.0099 would round to 1% but must still read as
  // less than 1%, while 0.01 itself is shown, with one decimal. At the top, 0.99 is still a figure
  // and 0.995 is not.
  for (const auto& c : std::vector<Case>{{0.004, "less than 1%"},
                                         {0.0099, "less than 1%"},
                                         {0.01, "1.0%"},
                                         {0.42, "42%"},
                                         {0.99, "99%"},
                                         {0.995, "more than 99%"}}) {
    EXPECT_EQ(OutlookText::risk(c.chance), c.text) << c.chance;
  }
}

TEST(OutlookText, TheThirdSentenceNeedsTheChanceAndASize) {
  // The first of the pair is the chance as you trade, the second the one with the rules: 0.2 reads
  // 20%, and 0.995 falls under the "more than 99%" wording.
  const auto withHalf = outlook(5, Outlook::Pair{0.2, 0.995});
  const auto withoutHalf = outlook(5, std::nullopt);
  // Each call leaves out one of the two needs: first the chance is there without a size, then both
  // sizes are there without the chance. Either gap alone drops the sentence.
  EXPECT_EQ(OutlookText::sentences(withHalf, std::nullopt, std::nullopt).size(), 2u);
  EXPECT_EQ(OutlookText::sentences(withoutHalf, 20'000, 12'000).size(), 2u);

  const auto fromWallets = OutlookText::sentences(withHalf, std::nullopt, 12'000);
  ASSERT_EQ(fromWallets.size(), 3u);
  // The figures are the medians at the last trade: 100 × 5 = 500, and 100 × 10 = 1,000 with the
  // rules.
  EXPECT_EQ(fromWallets[0], "Median result after 100 trades: +" + kJoin + "$500 as you trade, +" + kJoin +
                                "$1,000 with the rules.");
  EXPECT_EQ(fromWallets[1], "Risk of a $2,500 or deeper drawdown: 42% as you trade, less than 1% with the rules.");
  EXPECT_EQ(fromWallets[2],
            "Risk of losing half your $12,000 account: 20% as you trade, more than 99% with the rules.");
  // The entered size wins; a size no account has does not count.
  EXPECT_NE(OutlookText::sentences(withHalf, 20'000, 12'000)[2].find("$20,000"), std::string::npos);
  // An entered 0 is treated as no entry, so the size falls back to the wallets' 12,000.
  EXPECT_NE(OutlookText::sentences(withHalf, 0, 12'000)[2].find("$12,000"), std::string::npos);

  // Empty bands: both medians are $0, with no sign.
  const auto empty = OutlookText::sentences(outlook(5, std::nullopt, 0), std::nullopt, std::nullopt);
  // The 100 in the sentence is fixed wording, not the length of the bands: it stays when there are
  // none.
  EXPECT_EQ(empty[0], "Median result after 100 trades: $0.00 as you trade, $0.00 with the rules.");
}

TEST(OutlookText, PromptWidthFootnoteAndAxis) {
  EXPECT_EQ(OutlookText::prompt(std::nullopt), "Not given");
  EXPECT_EQ(OutlookText::prompt(12'000), "From your wallets: $12,000");
  // Widths are given before text zoom; the card tests below pass the same 110 and 200 through
  // zoomed(). The wider one goes with the longer prompt that names the wallets' size.
  EXPECT_EQ(OutlookText::fieldWidth(std::nullopt), 110);
  EXPECT_EQ(OutlookText::fieldWidth(12'000), 200);
  // A count of 1 takes the singular "trade".
  EXPECT_EQ(OutlookText::footnote(1), "Uses sizes from your last 1 trade and samples random days 1,000 times. Estimate only.");
  EXPECT_EQ(OutlookText::axisLabel(0), "$0");
  // A negative label has the minus sign and the joiner, but a positive one has no plus, unlike the
  // medians in the sentences.
  EXPECT_EQ(OutlookText::axisLabel(-2'000), "\u2212" + kJoin + "$2,000");
  EXPECT_EQ(OutlookText::axisLabel(500), "$500");
  EXPECT_EQ(OutlookText::tradeTicks(), (std::vector<int>{1, 25, 50, 75, 100}));

  // The scale holds every band value and 0, its ticks at whole steps from end to end.
  const auto scale = OutlookText::scale(outlook(5, std::nullopt));
  // The lowest band value is trade 1's p5 as you trade, 5 − 300 = −295. The highest is trade 100's
  // p95 with the rules, 1,000 + 300 = 1,300.
  EXPECT_LE(scale.lo, -300 + 5);
  EXPECT_GE(scale.hi, 1'300);
  ASSERT_GE(scale.ticks.size(), 2u);
  EXPECT_DOUBLE_EQ(scale.ticks.front(), scale.lo);
  EXPECT_DOUBLE_EQ(scale.ticks.back(), scale.hi);
  // The search compares exactly, so the tick at zero must be 0.0 itself and not a tiny remainder
  // left by adding up steps.
  EXPECT_NE(std::find(scale.ticks.begin(), scale.ticks.end(), 0.0), scale.ticks.end());
  // No bands: still a scale around 0.
  const auto flat = OutlookText::scale(outlook(5, std::nullopt, 0));
  // With nothing to measure, both ends would otherwise meet at 0 and leave the scale no height to
  // divide by.
  EXPECT_LT(flat.lo, 0);
  EXPECT_GT(flat.hi, 0);
}

TEST(OutlookText, WhatTheFieldTakes) {
  using Typed = OutlookText::Typed;
  struct Case {
    std::string text;
    Typed typed;
  };
  // The flag tells whether the text could be read, the second value which size it gives. Blank,
  // zero and negative entries are readable but mean no size, so they clear it. "12k" is refused
  // whole rather than read as 12, and 1e400 is refused because it is beyond the range of a double.
  for (const auto& c : std::vector<Case>{{"", {true, std::nullopt}},
                                         {"  ", {true, std::nullopt}},
                                         {"12000", {true, 12'000}},
                                         {"$12,000", {true, 12'000}},
                                         {" 12,500.50 ", {true, 12'500.5}},
                                         {"0", {true, std::nullopt}},
                                         {"-500", {true, std::nullopt}},
                                         {"twelve", {false, std::nullopt}},
                                         {"12k", {false, std::nullopt}},
                                         {"1e400", {false, std::nullopt}}}) {
    EXPECT_EQ(OutlookText::typed(c.text), c.typed) << c.text;
  }
  EXPECT_EQ(OutlookText::shown(12'000), "$12,000");
  EXPECT_EQ(OutlookText::shown(std::nullopt), "");
}

TEST(OutlookCardView, TypingASizeSetsItAndBadTextKeepsIt) {
  std::vector<std::optional<double>> set;
  // The callback records each size the card sends on, so the test can count the calls as well as
  // check their values.
  OutlookCard card(outlook(5, Outlook::Pair{0.2, 0.1}), std::nullopt, [&](std::optional<double> size) { set.push_back(size); },
                   std::nullopt);
  card.resize(760, 500);
  card.show();
  QLineEdit* field = card.sizeField();
  EXPECT_EQ(field->placeholderText(), "Not given");
  EXPECT_EQ(field->width(), static_cast<int>(zoomed(110)));
  EXPECT_EQ(card.sentenceTexts().size(), 2u);  // no size, so no third sentence

  field->setFocus();
  // Five digits and Return must give exactly one call: a size goes out when it is committed, not
  // with each key.
  QTest::keyClicks(field, "15000");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.back(), 15'000);
  // After a good entry the field shows the size as formatted, not the digits as typed.
  EXPECT_EQ(field->text(), "$15,000");

  // Selecting first makes the typed word replace "$15,000" instead of being added to it.
  field->selectAll();
  QTest::keyClicks(field, "lots");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(set.size(), 1u);  // the model keeps its size
  EXPECT_EQ(field->text(), "lots");
  EXPECT_FALSE(card.problemLine()->isHidden());

  field->clear();
  QTest::keyClick(field, Qt::Key_Return);
  // Clearing the field is a real change: it sends "no size" on, and it also takes away the problem
  // line left by the bad text.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set.back(), std::nullopt);
  EXPECT_TRUE(card.problemLine()->isHidden());
}

TEST(OutlookCardView, InsideAPanelTheWordsStandBesideATallerChart) {
  // The callback is left empty, since no size is entered in this test.
  OutlookCard alone(outlook(5, std::nullopt), std::nullopt, {}, 12'000);
  alone.show();
  EXPECT_FALSE(alone.sideBySide());
  ASSERT_NE(alone.header(), nullptr);
  EXPECT_EQ(alone.chart()->height(), static_cast<int>(zoomed(150)));
  EXPECT_EQ(alone.sizeField()->placeholderText(), "From your wallets: $12,000");
  EXPECT_EQ(alone.sizeField()->width(), static_cast<int>(zoomed(200)));

  QWidget holder;
  // The property on the parent is what tells the card that it stands inside a panel. The holder
  // also owns the nested card and deletes it.
  holder.setProperty("qxInPanel", true);
  auto* nested = new OutlookCard(outlook(5, std::nullopt), std::nullopt, {}, std::nullopt, &holder);
  holder.show();
  EXPECT_TRUE(nested->sideBySide());
  EXPECT_EQ(nested->header(), nullptr);
  EXPECT_EQ(nested->chart()->height(), static_cast<int>(zoomed(220)));
}

TEST(OutlookCardView, TheLastTradeLabelEndsAtThePlotsEdge) {
  OutlookChart chart(outlook(5, std::nullopt));
  chart.resize(600, 150);
  const QRectF plot = chart.plotRect();
  // Centred on its trade, the last label would run past the plot, so its right edge is set to the
  // plot's instead.
  EXPECT_DOUBLE_EQ(chart.tradeLabelRect(100).right(), plot.right());
  for (const int trade : {1, 25, 50, 75}) {
    // Trade 1 stands at the left edge and trade 100 at the right, which leaves 99 gaps between
    // them. Trade 25 is therefore 24/99 of the width from the left, not 25/100.
    const double x = plot.left() + (trade - 1) / 99.0 * plot.width();
    EXPECT_NEAR(chart.tradeLabelRect(trade).center().x(), x, 0.01) << trade;
  }
}

}  // namespace outlook_card_tests
}  // namespace
}  // namespace qx::app
