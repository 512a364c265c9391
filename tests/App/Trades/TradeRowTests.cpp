// One trade as a row of the trades list, the day heading above each day's rows and the tag
// chips: their texts, colours and geometry, and what they draw.
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Fmt.h"
#include "App/Shots.h"
#include "Theme/Display.h"
#include "Theme/Palette.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/TradeRow.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace trade_row_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Change = Replay::Change;
namespace W = TradeWidths;

const std::string kWJ = "\u2060";
const std::string kMinus = "\u2212";
// Tuesday, March 3, 2026, 3:45 PM in UTC.
constexpr Date kClosed = 1'772'552'700;

RoundTrip closedTrip(double pnl, std::string symbol = "BONK", Network network = Network::solana()) {
  return trip(std::move(symbol), kClosed - 5'400, kClosed, pnl, network);
}

RowContext context(std::vector<std::string> tags = {}) {
  RowContext made;
  made.tags = std::move(tags);
  made.calendar = Calendar::utc();
  made.locale = "en_US";
  return made;
}

TradeColumns wide(bool days) { return TradeColumns::fitting(1000, days); }

class TradeRowTests : public testing::Test {
 protected:
  // The rows draw in the user's locale; the sheets pin it, as the texts' tests do.
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }

 private:
};

// ---- Colours and texts --------------------------------------------------------------------

