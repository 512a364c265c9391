// The look of the day's overall standing: the tray item's symbol and short text, the panel's
// headline and badge, and what a screen reader says, for each of the five states.
#include <gtest/gtest.h>

#include "Theme/Overall.h"

namespace qx::app {
namespace {
namespace overall_tests {

// 2026-05-28 20:26:40 UTC.
constexpr Date kNow = 1'780'000'000;
// The next midnight in UTC after kNow.
constexpr Date kMidnight = 1'780'012'800;
// A fixed locale, together with the UTC calendar and a fixed present, keeps the expected texts the
// same on any machine.
constexpr const char* kEn = "en_US";

// The summary is dated ten minutes before kNow, so time left must be counted from the present and
// not from the summary: a wait ending at kNow + 300 reads 5 minutes, not 15.
StandingSummary summaryOf(StandingSummary::Overall overall) {
  StandingSummary summary;
  summary.overall = overall;
  summary.asOf = kNow - 600;
  return summary;
}

// Builds the look with the fixed calendar and locale, leaving a test to vary just the summary.
Overall lookOf(const std::optional<StandingSummary>& summary, Date now = kNow) {
  return Overall(summary, now, Calendar::utc(), kEn);
}

TEST(OverallTests, EachStateHasItsSymbolsTextsAndColours) {
  struct Row {
    const char* name;
    std::optional<StandingSummary> summary;
    const char* symbol;
    std::optional<std::string> short_;
    const char* headline;
    const char* spoken;
    PaletteColor tint;
    const char* badge;
    PaletteColor fill;
  };
  // A stop ending exactly at the calendar's next midnight reads as the rest of the day and names
  // no time. The act rows cover singular and plural, with the bare count as the short text. An
  // empty short text means the tray shows a symbol alone.
  const Row rows[] = {
      {"no summary", std::nullopt, "circle.dotted", std::nullopt, "No report", "no report", PaletteColor::muted,
       "circle.dotted", PaletteColor::well},
      {"wait", summaryOf(StandingSummary::Wait{kNow + 300}), "timer", "5m", "Wait 5 minutes",
       "wait, 5 minutes remaining", PaletteColor::ink, "timer", PaletteColor::well},
      {"stop to midnight", summaryOf(StandingSummary::Stop{kMidnight}), "hand.raised.fill", std::nullopt,
       "Stop for today", "stop for today", PaletteColor::lossInk, "hand.raised.fill", PaletteColor::lossSoft},
      {"act, one", summaryOf(StandingSummary::Act{1}), "exclamationmark.triangle.fill", "1",
       "Decision needed on 1 position", "Decision needed on 1 position", PaletteColor::lossInk,
       "exclamationmark.triangle.fill", PaletteColor::lossSoft},
      {"act, three", summaryOf(StandingSummary::Act{3}), "exclamationmark.triangle.fill", "3",
       "Decision needed on 3 positions", "Decision needed on 3 positions", PaletteColor::lossInk,
       "exclamationmark.triangle.fill", PaletteColor::lossSoft},
      // The one state whose badge differs from its tray symbol.
      {"clear", summaryOf(StandingSummary::Clear{}), "checkmark.circle", std::nullopt, "You can trade",
       "you can trade", PaletteColor::gain, "checkmark", PaletteColor::gainSoft},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Overall look = lookOf(row.summary);
    EXPECT_EQ(look.symbol, row.symbol);
    EXPECT_EQ(look.short_, row.short_);
    EXPECT_EQ(look.headline, row.headline);
    EXPECT_EQ(look.spoken, row.spoken);
    EXPECT_EQ(look.tint, row.tint);
    EXPECT_EQ(look.badge, row.badge);
    EXPECT_EQ(look.fill, row.fill);
  }
}

// The end is 3,800 seconds after kNow, which is 21:30:00 UTC. How the time is written is left
// open: finding the words at position 0 checks only how the text begins.
TEST(OverallTests, AStopEndingBeforeMidnightNamesItsTimeAndIsSpokenLowerCase) {
  const Overall look = lookOf(summaryOf(StandingSummary::Stop{kNow + 3'600 + 200}));
  EXPECT_EQ(look.headline.rfind("Stop until ", 0), 0u) << look.headline;
  EXPECT_EQ(look.spoken.rfind("stop until ", 0), 0u) << look.spoken;
  // Equal lengths show that lowering the case neither drops nor adds anything after the opening
  // words.
  EXPECT_EQ(look.spoken.size(), look.headline.size());
}

// Rounding up means a wait never reads shorter than it is: 61 seconds left become 120, while
// exactly 120 stay 120.
TEST(OverallTests, AWaitRoundsUpToWholeMinutesAndAPassedEndReadsZero) {
  struct Row {
    Date until;
    double left;
    const char* short_;
    const char* headline;
  };
  const Row rows[] = {
      {kNow + 61, 120, "2m", "Wait 2 minutes"},
      {kNow + 120, 120, "2m", "Wait 2 minutes"},
      {kNow + 1, 60, "1m", "Wait 1 minute"},
      {kNow, 0, "0s", "Wait 0 seconds"},
      // The end has passed but the summary has not moved on yet: nothing left, never negative.
      {kNow - 90, 0, "0s", "Wait 0 seconds"},
  };
  for (const Row& row : rows) {
    // Traces the offset in seconds, so a failure names the row: 61, 120, 1, 0 or -90.
    SCOPED_TRACE(row.until - kNow);
    EXPECT_EQ(Overall::waitLeft(row.until, kNow), row.left);
    const Overall look = lookOf(summaryOf(StandingSummary::Wait{row.until}));
    EXPECT_EQ(look.short_, std::optional<std::string>(row.short_));
    EXPECT_EQ(look.headline, row.headline);
  }
}

}  // namespace overall_tests
}  // namespace
}  // namespace qx::app
