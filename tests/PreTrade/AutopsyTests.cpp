// The last finished session taken apart, and its sentences.

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "PreTrade/Autopsy.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {
namespace autopsy_tests {

constexpr Date kStart = 1'750'000'000;
// Two hours. The tests ask for an autopsy exactly at this pause after the last close, or one
// second short of it.
constexpr double kGap = 7'200;

/// A scored trip opened `minutes` after the start and held 10 minutes.
RoundTrip trip(int n, double minutes, double result) {
  const Date opened = kStart + minutes * 60;
  return testing_trips::trip("T" + std::to_string(n), opened, opened + 600, result);
}

/// An earlier session, a pause of a day, then three trades 10 minutes apart; the last
/// closes at `sessionEnd()`.
std::vector<RoundTrip> history() {
  // The day's pause is far longer than the gap, so trip 0 is a session of its own. Trips 1 to 3
  // each open at the second the one before closes, and their results add up to 10 − 30 + 5 = −15.
  return {trip(0, 0, 50), trip(1, 24 * 60, 10), trip(2, 24 * 60 + 10, -30), trip(3, 24 * 60 + 20, 5)};
}
// Minute 1,460 plus 600 seconds held is minute 1,470, or 88,200 seconds after the start. This
// repeats the numbers of trip 3 in `history()`, so the two must change together.
Date sessionEnd() { return kStart + (24 * 60 + 20) * 60 + 600; }

std::optional<Autopsy> autopsyAt(const std::vector<RoundTrip>& trips, Date now, const std::vector<TradePlan>& plans = {},
                                 const std::vector<Chain>& chains = {}, const ShadowReport* shadows = nullptr) {
  return Autopsy::last(trips, plans, chains, shadows, kGap, now);
}

// Pins the locale, because the sentences are compared letter for letter, money format included.
// `saved_` is filled while the fixture is constructed, before `SetUp()` runs, so it holds the
// locale found and `TearDown()` can put it back.
class AutopsyTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
  void TearDown() override { Fmt::setCurrentLocale(saved_); }

 private:
  std::string saved_ = Fmt::currentLocale();
};

TEST_F(AutopsyTest, ASessionIsOverOnlyOnceTheGapHasPassed) {
  EXPECT_FALSE(autopsyAt({}, sessionEnd() + kGap));
  // One second short of the gap gives nothing at all: the earlier session, long finished, is not
  // offered in its place.
  EXPECT_FALSE(autopsyAt(history(), sessionEnd() + kGap - 1));
  const auto autopsy = autopsyAt(history(), sessionEnd() + kGap);
  ASSERT_TRUE(autopsy);
  EXPECT_EQ(autopsy->start, history()[1].openedAt);
  EXPECT_EQ(autopsy->end, sessionEnd());
  EXPECT_EQ(autopsy->trades, 3);
  EXPECT_EQ(autopsy->pnl, -15);
  EXPECT_EQ(autopsy->kept + autopsy->broke + autopsy->creep + autopsy->lucky + autopsy->drifted + autopsy->chains, 0);
  EXPECT_FALSE(autopsy->rules);
  // Counts of zero leave no sentence behind, so only the totals remain.
  EXPECT_EQ(autopsy->lines(), std::vector<std::string>{"3 trades, \u2212$15.00."});
}

TEST_F(AutopsyTest, APositionOpenedDuringTheSessionHoldsItBack) {
  auto trips = history();
  RoundTrip still = trip(9, 24 * 60 + 5, 0);
  // Without a closing time the trip is still open. It began at minute 1,445, inside the session,
  // so even three gaps after the last close there is no autopsy.
  still.closedAt.reset();
  trips.push_back(still);
  EXPECT_FALSE(autopsyAt(trips, sessionEnd() + 3 * kGap));

  // One opened before the session's first trade does not.
  trips.back().openedAt = history()[1].openedAt - 60;
  EXPECT_TRUE(autopsyAt(trips, sessionEnd() + 3 * kGap));
}