TEST_F(TradeRowTests, AmountsUnderHalfACentAreMuted) {
  struct Case {
    double amount;
    PaletteColor result;
  };
  const Case cases[] = {
      {0.004, PaletteColor::muted}, {-0.004, PaletteColor::muted}, {0, PaletteColor::muted},
      {-0.005, PaletteColor::loss}, {0.005, PaletteColor::gain},   {12.5, PaletteColor::gain},
      {-40, PaletteColor::loss},    {std::nan(""), PaletteColor::muted},
      {std::numeric_limits<double>::infinity(), PaletteColor::muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(resultColor(c.amount), c.result);
  }
  EXPECT_EQ(keepColor(-3), PaletteColor::loss);
  EXPECT_EQ(keepColor(3), PaletteColor::accent);
}

TEST_F(TradeRowTests, ClosingTimeByGroupingAndColumnWidth) {
  const RoundTrip t = closedTrip(12);
  const Calendar utc = Calendar::utc();
  // Under a day heading: the time alone, muted.
  const TradeColumns grouped = wide(true);
  const std::string time = TradeRow::closingText(t, grouped, utc, "en_US");
  EXPECT_TRUE(time.starts_with("3:45")) << time;
  EXPECT_NE(time.find("PM"), std::string::npos);
  EXPECT_EQ(time.find("Mar"), std::string::npos);
  EXPECT_EQ(TradeRow::closingColor(grouped), PaletteColor::muted);
  // Ungrouped and wide: month, day and time; narrowed to the day width: month and day.
  const TradeColumns flat = TradeColumns::fitting(764, false);
  ASSERT_EQ(flat.closed, W::closed());
  EXPECT_EQ(TradeRow::closingText(t, flat, utc, "en_US"), Fmt::dayTime(kClosed, utc, "en_US"));
  EXPECT_TRUE(TradeRow::closingText(t, flat, utc, "en_US").starts_with("Mar 3, 3:45"));
  const TradeColumns narrowed = TradeColumns::fitting(600, false);
  ASSERT_EQ(narrowed.closed, W::day());
  EXPECT_EQ(TradeRow::closingText(t, narrowed, utc, "en_US"), "Mar 3");
  EXPECT_EQ(TradeRow::closingColor(flat), PaletteColor::body);
  EXPECT_EQ(TradeRow::closingColor(narrowed), PaletteColor::body);
}

TEST_F(TradeRowTests, ResultReturnHeldAndSize) {
  RoundTrip t = closedTrip(12.4);
  EXPECT_EQ(TradeRow::resultText(t, "en_US"), "+" + kWJ + "$12.40");
  EXPECT_EQ(TradeRow::heldText(t, "en_US"), "1.5h");
  EXPECT_EQ(TradeRow::sizeText(t, "en_US"), "$100");
  // The return only in the wide result column; an em dash when nothing was paid for it.
  const TradeColumns wideResult = wide(true);
  EXPECT_EQ(TradeRow::returnText(t, wideResult, "en_US"), "+12%");
  EXPECT_EQ(TradeRow::returnText(t, TradeColumns::fitting(457, true), "en_US"), std::nullopt);
  t.costOfSold = 0;
  EXPECT_EQ(TradeRow::returnText(t, wideResult, "en_US"), "\u2014");
}

TEST_F(TradeRowTests, ReplayCellByScoreKeepAndWidth) {
  const TradeColumns withWord = wide(true);
  const TradeColumns amountOnly = TradeColumns::fitting(559, true);
  ASSERT_TRUE(withWord.word);
  ASSERT_FALSE(amountOnly.word);
  RoundTrip sent = closedTrip(-10);
  sent.endedByTransfer = true;
  RoundTrip unpaid = closedTrip(-10);
  unpaid.costOfSold = 0;
  const RoundTrip scored = closedTrip(-40);
  ASSERT_TRUE(scored.isScored());

  struct Case {
    const char* name;
    const RoundTrip& trip;
    TradeColumns columns;
    std::optional<double> keep;
    Change change;
    TradeRow::ReplayCell cell;
  };
  const std::string dash = "\u2014";
  const Case cases[] = {
      {"sent away", sent, withWord, 5.0, Change::soldSooner, {std::nullopt, "Sent, not counted", PaletteColor::muted, false, true}},
      {"not counted", unpaid, withWord, std::nullopt, Change::none, {std::nullopt, "Not counted", PaletteColor::muted, false, true}},
      {"kept", scored, withWord, 36.0, Change::soldSooner, {Change::soldSooner, "+" + kWJ + "$36.00", PaletteColor::accent, false, false, kKeepOpacity}},
      {"lost more", scored, withWord, -5.0, Change::smaller, {Change::smaller, kMinus + kWJ + "$5.00", PaletteColor::loss, false, false, kKeepOpacity}},
      {"under half a cent", scored, withWord, 0.003, Change::none, {Change::none, dash, PaletteColor::muted, false, false}},
      {"no entry", scored, withWord, std::nullopt, Change::none, {Change::none, dash, PaletteColor::muted, false, false}},
      {"no room for the word", scored, amountOnly, 36.0, Change::soldSooner, {std::nullopt, "+" + kWJ + "$36.00", PaletteColor::accent, false, false, kKeepOpacity}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TradeRow::replayCell(c.trip, c.columns, c.keep, c.change, "en_US"), c.cell);
  }
}

TEST_F(TradeRowTests, TheFourTooltipsOfTheReplayColumn) {
  RoundTrip sent = closedTrip(-10);
  sent.endedByTransfer = true;
  EXPECT_EQ(TradeRow::keepHelp(sent, 10.0, "en_US"), "This trade isn't counted.");
  // Lost $40, would have lost $4.
  EXPECT_EQ(TradeRow::keepHelp(closedTrip(-40), 36.0, "en_US"),
            "With the rules: " + kMinus + kWJ + "$4.00. This is an estimate.");
  // Lost $20 and keeps $20: the replay ends at zero, so the rules would not have opened it.
  EXPECT_EQ(TradeRow::keepHelp(closedTrip(-20), 20.0, "en_US"), "The rules wouldn't allow this trade. This is an estimate.");
  EXPECT_EQ(TradeRow::keepHelp(closedTrip(-20), 0.003, "en_US"), "The rules in the replay don't change this trade.");
  EXPECT_EQ(TradeRow::keepHelp(closedTrip(-20), std::nullopt, "en_US"), "The rules in the replay don't change this trade.");
}

TEST_F(TradeRowTests, FollowedMarkNamesTheFirstFollowedRuleAndSpeechNamesEveryBrokenRule) {
  const RoundTrip t = closedTrip(-40);
  const RoundTrip other = closedTrip(5, "WIF");
  // The trip broke three rules in book order a, b, c; the trader follows c and b.
  const auto book = bookOf({t, other}, {floorRule("a", {t.id()}, -4), floorRule("b", {t.id()}, -4),
                                        floorRule("c", {t.id(), other.id()}, -4), floorRule("d", {other.id()}, -4)});
  const std::set<std::string> followed = {"c", "b"};
  ASSERT_TRUE(TradeRow::followedRule(book, t, followed));
  EXPECT_EQ(TradeRow::followedRule(book, t, followed)->id(), "b");
  EXPECT_FALSE(TradeRow::followedRule(book, t, {"d"}));

  RowContext made = RowContext::of(t, book, followed, TripNote::make({"fomo", "late"}, ""));
  EXPECT_EQ(made.followedRule, "Rule b");
  EXPECT_EQ(made.broken, (std::vector<std::string>{"Rule a", "Rule b", "Rule c"}));
  EXPECT_EQ(made.tags, (std::vector<std::string>{"fomo", "late"}));
  EXPECT_EQ(TradeRow::followedHelp(*made.followedRule), "Broke Rule b (a rule you follow)");

  made.calendar = Calendar::utc();
  made.locale = "en_US";
  const std::string closed = Fmt::dayTime(kClosed, Calendar::utc(), "en_US");
  EXPECT_EQ(TradeRow::spoken(t, 36.0, Change::soldSooner, made),
            "BONK, Solana, " + closed + ", " + kMinus + kWJ + "$40.00, " + kMinus + "40%, in the replay: sold sooner, rules keep +" + kWJ +
                "$36.00, not followed: Rule a, Rule b, and Rule c");
}

TEST_F(TradeRowTests, SpokenSentenceLeavesOutWhatDoesNotApply) {
  const std::string closed = Fmt::dayTime(kClosed, Calendar::utc(), "en_US");
  // Not counted (sent away): no replay phrase even with a change, and it ends "not counted".
  RoundTrip sent = closedTrip(-10);
  sent.endedByTransfer = true;
  EXPECT_EQ(TradeRow::spoken(sent, std::nullopt, Change::soldSooner, context()),
            "BONK, Solana, " + closed + ", " + kMinus + kWJ + "$10.00, " + kMinus + "10%, not counted");
  // Nothing paid for what was sold: no percentage. A keep under half a cent and no change:
  // no replay phrases; nothing broken: no rule phrase.
  RoundTrip free = closedTrip(3, "AIR", Network::base());
  free.costOfSold = 0;
  const RoundTrip scored = closedTrip(3, "AIR", Network::base());
  EXPECT_EQ(TradeRow::spoken(scored, 0.003, Change::none, context()), "AIR, Base, " + closed + ", +" + kWJ + "$3.00, +3.0%");
  EXPECT_EQ(TradeRow::spoken(free, std::nullopt, Change::none, context()).find('%'), std::string::npos);
}

// ---- Tag chips ----------------------------------------------------------------------------

TEST_F(TradeRowTests, TagChipsTakeTheFirstLayoutThatFits) {
  const std::vector<std::string> five = {"fomo", "late", "revenge", "news", "tired"};
  const auto layouts = RowTags::layouts(five);
  ASSERT_EQ(layouts.size(), 3U);
  EXPECT_EQ(layouts[0].chips, 2);
  EXPECT_EQ(layouts[0].more, 3);
  EXPECT_EQ(layouts[1].chips, 1);
  EXPECT_EQ(layouts[1].more, 4);
  EXPECT_EQ(layouts[2].chips, 0);
  EXPECT_GT(layouts[0].width, layouts[1].width);
  EXPECT_GT(layouts[1].width, layouts[2].width);
  EXPECT_EQ(RowTags::fit(five, 1000), layouts[0]);
  EXPECT_EQ(RowTags::fit(five, layouts[0].width), layouts[0]);
  EXPECT_EQ(RowTags::fit(five, layouts[0].width - 1), layouts[1]);
  EXPECT_EQ(RowTags::fit(five, layouts[1].width - 1), layouts[2]);
  EXPECT_EQ(RowTags::fit(five, layouts[2].width - 1), std::nullopt);
  EXPECT_EQ(RowTags::moreText(3), "+3");
  // The tooltip lists every tag, whichever layout shows.
  EXPECT_EQ(RowTags::help(five), "fomo, late, revenge, news, tired");

  // Two tags: two chips and no count; one tag: one chip; none: nothing at all.
  const auto two = RowTags::layouts({"a", "b"});
  EXPECT_EQ(two[0].chips, 2);
  EXPECT_EQ(two[0].more, 0);
  EXPECT_EQ(two[0].width, RowTags::chipSize("a").width() + 4 + RowTags::chipSize("b").width());
  EXPECT_EQ(RowTags::layouts({"a"}).size(), 2U);
  EXPECT_TRUE(RowTags::layouts({}).empty());
  EXPECT_EQ(RowTags::fit({}, 1000), std::nullopt);
}

// ---- Geometry -----------------------------------------------------------------------------

TEST_F(TradeRowTests, ColumnsLieSideBySideAndTheTokenTakesTheFreeWidthUpToItsWidest) {
  const RoundTrip t = closedTrip(12);
  for (double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    TextZoom::shared().setScale(scale);
    // Widths the columns can fit, at either text zoom.
    for (double base : {1000.0, 700.0, 559.0, 457.0, 410.0}) {
      const double width = base * scale;
      SCOPED_TRACE(width);
      const TradeColumns columns = TradeColumns::fitting(width, true);
      const QRectF content(16, 0, width - 32, TradeRow::height());
      const auto at = TradeRow::layout(content, t, columns, Change::soldSooner, context());
      // Left to right, the closing time 16 points before the token and the columns after it
      // spread alike, the replay column ending at the content's edge.
      const double gap = TradeRow::spread(content.width(), columns).gap;
      EXPECT_GE(gap, 16);
      std::vector<QRectF> shown;
      for (const QRectF& column : {at.closed, at.token, at.held, at.size, at.result, at.replay})
        if (!column.isEmpty()) shown.push_back(column);
      EXPECT_EQ(shown.front().left(), content.left());
      for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i].left(), shown[i - 1].right() + (shown[i - 1] == at.closed ? 16 : gap), 1e-9);
      EXPECT_LE(at.token.width(), std::max(W::token(), W::tokenMost()));
      EXPECT_NEAR(at.replay.right(), content.right(), 1e-9);
      EXPECT_EQ(at.closed.isEmpty(), columns.closed == 0);
      EXPECT_EQ(at.held.isEmpty(), !columns.held);
      EXPECT_EQ(at.size.isEmpty(), !columns.size);
      EXPECT_EQ(at.replay.width(), columns.word ? W::replay() : W::amount());
      EXPECT_EQ(at.result.width(), columns.result);
      EXPECT_GE(at.token.width(), W::token());
      // The kept amount fills the amount width at the right; the label, only with the word,
      // stands before it.
      EXPECT_EQ(at.kept.width(), W::amount());
      EXPECT_EQ(at.label.isEmpty(), !columns.word);
      if (columns.word) { EXPECT_LE(at.label.right(), at.kept.left() - 6 + 1e-9); }
      // The return, in the wide result column, is at least zoomed(38) wide, after the amount.
      EXPECT_EQ(at.ret.isEmpty(), columns.result != W::result());
      if (!at.ret.isEmpty()) {
        EXPECT_GE(at.ret.width(), zoomed(38));
        EXPECT_NEAR(at.amount.right(), at.ret.left() - 6, 1e-9);
      }
    }
  }
}

