// What the rules of the trades list's replay keep on each trip, the change they make to it,
// and the two sentences that sum them up over a focus set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Trades/BookSupport.h"
#include "Trades/ReplaySummary.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace replay_summary_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

const std::string kWJ = "\u2060";
const std::string kNBSP = "\u00a0";

// Twelve closed trips that each lost $40, one a day.
std::vector<RoundTrip> losers(std::size_t count = 12) {
  std::vector<RoundTrip> out;
  for (std::size_t i = 0; i < count; ++i) {
    const double opened = 1'780'000'000 + 86'400.0 * static_cast<double>(i);
    out.push_back(trip("T" + std::to_string(i), opened, opened + 3'600, -40));
  }
  return out;
}

std::vector<std::string> ids(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.id());
  return out;
}

// A rule that would not have let the trader open these trips: no floor, so no upper bound.
RuleBook::Rule skipRule(std::string id, const std::vector<std::string>& tripIDs) {
  RuleBook::Rule rule = floorRule(std::move(id), {});
  Replay replay;
  for (const auto& t : tripIDs) replay.effects.emplace(t, Replay::Skip{});
  rule.insight.replay = replay;
  rule.trips = {tripIDs.begin(), tripIDs.end()};
  return rule;
}

TradeFocus focusOn(std::set<std::string> rules) {
  TradeFocus focus;
  focus.title = "Focus";
  focus.rules = std::move(rules);
  return focus;
}

std::vector<RoundTrip> first(const std::vector<RoundTrip>& trips, std::size_t count) {
  return {trips.begin(), trips.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(ReplaySummaryKeeps, FocusRulesKeepTheirResultMinusTheActualOnTheListedTripsTheyTouch) {
  const auto trips = losers(4);
  // "floor" cuts the first two losses at −$4; "other" (switched on) would skip the last two.
  const auto book = bookOf(trips, {floorRule("floor", {trips[0].id(), trips[1].id()}, -4),
                                   skipRule("other", {trips[2].id(), trips[3].id()})});
  const std::optional<TradeFocus> focus = focusOn({"floor"});
  const RuleBook::RuleIDs on = {"other"};

  // Listed: the first and the third. A $40 loss cut to −$4 keeps +$36; the third trip, which
  // only a switched-on rule changes, has no keep and no change; the unlisted second none.
  const auto keeps = ReplaySummary::keeps({trips[0], trips[2]}, book, focus, on);
  ASSERT_EQ(keeps.size(), 1U);
  EXPECT_DOUBLE_EQ(keeps.at(trips[0].id()), 36);
  const auto changes = ReplaySummary::changes(book, focus, on);
  EXPECT_EQ(changes.count(trips[2].id()), 0U);
  EXPECT_EQ(changes.count(trips[3].id()), 0U);
  EXPECT_EQ(changes.at(trips[0].id()), Replay::Change::soldSooner);  // a floor sells at the stop
  EXPECT_EQ(ReplaySummary::replaying(focus, on), RuleBook::RuleIDs{"floor"});
}

TEST(ReplaySummaryKeeps, WithoutFocusRulesTheSwitchedOnRulesReplayEveryClosedTrip) {
  const auto trips = losers(4);
  const auto book = bookOf(trips, {floorRule("floor", {trips[0].id()}, -4), skipRule("other", {trips[2].id(), trips[3].id()})});
  const RuleBook::RuleIDs on = {"other"};
  for (const std::optional<TradeFocus>& focus : {std::optional<TradeFocus>(), std::optional<TradeFocus>(focusOn({}))}) {
    SCOPED_TRACE(focus ? "a focus set without rules" : "no focus set");
    // Only the first trip is listed, yet the switched-on rule's keeps cover the trips it
    // touches everywhere: a skipped $40 loss keeps +$40.
    const auto keeps = ReplaySummary::keeps({trips[0]}, book, focus, on);
    EXPECT_EQ(keeps, (std::map<std::string, double>{{trips[2].id(), 40}, {trips[3].id(), 40}}));
    const auto changes = ReplaySummary::changes(book, focus, on);
    EXPECT_EQ(changes, (std::map<std::string, Replay::Change>{{trips[2].id(), Replay::Change::notBought},
                                                              {trips[3].id(), Replay::Change::notBought}}));
    // No rule switched on: nothing is kept and nothing changes.
    EXPECT_TRUE(ReplaySummary::keeps({trips[0]}, book, focus, {}).empty());
    EXPECT_TRUE(ReplaySummary::changes(book, focus, {}).empty());
  }
}

TEST(ReplaySummarySentence, TheFourFormsByListedAndAllTrips) {
  const auto trips = losers();
  const auto book = bookOf(trips, {floorRule("a", ids(trips), -4)});
  const auto focus = focusOn({"a"});
  const std::string tail = " This is an estimate; the actual result could be lower.";
  struct Case {
    std::size_t listed, all;
    std::string text;
  };
  // Each trip keeps +$36: one is +$36.00, five +$180, twelve +$432.
  const Case cases[] = {
      {1, 1, "Replay with Rule a: +" + kWJ + "$36.00" + kNBSP + "on this trade." + tail},
      {1, 12, "Replay with Rule a: +" + kWJ + "$36.00" + kNBSP + "on this trade \u00b7 +" + kWJ + "$432" + kNBSP + "on all 12." + tail},
      {5, 5, "Replay with Rule a: +" + kWJ + "$180" + kNBSP + "on these 5." + tail},
      {5, 12, "Replay with Rule a: +" + kWJ + "$180" + kNBSP + "on these 5 \u00b7 +" + kWJ + "$432" + kNBSP + "on all 12." + tail},
      // Nothing listed out of nothing, and nothing listed out of three.
      {0, 0, "Replay with Rule a: $0.00" + kNBSP + "on these 0." + tail},
      {0, 3, "Replay with Rule a: $0.00" + kNBSP + "on these 0 \u00b7 +" + kWJ + "$108" + kNBSP + "on all 3." + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.listed) + " of " + std::to_string(c.all));
    const auto sentence = ReplaySummary::replaySentence(focus, first(trips, c.listed), first(trips, c.all), book, "en_US");
    EXPECT_EQ(sentence.text(), c.text);
    // The semibold part is exactly the amount over the listed trips.
    EXPECT_EQ(sentence.before, "Replay with Rule a: ");
    EXPECT_EQ(sentence.amount, c.listed == 0 ? "$0.00" : c.listed == 1 ? "+" + kWJ + "$36.00" : "+" + kWJ + "$180");
  }
}

TEST(ReplaySummarySentence, NamesFollowTheBookAndTheSecondSentenceTheUpperBound) {
  const auto trips = losers(3);
  // Book order: "zeta" before "alpha", while a set of ids sorts "alpha" first.
  const auto book = bookOf(trips, {skipRule("zeta", {trips[0].id()}), skipRule("mid", {trips[1].id()}),
                                   floorRule("alpha", {trips[1].id()}, -4), floorRule("none", {})});

  // Two skip rules: both names, joined in the book's order; no floor, so a plain estimate.
  auto sentence = ReplaySummary::replaySentence(focusOn({"mid", "zeta"}), trips, trips, book, "en_US");
  EXPECT_EQ(sentence.text(), "Replay with Rule zeta and Rule mid: +" + kWJ + "$80.00" + kNBSP + "on these 3. This is an estimate.");

  // Three names make a list; a floor among the replays makes the saving an upper bound.
  sentence = ReplaySummary::replaySentence(focusOn({"alpha", "mid", "zeta"}), trips, trips, book, "en_US");
  EXPECT_EQ(sentence.before, "Replay with Rule zeta, Rule mid, and Rule alpha: ");
  EXPECT_TRUE(sentence.after.ends_with("This is an estimate; the actual result could be lower."));

  // A rule without a replay: nothing kept, and the plain estimate.
  sentence = ReplaySummary::replaySentence(focusOn({"none"}), {trips[0]}, {trips[0]}, book, "en_US");
  EXPECT_EQ(sentence.text(), "Replay with Rule none: $0.00" + kNBSP + "on this trade. This is an estimate.");
}

TEST(ReplaySummarySentence, ALossKeptSmallerReadsNegativeWithOneJoinerAfterTheMinus) {
  // The rule sells a winner at a floor below its result: the replay makes $30 less.
  std::vector<RoundTrip> trips = {trip("W", 1'780'000'000, 1'780'003'600, 50), trip("V", 1'780'100'000, 1'780'103'600, 50)};
  auto rule = floorRule("cap", {});
  Replay replay;
  replay.effects.emplace(trips[0].id(), Replay::Scale{0.4});
  replay.effects.emplace(trips[1].id(), Replay::Scale{0.4});
  rule.insight.replay = replay;
  const auto book = bookOf(trips, {rule});
  const auto sentence = ReplaySummary::replaySentence(focusOn({"cap"}), {trips[0]}, trips, book, "en_US");
  EXPECT_EQ(sentence.amount, "\u2212" + kWJ + "$30.00");
  // The amount over all the trips is in the plain text, with a single joiner after its minus.
  EXPECT_NE(sentence.after.find("\u2212" + kWJ + "$60.00" + kNBSP + "on all 2."), std::string::npos) << sentence.after;
  EXPECT_EQ(sentence.after.find(kWJ + kWJ), std::string::npos);
}

// A rule name is the trader's own text: it is shown as written, and nothing in it can take
// the place of the amount.
TEST(ReplaySummarySentence, ARuleNameCannotMoveTheAmount) {
  const auto trips = losers(1);
  auto rule = floorRule("x", {trips[0].id()}, -4);
  rule.name = "Stop\x01 <b>%@</b>";
  const auto book = bookOf(trips, {rule});
  const auto sentence = ReplaySummary::replaySentence(focusOn({"x"}), trips, trips, book, "en_US");
  EXPECT_EQ(sentence.before, "Replay with Stop <b>%@</b>: ");
  EXPECT_EQ(sentence.amount, "+" + kWJ + "$36.00");
}

}  // namespace replay_summary_tests
}  // namespace
}  // namespace qx::app
