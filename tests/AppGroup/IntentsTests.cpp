// What the widgets and intents compute from the shared snapshot: the instants at which the
// day's standing changes, the standing widget's content for an instant, and the intents'
// answers (can I trade, examine a token, tag the trade closed last).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppGroup/IntentAnswers.h"
#include "AppGroup/StandingBoundaries.h"
#include "AppGroup/WidgetStanding.h"
#include "Foundation/Calendar.h"
#include "Trades/TripSupport.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace intents_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC, a Monday
constexpr Date kHour = 3'600;
constexpr Date kDay = 86'400;

RoundTrip closedTrip(std::string symbol, Date openedAt, Date closedAt, double pnl) {
  return testing_trips::trip(std::move(symbol), openedAt, closedAt, pnl, Network::base());
}

/// Held whole: nothing sold yet, one lot of the 100 USD bought.
RoundTrip openTrip(std::string symbol, Date openedAt) {
  RoundTrip trip = testing_trips::trip(std::move(symbol), openedAt, std::nullopt, 0, Network::base());
  trip.costOfSold = 0;
  trip.proceeds = 0;
  trip.lots.edit().push_back({1, 100});
  return trip;
}

AdoptedRule rule(std::string id, RuleSpec spec) {
  return AdoptedRule::make(id, std::move(spec), std::nullopt, "Rule " + id,
                           Advice{"Your limit: act on it now. It protects the week.", "", ""}, kNow - 30 * kDay);
}

/// A read snapshot of these trips, rules and stop.
Snapshot snapshotOf(const std::vector<RoundTrip>& trips, std::vector<AdoptedRule> rules,
                    std::optional<ManualStop> stop = std::nullopt, const std::set<std::string>& settled = {}) {
  return Snapshot::make(trips, kNow - 60, std::move(rules), stop, {}, {}, Network::ethereum(), {}, settled, false,
                        false, 2, kNow);
}

// ---- Standing boundaries ------------------------------------------------------------------------