TEST_F(TradeRowTests, TheSymbolKeepsItsRoomBeforeTheTags) {
  RoundTrip t = closedTrip(12, "PEPECOIN");
  t.basisFromTransfer = true;
  RowContext made = context({"fomo", "late", "revenge"});
  made.followedRule = "Price stop";
  const TradeColumns columns = TradeColumns::fitting(1000, true);
  // Wide: two chips and the count after the marks, in this order.
  const auto wideAt = TradeRow::layout(QRectF(16, 0, 968, 34), t, columns, Change::none, made);
  ASSERT_TRUE(wideAt.tagFit);
  EXPECT_EQ(wideAt.tagFit->chips, 2);
  EXPECT_LT(wideAt.symbol.right(), wideAt.network.left());
  EXPECT_LT(wideAt.network.right(), wideAt.pin.left());
  EXPECT_LT(wideAt.pin.right(), wideAt.transfer.left());
  EXPECT_LT(wideAt.transfer.right(), wideAt.tags.left());
  EXPECT_LE(wideAt.tags.right(), wideAt.token.right());
  const double symbolWidth = wideAt.symbol.width();

  // A token column just wide enough for each layout of the tags, then one point short of the
  // smallest: the tags give way first; the symbol is cut only when not even the tag symbol fits.
  const auto layouts = RowTags::layouts(made.tags);
  const double before = wideAt.tags.left() - wideAt.token.left();
  // The room the wide row spreads between its columns, taken out first: narrower, the token
  // column is what gives way.
  const double spare = 4 * (TradeRow::spread(968, columns).gap - 16);
  const auto narrowed = [&](double token) {
    const QRectF content(16, 0, 968 - spare - (wideAt.token.width() - token), 34);
    return TradeRow::layout(content, t, columns, Change::none, made);
  };
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    SCOPED_TRACE(k);
    const auto at = narrowed(before + layouts[k].width);
    ASSERT_TRUE(at.tagFit);
    EXPECT_EQ(*at.tagFit, layouts[k]);
    EXPECT_DOUBLE_EQ(at.symbol.width(), symbolWidth);
    EXPECT_LE(at.tags.right(), at.token.right() + 1e-9);
  }
  const auto tight = narrowed(before + layouts.back().width - 1);
  ASSERT_TRUE(tight.tagFit);
  EXPECT_EQ(tight.tagFit->chips, 0);
  EXPECT_NEAR(tight.symbol.width(), symbolWidth - 1, 1e-9);
}