TEST_F(AutopsyTest, TheSessionsStampsDriftsAndLongChainsAreCounted) {
  auto trips = history();
  TraderState high;
  // The limit is inclusive: 1.5 counts as high drift, 1.49 below does not.
  high.drift = 1.5;
  trips[1].setState(high);
  TraderState below;
  below.drift = 1.49;
  trips[2].setState(below);

  // Stamps: a scalp held 10 minutes (kept), a narrative at −30 % that lost 30 % (kept), a scalp
  // with a 1-minute anchor that made money (broken, lucky, creep by its anchor), and a stamp of
  // the earlier session, which is not this session's.
  const auto stamp = [](const RoundTrip& t, ThesisClass thesis, std::optional<ThesisAnchor> anchor = std::nullopt) {
    TradePlan plan;
    plan.asset = t.asset;
    // A stamp precedes its trade: this one is made 30 seconds before the opening, for the same
    // asset.
    plan.madeAt = t.openedAt - 30;
    plan.thesis = thesis;
    plan.anchor = anchor;
    return plan;
  };
  const std::vector<TradePlan> plans = {stamp(trips[0], ThesisClass::scalp), stamp(trips[1], ThesisClass::scalp),
                                        stamp(trips[2], ThesisClass::narrative),
                                        stamp(trips[3], ThesisClass::scalp, ThesisAnchor{ThesisAnchor::Case::time, 60})};

  Chain three;
  // A chain counts by its whole length as soon as one of its trades is in this session. `two` has
  // both trades in the session but is too short; `outside` is long enough but has none in it.
  three.trips = {trips[0].id(), "elsewhere", trips[3].id()};
  Chain two;
  two.trips = {trips[1].id(), trips[2].id()};
  Chain outside;
  outside.trips = {trips[0].id(), "a", "b"};

  const auto autopsy = autopsyAt(trips, sessionEnd() + kGap, plans, {three, two, outside});
  ASSERT_TRUE(autopsy);
  // Kept and broken add up to the three stamps of this session. Trip 3 alone feeds `broke`,
  // `creep` and `lucky`: held 600 seconds against an anchor of 60, it still made 5.
  EXPECT_EQ(autopsy->kept, 2);
  EXPECT_EQ(autopsy->broke, 1);
  EXPECT_EQ(autopsy->creep, 1);
  EXPECT_EQ(autopsy->lucky, 1);
  EXPECT_EQ(autopsy->drifted, 1);
  EXPECT_EQ(autopsy->chains, 1);
  EXPECT_EQ(autopsy->lines(), (std::vector<std::string>{
                                  "3 trades, \u2212$15.00.",
                                  "Stamped trades: you kept the line on 2 and broke it on 1.",
                                  "Thesis creep: 1 trade held much longer than its category.",
                                  "Lucky breaks: 1 trade broke a rule and still made money.",
                                  "High-drift buys: 1.",
                                  "Chains of 3+ trades: 1.",
                              }));
}

TEST_F(AutopsyTest, TheRulesSentenceComesFromTheLiveReplayAndHalfADollar) {
  const auto trips = history();
  ShadowReport shadows;
  ShadowBook::Result asTraded;
  asTraded.kind = ShadowBook::Policy::Kind::asTraded;
  asTraded.pnl = {{trips[1].id(), 500}};
  shadows.books = {asTraded};
  EXPECT_FALSE(autopsyAt(trips, sessionEnd() + kGap, {}, {}, &shadows)->rules) << "no live book";

  // The live book had the −$30 trade at −$42 and knows nothing of the others.
  ShadowBook::Result live;
  live.kind = ShadowBook::Policy::Kind::live;
  // The list takes a copy, so the loop below has to change `shadows.books.back()`; changing `live`
  // would do nothing.
  shadows.books.push_back(live);
  struct Case {
    double livePnL;
    std::optional<std::string> sentence;
  };
  // Only trades the live book knows are compared: −42 against −30 is −12. Set against the whole
  // session's −15 it would be −27. The two middle rows differ by 0.49 either way, too little for a
  // sentence.
  for (const auto& c : std::vector<Case>{{-42, "Your rules would have cost $12.00."},
                                         {-29.51, std::nullopt},
                                         {-30.49, std::nullopt},
                                         {-10, "Your rules would have kept $20.00."}}) {
    shadows.books.back().pnl = {{trips[2].id(), c.livePnL}};
    const auto autopsy = autopsyAt(trips, sessionEnd() + kGap, {}, {}, &shadows);
    ASSERT_TRUE(autopsy && autopsy->rules);
    EXPECT_NEAR(*autopsy->rules, c.livePnL + 30, 1e-9);
    const auto lines = autopsy->lines();
    if (c.sentence) {
      EXPECT_EQ(lines.back(), *c.sentence);
    } else {
      // The small difference is still in `rules`; only its sentence is dropped, leaving the totals
      // line.
      EXPECT_EQ(lines.size(), 1u) << c.livePnL;
    }
  }
}

}  // namespace autopsy_tests
}  // namespace
}  // namespace qx