TEST(StandingBoundaries, OnlyChangesWithinTheHorizon) {
  const Calendar utc = Calendar::utc();
  // Nothing to change: the hour marks are tested, and none differs.
  EXPECT_TRUE(Standings::boundaries({}, {}, std::nullopt, 24, utc, kNow + 600).empty());
  EXPECT_TRUE(Standings::boundaries({}, {}, ManualStop{kNow, kNow + kHour}, 0, utc, kNow).empty());

  // A manual stop ending in 3 h 20 min: the one change, a second after it ends.
  const ManualStop stop{kNow - 600, kNow + 3 * kHour + 1'200};
  EXPECT_EQ(Standings::boundaries({}, {}, stop, 24, utc, kNow), (std::vector<Date>{stop.until + 1}));
  // Ending exactly at the horizon's end: tested a second later, past it, so not listed.
  EXPECT_TRUE(Standings::boundaries({}, {}, ManualStop{kNow - 600, kNow + 2 * kHour}, 2, utc, kNow).empty());

  // A cooldown of 30 minutes after a loss closed 10 minutes ago: the wait ends 20 minutes on.
  const auto loss = closedTrip("WIF", kNow - kHour, kNow - 600, -20);
  const auto cooldown = rule("cool", RuleSpec::Cooldown{1'800});
  const auto changes = Standings::boundaries({cooldown, rule("cool2", RuleSpec::Cooldown{1'800})}, {loss},
                                             std::nullopt, 24, utc, kNow);
  EXPECT_EQ(changes, (std::vector<Date>{kNow - 600 + 1'800 + 1}));
  for (const Date at : changes) {
    EXPECT_GT(at, kNow);
    EXPECT_LE(at, kNow + 24 * kHour);
  }
}

TEST(StandingBoundaries, DelaysOfEachKind) {
  const auto delays = Standings::boundaryDelays(
      {rule("a", RuleSpec::Cooldown{600}), rule("b", RuleSpec::Cooldown{600}),
       rule("c", RuleSpec::SessionLength{7'200, 1'800}), rule("d", RuleSpec::PriceStop{0.2}),
       rule("e", RuleSpec{RuleProgram::read("rule Neg when buy and since.loss > -1h then skip")})});
  EXPECT_EQ(delays, (std::set<double>{0, 600, 1'800, 3'600, 7'200}));
}

TEST(StandingBoundaries, TheKeyLeavesOutLinesAndComparesWholeSeconds) {
  StandingSummary a;
  a.overall = StandingSummary::Wait{kNow + 10.2};
  Standing standing;
  standing.rule = rule("r", RuleSpec::Cooldown{60});
  standing.state = Standing::Wait{kNow + 10.7};
  standing.line = "2 trades so far";
  a.each = {standing};
  StandingSummary b = a;
  b.overall = StandingSummary::Wait{kNow + 10.9};
  b.each[0].line = "3 trades so far";
  EXPECT_EQ(Standings::standingKey(a), Standings::standingKey(b));
  b.each[0].trips = {openTrip("WIF", kNow - kHour)};
  EXPECT_NE(Standings::standingKey(a), Standings::standingKey(b));
}

// ---- The standing widget ------------------------------------------------------------------------

TEST(WidgetStandingContent, EmptyStopAndLines) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  const auto none = WidgetStanding::make(std::nullopt, kNow, utc);
  EXPECT_EQ(none.kind, WidgetStanding::Kind{WidgetStanding::Empty{}});
  EXPECT_EQ(none.headline, "Open Vornacle and follow a rule first.");
  EXPECT_TRUE(none.lines.empty());
  EXPECT_FALSE(none.readAt.has_value());
  EXPECT_EQ(WidgetStanding::make(snapshotOf({}, {}), kNow, utc).readAt, kNow - 60);

  // A manual stop to the start of tomorrow and no rules.
  const auto today = ManualStop::today(kNow - 60, utc);
  const auto stopped = WidgetStanding::make(snapshotOf({}, {}, today), kNow, utc);
  EXPECT_EQ(stopped.kind, WidgetStanding::Kind{WidgetStanding::Stop{kNow + 8 * kHour}});
  EXPECT_EQ(stopped.headline, "Stop for today");
  EXPECT_TRUE(stopped.lines.empty());

  // Five rules: the first three of the summary's order. A wait line says when, in the
  // calendar's zone, without a date.
  const auto loss = closedTrip("WIF", kNow - kHour, kNow - 600, -20);
  const auto five = WidgetStanding::make(
      snapshotOf({loss}, {rule("p1", RuleSpec::PriceStop{0.2}), rule("p2", RuleSpec::PriceStop{0.3}),
                          rule("cool", RuleSpec::Cooldown{1'800}), rule("p3", RuleSpec::PriceStop{0.4}),
                          rule("p4", RuleSpec::PriceStop{0.5})}),
      kNow, utc);
  EXPECT_EQ(five.kind, WidgetStanding::Kind{WidgetStanding::Wait{kNow + 1'200}});
  EXPECT_EQ(five.headline, "Wait");
  ASSERT_EQ(five.lines.size(), 3u);
  EXPECT_EQ(five.lines[0].id, "cool");
  EXPECT_EQ(five.lines[0].mark, WidgetStanding::Line::Mark::wait);
  EXPECT_EQ(five.lines[0].detail, "until 4:20\u202fPM");
  const auto tokyo = WidgetStanding::make(snapshotOf({loss}, {rule("cool", RuleSpec::Cooldown{1'800})}), kNow,
                                          Calendar("Asia/Tokyo"));
  EXPECT_EQ(tokyo.lines[0].detail, "until 1:20\u202fAM");  // the next day there, still no date
}

TEST(WidgetStandingContent, DecisionsNameTheOneUnsettledPosition) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  const auto wif = openTrip("WIF", kNow - 3 * kHour);
  const auto bonk = openTrip("BONK", kNow - 2 * kHour);
  const auto pepe = openTrip("PEPE", kNow - 2 * kHour + 60);
  const auto timeStop = rule("time", RuleSpec::TimeStop{3'600});

  const auto two = WidgetStanding::make(snapshotOf({wif, bonk, pepe}, {timeStop}, std::nullopt, {pepe.id()}), kNow, utc);
  EXPECT_EQ(two.kind, WidgetStanding::Kind{WidgetStanding::Act{}});
  EXPECT_EQ(two.headline, "Decision needed on 2 positions");
  ASSERT_EQ(two.lines.size(), 1u);
  EXPECT_EQ(two.lines[0].mark, WidgetStanding::Line::Mark::act);
  EXPECT_EQ(two.lines[0].detail.find(", "), two.lines[0].detail.rfind(", "));  // two symbols at most

  // One left to decide: named by its symbol, the settled one passed over.
  const auto one = WidgetStanding::make(snapshotOf({wif, bonk}, {timeStop}, std::nullopt, {wif.id()}), kNow, utc);
  EXPECT_EQ(one.headline, "Decision necessary on BONK");
}

// ---- The intents' answers -----------------------------------------------------------------------

TEST(IntentAnswersCanITrade, EachOverallState) {
  test::LocaleScope locale;
  const Calendar utc = Calendar::utc();
  EXPECT_EQ(IntentAnswers::canITrade(std::nullopt, kNow, utc), "Open Vornacle and follow a rule first.");
  Snapshot unread = snapshotOf({}, {rule("p", RuleSpec::PriceStop{0.2})});
  unread.readAt.reset();
  EXPECT_EQ(IntentAnswers::canITrade(unread, kNow, utc), IntentAnswers::noSnapshot());
  EXPECT_EQ(IntentAnswers::canITrade(snapshotOf({}, {rule("p", RuleSpec::PriceStop{0.2})}), kNow, utc),
            "You can trade.");

  // The sample trader's empty snapshot says so, in both intents that read rules, and keeps
  // through the file's coding; any other empty snapshot still asks for a rule.
  Snapshot sample;
  sample.sample = true;
  const auto decoded = Snapshot::decode(sample.encoded());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->sample, std::optional<bool>(true));
  EXPECT_FALSE(Snapshot::decode(Snapshot().encoded())->sample.has_value());
  EXPECT_EQ(Snapshot().encoded().find("sample"), std::string::npos);
  EXPECT_EQ(IntentAnswers::canITrade(decoded, kNow, utc), IntentAnswers::sampleShown());
  EXPECT_EQ(IntentAnswers::examine("0x6982508145454ce325ddbe47a25d4ec3d2311933", decoded, kNow, {}, {}, {}, utc),
            IntentAnswers::sampleShown());
  EXPECT_NE(IntentAnswers::sampleShown().find("sample trader"), std::string::npos);
  EXPECT_EQ(IntentAnswers::canITrade(Snapshot(), kNow, utc), IntentAnswers::noSnapshot());

  // A wait 61 seconds long is told as two minutes, one of exactly 60 as one.
  const auto cooldown = rule("cool", RuleSpec::Cooldown{1'800});
  const auto longer = IntentAnswers::canITrade(
      snapshotOf({closedTrip("WIF", kNow - kHour, kNow - 1'800 + 61, -20)}, {cooldown}), kNow, utc);
  EXPECT_EQ(longer.rfind("Wait 2 minutes. ", 0), 0u) << longer;
  const auto exact = IntentAnswers::canITrade(
      snapshotOf({closedTrip("WIF", kNow - kHour, kNow - 1'800 + 60, -20)}, {cooldown}), kNow, utc);
  EXPECT_EQ(exact.rfind("Wait 1 minute. ", 0), 0u) << exact;

  // The trader's own stop answers with when it was set, and no rule's line.
  const auto manual = IntentAnswers::canITrade(
      snapshotOf({}, {rule("p", RuleSpec::PriceStop{0.2})}, ManualStop{kNow - 2 * kHour, kNow + 8 * kHour}), kNow, utc);
  EXPECT_EQ(manual, "Stop for today. You set a stop at 2:00\u202fPM.");

  const auto act = IntentAnswers::canITrade(
      snapshotOf({openTrip("WIF", kNow - 3 * kHour)}, {rule("time", RuleSpec::TimeStop{3'600})}), kNow, utc);
  EXPECT_EQ(act.rfind("Decision needed on 1 position. ", 0), 0u) << act;
}

TEST(IntentAnswersTagLast, TheTradeClosedLastWithinADay) {
  test::LocaleScope locale;
  Snapshot snapshot = snapshotOf({}, {});
  snapshot.recentCloses = {{"base:0xA:1", "WIF", kNow - kDay, 5}, {"base:0xB:2", "BONK", kNow - kDay, -3},
                           {"base:0xC:3", "PEPE", kNow - 2 * kDay, 1}};
  // Equal close times: the one listed first; exactly 24 hours ago still counts.
  auto tagged = IntentAnswers::tagLast("  fomo \n", snapshot, kNow);
  ASSERT_TRUE(tagged.event.has_value());
  EXPECT_EQ(tagged.event->kind, InboxEvent::Kind{(InboxEvent::Tag{"base:0xA:1", "fomo"})});
  EXPECT_EQ(tagged.event->at, kNow);
  EXPECT_EQ(tagged.answer, "Vornacle will add the tag fomo to your WIF trade.");
  // A second older: nothing to tag.
  const auto late = IntentAnswers::tagLast("fomo", snapshot, kNow + 1);
  EXPECT_FALSE(late.event.has_value());
  EXPECT_EQ(late.answer, "No trades closed in the last 24 hours.");
  // A close after now counts.
  snapshot.recentCloses.push_back({"base:0xD:4", "MOG", kNow + 30, 2});
  EXPECT_EQ(IntentAnswers::tagLast("fomo", snapshot, kNow).event->kind,
            InboxEvent::Kind{(InboxEvent::Tag{"base:0xD:4", "fomo"})});
  // A blank tag first, whatever the snapshot; then an unread one.
  EXPECT_EQ(IntentAnswers::tagLast(" \t", std::nullopt, kNow).answer, "Add a tag.");
  Snapshot unread = snapshot;
  unread.readAt.reset();
  EXPECT_EQ(IntentAnswers::tagLast("fomo", unread, kNow).answer, IntentAnswers::noSnapshot());
  EXPECT_FALSE(IntentAnswers::tagLast("fomo", unread, kNow).event.has_value());
  EXPECT_EQ(IntentAnswers::tagLast("fomo", snapshotOf({}, {}), kNow).answer, "No trades closed in the last 24 hours.");
}

TEST(IntentAnswersExamine, LooksAreKeptOnlyWhenTheTraderKeepsThem) {
  test::LocaleScope locale;
  const std::string address = "0x4200000000000000000000000000000000000006";
  int resolved = 0;
  std::vector<Look> looks;
  const IntentAnswers::Resolve resolve = [&](const TokenLink& link) -> std::optional<AssetID> {
    ++resolved;
    (void)link;
    return AssetID{Network::ethereum(), address};
  };
  const IntentAnswers::Facts facts = [](const AssetID& asset, const PreTrade::Needs&) {
    TokenFacts read;
    read.asset = asset;
    read.symbol = "WETH";
    return read;
  };
  const IntentAnswers::Looked looked = [&](const Look& look) { looks.push_back(look); };

  // A read snapshot without rules or a stop, looks not kept: nothing is read and nothing kept.
  Snapshot quiet = snapshotOf({}, {});
  EXPECT_EQ(IntentAnswers::examine(address, quiet, kNow, resolve, facts, looked, Calendar::utc()),
            IntentAnswers::noSnapshot());
  EXPECT_EQ(resolved, 0);
  EXPECT_TRUE(looks.empty());

  // Looks kept: the token is examined and its look handed back.
  quiet.keepLooks = true;
  EXPECT_EQ(IntentAnswers::examine(address, quiet, kNow, resolve, facts, looked, Calendar::utc()),
            "Vornacle added the token to your checked tokens.");
  ASSERT_EQ(looks.size(), 1u);
  EXPECT_EQ(looks[0].asset, (AssetID{Network::ethereum(), address}));
  EXPECT_EQ(looks[0].sources, std::vector<Look::Source>{Look::Source::shortcut});
  EXPECT_EQ(looks[0].symbol, "WETH");
  EXPECT_EQ(looks[0].at, kNow);

  EXPECT_EQ(IntentAnswers::examine("not a token", quiet, kNow, resolve, facts, looked, Calendar::utc()),
            "Vornacle couldn't read this token address.");
  EXPECT_EQ(IntentAnswers::examine(address, quiet, kNow, [](const TokenLink&) { return std::optional<AssetID>(); },
                                   facts, looked, Calendar::utc()),
            "Vornacle couldn't find the token for this pool.");
}

}  // namespace intents_tests
}  // namespace
}  // namespace qx