TEST_F(TradeRowTests, TooltipsByPlace) {
  RoundTrip t = closedTrip(-40);
  t.endedByTransfer = false;
  t.basisFromTransfer = true;
  RowContext made = context({"fomo", "late", "revenge", "news", "tired"});
  made.followedRule = "Price stop";
  const TradeColumns columns = wide(true);
  const QRect content(16, 0, 968, 34);
  const auto at = TradeRow::layout(QRectF(content), t, columns, Change::soldSooner, made);
  const auto tip = [&](const QRectF& box) { return TradeRow::toolTip(box.center(), content, t, columns, 36.0, made); };
  EXPECT_EQ(tip(at.pin), "Broke Price stop (a rule you follow)");
  EXPECT_EQ(tip(at.transfer), "Part of this position was transferred in or out rather than traded.");
  EXPECT_EQ(tip(at.network), "Solana");
  EXPECT_EQ(tip(at.tags), "fomo, late, revenge, news, tired");
  EXPECT_EQ(tip(at.label), TradeRow::keepHelp(t, 36.0, "en_US"));
  EXPECT_EQ(tip(at.kept), TradeRow::keepHelp(t, 36.0, "en_US"));
  EXPECT_EQ(tip(at.result), std::nullopt);
}

TEST_F(TradeRowTests, WhatTheRulesKeepReadsBelowTheTradesOwnResult) {
  // The estimate explains the result; drawn stronger than it, the eye went to the estimate
  // first. In every appearance the kept amount stands below both result colours and still
  // reads as body text (4.5:1).
  const auto luminance = [](const Rgba& c) {
    const auto channel = [](double v) {
      v /= 255;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
  };
  const auto over = [](const Rgba& ink, double opacity, const Rgba& ground) {
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(std::lround(a * opacity * ink.alpha + b * (1 - opacity * ink.alpha)));
    };
    return Rgba{mix(ink.red, ground.red), mix(ink.green, ground.green), mix(ink.blue, ground.blue), 1};
  };
  const auto contrast = [&](const Rgba& a, const Rgba& b) {
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
  };
  for (const auto appearance : {AppearanceName::light, AppearanceName::dark, AppearanceName::highContrastLight,
                                AppearanceName::highContrastDark}) {
    SCOPED_TRACE(static_cast<int>(appearance));
    const Rgba surface = *resolve(PaletteColor::surface, appearance);
    const double kept = contrast(over(*resolve(keepColor(1), appearance), kKeepOpacity, surface), surface);
    const double lostMore = contrast(over(*resolve(keepColor(-1), appearance), kKeepOpacity, surface), surface);
    const double gain = contrast(*resolve(resultColor(1), appearance), surface);
    const double loss = contrast(*resolve(resultColor(-1), appearance), surface);
    EXPECT_LT(kept, gain);
    EXPECT_LT(kept, loss);
    EXPECT_LT(lostMore, loss);
    EXPECT_GE(std::min(kept, lostMore), 4.5);
  }
  EXPECT_FALSE(TradeRow::replayCell(closedTrip(25), wide(true), 12.0, Change::soldSooner, "en_US").semibold);
}

