// The week's overrides for the weekly summary: which events count, and the result of the
// trades opened right after them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Foundation/Network.h"
#include "Records/GateEvent.h"
#include "Standings/TripFixtures.h"

namespace qx {
namespace {
namespace week_summary_tests {

constexpr Date kMonday = 1'731'888'000;  // 2024-11-18 00:00 UTC
constexpr Date kTen = kMonday + 2 * 86'400 + 10 * 3'600;
const DateInterval kWeek{kMonday, kMonday + 7 * 86'400};
const AssetID kToken{Network::base(), "0xabc"};
const AssetID kOther{Network::base(), "0xdef"};

GateEvent event(GateEvent::Kind kind, Date at, std::optional<AssetID> asset = kToken) {
  return GateEvent{kind, at, std::nullopt, std::move(asset), "app.uniswap.org"};
}

RoundTrip trip(Date openedAt, double pnl, const AssetID& asset = kToken) {
  RoundTrip made = test::closedTrip(openedAt, pnl);
  made.asset = asset;
  return made;
}

TEST(WeekSummary, TripsOpenedWithin900SecondsAfterAnOverrideCount) {
  const auto overrode = GateEvent::Kind::overrode;
  const struct {
    const char* name;
    Date opened;
    std::optional<double> pnl;
  } cases[] = {
      {"at the override", kTen, 10},
      {"900 s after", kTen + 900, 10},
      {"901 s after", kTen + 901, std::nullopt},
      {"1 s before", kTen - 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto summary = WeekSummary::overrides({event(overrode, kTen)}, {trip(c.opened, 10)}, kWeek);
    EXPECT_EQ(summary, (WeekSummary::Overrides{1, c.pnl})) << c.name;
  }
}

TEST(WeekSummary, CountsTheWeeksOverridesAndEachFollowingTripOnce) {
  const auto overrode = GateEvent::Kind::overrode;
  // Two overrides before one trip: counted twice, the trip once.
  EXPECT_EQ(WeekSummary::overrides({event(overrode, kTen), event(overrode, kTen + 300)}, {trip(kTen + 420, 25)}, kWeek),
            (WeekSummary::Overrides{2, 25}));
  // A cancel never counts; an override before the week counts not, nor the trip inside the
  // week that followed it; the end instant of the week is inside it; an override without a
  // token counts but is followed by no trip; trips follow overrides of their own token only,
  // summed in the trips' order.
  const std::vector<GateEvent> events{event(GateEvent::Kind::held, kTen), event(overrode, kMonday - 60),
                                      event(overrode, kWeek.end), event(overrode, kTen, std::nullopt),
                                      event(overrode, kTen + 10, kOther)};
  const std::vector<RoundTrip> trips{trip(kMonday + 100, 5), trip(kTen + 20, 7), trip(kTen + 30, -3, kOther),
                                     trip(kTen + 40, 11, kOther)};
  EXPECT_EQ(WeekSummary::overrides(events, trips, kWeek), (WeekSummary::Overrides{3, 8}));
  // No trip after any override: none, not 0.
  EXPECT_EQ(WeekSummary::overrides({event(overrode, kTen)}, {}, kWeek), (WeekSummary::Overrides{1, std::nullopt}));
  // A trip that is not scored is left out.
  RoundTrip open = trip(kTen + 60, 0);
  open.closedAt.reset();
  EXPECT_EQ(WeekSummary::overrides({event(overrode, kTen)}, {open}, kWeek), (WeekSummary::Overrides{1, std::nullopt}));
}

}  // namespace week_summary_tests
}  // namespace
}  // namespace qx