TEST_F(TradeRowTests, SpareRoomSpreadsTheColumnsAfterTheToken) {
  const TradeColumns columns = wide(true);
  ASSERT_TRUE(columns.held && columns.size);
  // A list wider than its columns need: the token stops at its widest and the four gaps after
  // it share the rest alike, so no row holds one long empty stretch.
  const double content = 1400;
  const auto shared = TradeRow::spread(content, columns);
  EXPECT_DOUBLE_EQ(shared.token, W::tokenMost());
  const auto at = TradeRow::layout(QRectF(0, 0, content, TradeRow::height()), closedTrip(1), columns, Change::none, context());
  EXPECT_DOUBLE_EQ(at.token.width(), W::tokenMost());
  EXPECT_NEAR(at.held.left() - at.token.right(), shared.gap, 1e-9);
  EXPECT_NEAR(at.result.left() - at.size.right(), shared.gap, 1e-9);
  EXPECT_NEAR(at.replay.left() - at.result.right(), shared.gap, 1e-9);
  EXPECT_NEAR(at.replay.right(), content, 1e-9);
  EXPECT_NEAR(at.token.left() - at.closed.right(), 16, 1e-9);
  // A list just wide enough: the token takes what is left, the gaps stay at 16.
  const auto tight = TradeRow::spread(W::closed() + 600, columns);
  EXPECT_DOUBLE_EQ(tight.gap, 16);
  EXPECT_GE(tight.token, W::token());
  EXPECT_LE(tight.token, W::tokenMost());
}

// ---- Day heading --------------------------------------------------------------------------

TEST_F(TradeRowTests, DayHeadingTexts) {
  const Calendar utc = Calendar::utc();
  const Date day = utc.startOfDay(kClosed);
  const TradeColumns withWord = wide(true);
  const TradeColumns amountOnly = TradeColumns::fitting(559, true);

  auto texts = DayHeading::dayHead(day, {3, 12.4, 3}, withWord, utc, "en_US");
  EXPECT_EQ(texts.day, "Tuesday, Mar 3");
  EXPECT_EQ(texts.count, "3 trades closed");
  EXPECT_EQ(texts.bareCount, "3 trades");
  EXPECT_EQ(texts.result, "+" + kWJ + "$12.40");
  EXPECT_EQ(texts.resultColor, PaletteColor::gain);
  EXPECT_EQ(texts.keeps, "keeps +" + kWJ + "$3.00");
  EXPECT_EQ(texts.keepsColor, PaletteColor::accent);
  EXPECT_EQ(DayHeading::spoken(texts), "Tuesday, Mar 3, 3 trades closed, +" + kWJ + "$12.40, keeps +" + kWJ + "$3.00");

  // Without room for the word the amount stands alone; a negative keep reads as a loss.
  texts = DayHeading::dayHead(day, {1, -0.004, -2}, amountOnly, utc, "en_US");
  EXPECT_EQ(texts.count, "1 trade closed");
  EXPECT_EQ(texts.result, "$0.00");
  EXPECT_EQ(texts.resultColor, PaletteColor::muted);
  EXPECT_EQ(texts.keeps, kMinus + kWJ + "$2.00");
  EXPECT_EQ(texts.keepsColor, PaletteColor::loss);
  // A day whose rules keep less than half a cent either way shows no kept amount.
  EXPECT_EQ(DayHeading::dayHead(day, {2, -5, -0.002}, withWord, utc, "en_US").keeps, std::nullopt);
  EXPECT_EQ(DayHeading::dayHead(day, {2, -5, 0.004}, withWord, utc, "en_US").keeps, std::nullopt);
  EXPECT_EQ(DayHeading::dayHead(day, {2, -5, 0.004}, withWord, utc, "en_US").resultColor, PaletteColor::loss);
}

TEST_F(TradeRowTests, DayHeadingPartsStandOverTheRowsColumns) {
  for (double width : {1000.0, 559.0, 457.0}) {
    SCOPED_TRACE(width);
    const TradeColumns columns = TradeColumns::fitting(width, true);
    const QRectF item(0, 0, width, DayHeading::height());
    const auto heading = DayHeading::layout(item, columns);
    const auto row = TradeRow::layout(QRectF(16, 0, width - 32, TradeRow::height()), closedTrip(1), columns, Change::none, context());
    EXPECT_DOUBLE_EQ(heading.result.left(), row.result.left());
    EXPECT_DOUBLE_EQ(heading.result.right(), row.result.right());
    EXPECT_DOUBLE_EQ(heading.keeps.left(), row.replay.left());
    EXPECT_DOUBLE_EQ(heading.keeps.right(), row.replay.right());
    EXPECT_DOUBLE_EQ(heading.title.left(), 16);
    // The hairline along the bottom edge, 12 points in from both sides.
    EXPECT_EQ(heading.rule, QRectF(12, item.height() - 1, width - 24, 1));
  }
}

// ---- Drawing ------------------------------------------------------------------------------

/// The ink of a kept amount as drawn on the surface: its colour at the keep's opacity.
QColor keepInk(PaletteColor color) {
  const QColor ink = Theme::color(color, kKeepOpacity);
  const QColor ground = Theme::color(PaletteColor::surface);
  const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * ink.alphaF() + b * (1 - ink.alphaF()))); };
  return QColor(mix(ink.red(), ground.red()), mix(ink.green(), ground.green()), mix(ink.blue(), ground.blue()));
}

// One row drawn on the surface colour, as the list's delegate draws it.
QImage drawRow(const RoundTrip& t, const TradeColumns& columns, std::optional<double> keep, Change change,
               const RowContext& made, double width, TradeRow::Layout* layout = nullptr) {
  QImage image(static_cast<int>(width), static_cast<int>(TradeRow::height()), QImage::Format_ARGB32_Premultiplied);
  image.fill(Theme::color(PaletteColor::surface));
  QPainter painter(&image);
  const QRect content(16, 0, static_cast<int>(width) - 32, image.height());
  TradeRow::paint(painter, content, t, columns, keep, change, made);
  if (layout) *layout = TradeRow::layout(QRectF(content), t, columns, change, made);
  return image;
}

TEST_F(TradeRowTests, ResultsUnderHalfACentAreDrawnMuted) {
  const TradeColumns columns = wide(true);
  TradeRow::Layout at;
  QImage image = drawRow(closedTrip(0.004), columns, std::nullopt, Change::none, context(), 1000, &at);
  EXPECT_EQ(shots::count(image, Theme::color(PaletteColor::gain), at.amount.toAlignedRect()), 0);
  EXPECT_GT(shots::count(image, Theme::color(PaletteColor::muted), at.amount.toAlignedRect()), 0);
  // Exactly half a cent lost: the figure is a loss (the trip's sums are exact here).
  RoundTrip halfCent = closedTrip(0);
  halfCent.costOfSold = 1;
  halfCent.proceeds = 0.995;
  ASSERT_GE(std::abs(halfCent.realizedPnL()), 0.005);
  image = drawRow(halfCent, columns, std::nullopt, Change::none, context(), 1000, &at);
  EXPECT_GT(shots::count(image, Theme::color(PaletteColor::loss), at.amount.toAlignedRect()), 0);
  image = drawRow(closedTrip(25), columns, 12.0, Change::soldSooner, context(), 1000, &at);
  EXPECT_GT(shots::count(image, Theme::color(PaletteColor::gain), at.amount.toAlignedRect()), 0);
  EXPECT_GT(shots::count(image, keepInk(PaletteColor::accent), at.kept.toAlignedRect()), 0);
  // A keep under half a cent is a muted dash, never the accent.
  image = drawRow(closedTrip(25), columns, 0.003, Change::none, context(), 1000, &at);
  EXPECT_EQ(shots::count(image, keepInk(PaletteColor::accent), at.kept.toAlignedRect()), 0);
}

TEST_F(TradeRowTests, DayHeadingDrawsAMutedResultUnderHalfACent) {
  const TradeColumns columns = wide(true);
  const auto draw = [&](const DayTotals& totals) {
    QImage image(1000, static_cast<int>(std::ceil(DayHeading::height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::color(PaletteColor::surface));
    QPainter painter(&image);
    DayHeading::paint(painter, image.rect(), kClosed, totals, columns, Calendar::utc(), "en_US");
    return image;
  };
  const auto at = DayHeading::layout(QRectF(0, 0, 1000, std::ceil(DayHeading::height())), columns);
  QImage image = draw({2, 0.004, 0});
  EXPECT_EQ(shots::count(image, Theme::color(PaletteColor::gain), at.result.toAlignedRect()), 0);
  EXPECT_EQ(shots::count(image, keepInk(PaletteColor::accent), at.keeps.toAlignedRect()), 0);
  image = draw({2, 8, 3});
  EXPECT_GT(shots::count(image, Theme::color(PaletteColor::gain), at.result.toAlignedRect()), 0);
  EXPECT_GT(shots::count(image, keepInk(PaletteColor::accent), at.keeps.toAlignedRect()), 0);
}

// A list of headings and rows, drawn as the list's delegate draws them, to look at.
class RowSheet : public QWidget {
 public:
  struct Item {
    std::optional<DayTotals> heading;
    RoundTrip trip;
    std::optional<double> keep;
    Change change = Change::none;
    RowContext context;
    bool selected = false;
  };
  RowSheet(std::vector<Item> items, double width, bool days) : items_(std::move(items)), days_(days) {
    double height = 0;
    for (const Item& item : items_) height += (item.heading ? std::ceil(DayHeading::height()) : 0) + TradeRow::height();
    setFixedSize(static_cast<int>(width), static_cast<int>(std::ceil(height)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(PaletteColor::surface));
    const TradeColumns columns = TradeColumns::fitting(width(), days_);
    int y = 0;
    for (const Item& item : items_) {
      if (item.heading) {
        const int height = static_cast<int>(std::ceil(DayHeading::height()));
        DayHeading::paint(painter, QRect(0, y, width(), height), *item.trip.closedAt, *item.heading, columns);
        y += height;
      }
      const int height = static_cast<int>(TradeRow::height());
      if (item.selected) painter.fillRect(QRect(6, y, width() - 12, height), Theme::color(PaletteColor::selectedRow));
      TradeRow::paint(painter, QRect(16, y, width() - 32, height), item.trip, columns, item.keep, item.change, item.context);
      y += height;
    }
  }

 private:
  std::vector<Item> items_;
  bool days_;
};

std::vector<RowSheet::Item> sheetItems() {
  RoundTrip won = closedTrip(128.5, "PEPE");
  RoundTrip lost = closedTrip(-40, "WIF", Network::base());
  lost.closedAt = kClosed - 3'000;
  RoundTrip dust = closedTrip(0.004, "DUST", Network::arbitrum());
  RoundTrip sent = closedTrip(-12, "JUP");
  sent.endedByTransfer = true;
  RoundTrip smaller = closedTrip(-75, "A_VERY_LONG_TOKEN_SYMBOL", Network::hyperliquid());
  smaller.openedAt = kClosed - 86'400 - 3 * 86'400;
  smaller.closedAt = kClosed - 86'400;
  RowContext pinned = context({"fomo", "late", "revenge", "news", "tired"});
  pinned.followedRule = "Price stop";
  pinned.calendar = Calendar::current();
  pinned.locale.clear();
  RowContext tagged = context({"breakout"});
  tagged.calendar = Calendar::current();
  tagged.locale.clear();
  RowContext plain;
  return {
      {DayTotals{4, 76.5, 36}, won, 0.0, Change::none, tagged, false},
      {std::nullopt, lost, 36.0, Change::soldSooner, pinned, true},
      {std::nullopt, dust, std::nullopt, Change::none, plain, false},
      {std::nullopt, sent, std::nullopt, Change::none, plain, false},
      {DayTotals{1, -75, -0.002}, smaller, -8.0, Change::smaller, pinned, false},
  };
}

TEST_F(TradeRowTests, SheetDrawsInLightDarkAndZoomed) {
  struct Look {
    Appearance appearance;
    double scale;
    const char* name;
  };
  for (const Look& look : {Look{Appearance::light, 1.0, "light"}, Look{Appearance::dark, 1.0, "dark"},
                           Look{Appearance::light, 1.3, "light-1.3"}, Look{Appearance::dark, 1.3, "dark-1.3"}}) {
    Theme::shared().apply(look.appearance);
    TextZoom::shared().setScale(look.scale);
    for (double base : {1000.0, 700.0, 559.0, 420.0}) {
      const double width = base * look.scale;
      for (bool days : {true, false}) {
        SCOPED_TRACE(std::string(look.name) + " " + std::to_string(width) + (days ? " by day" : " flat"));
        auto items = sheetItems();
        if (!days)
          for (auto& item : items) item.heading.reset();
        RowSheet sheet(items, width, days);
        const QString name = QStringLiteral("trade-rows-%1-%2-%3")
                                 .arg(QString::fromUtf8(look.name))
                                 .arg(static_cast<int>(base))
                                 .arg(days ? QStringLiteral("days") : QStringLiteral("flat"));
        const QImage image = shots::draw(sheet, name);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(shots::count(image, Theme::color(PaletteColor::gain)), 0);
        EXPECT_GT(shots::count(image, Theme::color(PaletteColor::loss)), 0);
        EXPECT_GT(shots::count(image, Theme::color(PaletteColor::ink)), 0);
      }
    }
  }
}

}  // namespace trade_row_tests
}  // namespace
}  // namespace qx::app
