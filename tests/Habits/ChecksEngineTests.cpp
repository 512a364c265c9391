/*
 * Tests how trades become a context, how lists of checks run over one or more networks, how
 * replays are cached, and the helpers that split and group trades. Trades made by closedTrip go
 * through contextOf into a Checks::Context, which sorts out the scored trades, wins and losses;
 * the tests then ask it for splits, replays and savings, or give it to runList. The runForNetworks
 * tests start a step earlier, from a ledger, and read back insights, statistics and Examined
 * records. Where an answer can be reached in two ways, such as replays by row and by id, the tests
 * compare the two. Splits, token-day groups and contexts read in place point into trip lists held
 * elsewhere, so those lists must outlive them.
 */
#include <algorithm>
#include <functional>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Habits/Checks.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"
#include "support/Fakes.h"

namespace qx {

// Failures name the record rather than dumping its bytes.
void PrintTo(const Examined& examined, std::ostream* out) {
  *out << examined.id() << " " << examined.trades << " trades: " << examined.line();
}

namespace {

using namespace test;
using Unit = Examined::Unit;

// Expected titles, rules and tallies are compared as English text, so the locale scope is a member
// and lasts for the whole of each test.
class ChecksEngine : public ::testing::Test {
 protected:
  LocaleScope english_;
};

// Ten base trades, a day apart: five winners held an hour, five losers held longer, so the
// time stop check finds its leak (no paths, so the replay cannot argue it away).
std::vector<RoundTrip> baseTrades() {
  std::vector<RoundTrip> trips;
  // Even trades win $10 over 3,600 seconds and odd ones lose $10 over 10,000, so the ten add up to
  // $0. Other tests rely on these numbers: a two-hour time stop catches exactly the losers, and a
  // loss opened on day 1 closes 76,400 seconds before the winner of day 2 opens.
  for (int i = 0; i < 10; ++i) {
    const bool win = i % 2 == 0;
    trips.push_back(closedTrip("0xb" + std::to_string(i), kMonday + i * kDay, win ? kHour : 10000, win ? 10 : -10));
  }
  return trips;
}

// `trades` is the number of trades the check was run over, not the number it could use; a
// shortfall in usable ones is told by the Needs in `result`, as the number needed, the number
// found and their unit.
Examined record(const std::string& check, const std::optional<Network>& network, std::int64_t trades,
                Examined::Result result) {
  return Examined{check, network, trades, result};
}

TEST_F(ChecksEngine, NoTripsGiveTheNoTradesNoteAndEmptyRecords) {
  // Without trades there is no hold to take a median of, and the window falls back to two hours.
  EXPECT_EQ(Checks::Context::make({}, {}, Calendar::utc(), kMonday).window, 7200);

  const auto result = Checks::runForNetworks(ledgerOf({}), Calendar::utc(), kMonday);
  ASSERT_EQ(result.insights.size(), 1u);
  EXPECT_EQ(result.insights[0].id, "sample");
  EXPECT_EQ(result.insights[0].title, "No closed trades");
  EXPECT_TRUE(result.byNetwork.empty());
  // The loop below would pass on an empty list, so the records must first be shown to exist: the
  // checks are recorded as run over 0 trades even when there is nothing to examine.
  ASSERT_FALSE(result.examined.empty());
  for (const Examined& examined : result.examined) {
    EXPECT_EQ(examined.trades, 0) << examined.check;
    EXPECT_FALSE(examined.network.has_value()) << examined.check;
  }
}

// With a single network nothing is split: the insight ids have no network prefix, the rule text
// names no network, and byNetwork stays empty because the overall statistics already say it all.
TEST_F(ChecksEngine, OneNetworkRunsOnceWithoutScoping) {
  const auto result = Checks::runForNetworks(ledgerOf(baseTrades()), Calendar::utc(), kMonday + 400 * kDay);
  EXPECT_EQ(idsOf(result.insights), (std::vector<std::string>{"edge", "timestop"}));
  EXPECT_FALSE(result.insights[1].network.has_value());
  EXPECT_EQ(result.insights[1].advice->rule, "Time stop: exit each position 1 hour after entry, profit or loss.");
  EXPECT_TRUE(result.byNetwork.empty());
  EXPECT_EQ(result.stats.scored, 10);
  for (const Examined& examined : result.examined) EXPECT_FALSE(examined.network.has_value()) << examined.check;
}

// With two networks the trade checks run once for each, with the network's name put before the
// insight ids, while the day checks and the source check run once over all trades and carry no
// network. A daily habit spans networks, so splitting those would hide it.
TEST_F(ChecksEngine, TwoNetworksScopeTradeChecksAndRunDayChecksOverBoth) {
  std::vector<RoundTrip> trips = baseTrades();
  // The losers of both networks came from one chat, the base winners from a web site: only
  // together are there the 8 trades the source check needs.
  for (RoundTrip& trip : trips) trip.origin = trip.realizedPnL() > 0 ? Origin(Origin::Kind::site, "x.com") : Origin(Origin::Kind::app, "chat");
  // Three trades are too few for any Solana finding, which leaves that network with its sample
  // note alone. Opening on days 20 to 22 keeps them clear of the base trades of days 0 to 9.
  for (int i = 0; i < 3; ++i) {
    RoundTrip trip = closedTrip("So1" + std::to_string(i), kMonday + (20 + i) * kDay, kHour, -10, 100, Network::solana());
    trip.origin = Origin(Origin::Kind::app, "chat");
    trips.push_back(trip);
  }
  const auto result = Checks::runForNetworks(ledgerOf(trips), Calendar::utc(), kMonday + 400 * kDay);

  // The order is part of what is tested: the insights of each network in turn, then those over
  // both.
  EXPECT_EQ(idsOf(result.insights),
            (std::vector<std::string>{"base.edge", "base.timestop", "solana.sample", "source"}));
  const Insight& timeStop = result.insights[1];
  EXPECT_EQ(timeStop.network, Network::base());
  EXPECT_EQ(timeStop.advice->rule, "Time stop on Base: exit each position 1 hour after entry, profit or loss.");
  EXPECT_EQ(result.insights[3].network, std::nullopt);
  // Five base losers and three Solana losers at −$10 each, all from the chat: 8 × −10 = −80.
  // Neither network alone would give this sum.
  EXPECT_EQ(result.insights[3].impactUSD, -80);

  ASSERT_EQ(result.byNetwork.size(), 2u);
  EXPECT_EQ(result.byNetwork[0].network, Network::base());
  EXPECT_EQ(result.byNetwork[0].stats.scored, 10);
  EXPECT_EQ(result.byNetwork[1].stats.scored, 3);
  EXPECT_EQ(result.stats.scored, 13);

  const auto base = Network::base();
  const auto solana = Network::solana();
  // Vector equality also fixes the order: fourteen trade checks for Base, the same fourteen for
  // Solana, then six day checks. The source check gave an insight above but has no record here. A
  // new check, or a changed minimum, has to be entered in this list. In Needs{5, 3, losses}, for
  // instance, five losses were needed and the three Solana trades gave three.
  EXPECT_EQ(result.examined,
            (std::vector<Examined>{
                record("timeStop", base, 10, Examined::Cost{}),
                record("priceStop", base, 10, Examined::NoCost{}),
                record("giveBack", base, 10, Examined::Needs{10, 0, Unit::paths}),
                record("cooldown", base, 10, Examined::NoCost{}),
                record("rebuy", base, 10, Examined::NoCost{}),
                record("tokenLimit", base, 10, Examined::NoCost{}),
                record("fees", base, 10, Examined::NoCost{}),
                record("sizing", base, 10, Examined::Needs{12, 10, Unit::trades}),
                record("addToLoser", base, 10, Examined::NoCost{}),
                record("chase", base, 10, Examined::Needs{3, 0, Unit::known}),
                record("tokenAge", base, 10, Examined::Needs{12, 0, Unit::known}),
                record("marketCap", base, 10, Examined::Needs{12, 0, Unit::known}),
                record("placeInLine", base, 10, Examined::Needs{12, 0, Unit::known}),
                record("tryLimit", base, 10, Examined::Needs{10, 0, Unit::known}),
                record("timeStop", solana, 3, Examined::Needs{5, 0, Unit::wins}),
                record("priceStop", solana, 3, Examined::Needs{5, 3, Unit::losses}),
                record("giveBack", solana, 3, Examined::Needs{10, 0, Unit::paths}),
                record("cooldown", solana, 3, Examined::Needs{10, 3, Unit::trades}),
                record("rebuy", solana, 3, Examined::Needs{10, 3, Unit::trades}),
                record("tokenLimit", solana, 3, Examined::Needs{10, 3, Unit::trades}),
                record("fees", solana, 3, Examined::Needs{5, 3, Unit::trades}),
                record("sizing", solana, 3, Examined::Needs{12, 3, Unit::trades}),
                record("addToLoser", solana, 3, Examined::Needs{10, 3, Unit::trades}),
                record("chase", solana, 3, Examined::Needs{3, 0, Unit::known}),
                record("tokenAge", solana, 3, Examined::Needs{12, 0, Unit::known}),
                record("marketCap", solana, 3, Examined::Needs{12, 0, Unit::known}),
                record("placeInLine", solana, 3, Examined::Needs{12, 0, Unit::known}),
                record("tryLimit", solana, 3, Examined::Needs{10, 0, Unit::known}),
                // The day checks once, over the trades of both networks.
                record("dailyStop", std::nullopt, 13, Examined::NoCost{}),
                record("profitLock", std::nullopt, 13, Examined::NoCost{}),
                record("session", std::nullopt, 13, Examined::Needs{40, 13, Unit::trades}),
                record("openLimit", std::nullopt, 13, Examined::Needs{20, 13, Unit::trades}),
                record("hours", std::nullopt, 13, Examined::Needs{30, 13, Unit::trades}),
                record("weekday", std::nullopt, 13, Examined::Needs{40, 13, Unit::trades}),
            }));
}

TEST_F(ChecksEngine, WindowIsTwiceTheMedianHoldOnTheLadder) {
  struct Case {
    double medianHold;
    double window;
  };
  // The window is the first step of the ladder that is no shorter than twice the median hold.
  // Twenty minutes double to 2,400 seconds and go up to 2,700; thirty double to 3,600 and stay on
  // that step; thirty-one give 3,720 and go up to 7,200. Three days would double to six, but the
  // window stops at one day.
  for (const Case& c : {Case{20 * kMinute, 2700}, Case{5 * kMinute, 900}, Case{3 * kDay, 86400},
                        Case{30 * kMinute, 3600}, Case{31 * kMinute, 7200}}) {
    std::vector<RoundTrip> trips;
    // All three trades are held equally long, so the median is that hold however a median is
    // taken.
    for (int i = 0; i < 3; ++i) trips.push_back(closedTrip("0x" + std::to_string(i), kMonday + i * kDay, c.medianHold, 1));
    EXPECT_EQ(contextOf(trips).window, c.window) << c.medianHold;
  }
  RoundTrip open = closedTrip("0xopen", kMonday, kHour, 1);
  // An open trade has no hold yet, so a context with nothing else gets the same two hours as an
  // empty one.
  open.closedAt.reset();
  EXPECT_EQ(contextOf({open}).window, 7200);
}

// The trades are passed out of opening order so that sorting shows: by opening, the loss comes
// first, then the win, then the break-even.
TEST_F(ChecksEngine, ContextSortsScoredTradesAndCountsABreakEvenAsALoss) {
  RoundTrip even = closedTrip("0xeven", kMonday + 2 * kDay, kHour, 0);
  RoundTrip win = closedTrip("0xwin", kMonday + kDay, kHour, 5);
  RoundTrip loss = closedTrip("0xloss", kMonday, 3 * kDay, -5);
  RoundTrip transfer = closedTrip("0xsent", kMonday, kHour, -50);
  // A trade ended by a transfer stays among the context's trips but is not scored, so its −50
  // reaches neither the losses nor the totals.
  transfer.endedByTransfer = true;
  // The braced list is gone after this statement, so the context has to keep trips of its own for
  // the checks that follow.
  const auto context = contextOf({even, win, loss, transfer});
  EXPECT_EQ(context.trips.size(), 4u);
  ASSERT_EQ(context.scored.size(), 3u);
  EXPECT_EQ(context.scored[0].asset.address, "0xloss");
  EXPECT_EQ(context.wins.size(), 1u);
  ASSERT_EQ(context.losses.size(), 2u);
  EXPECT_EQ(context.losses[1].asset.address, "0xeven");
  // The loss index orders the losses by close: the break-even closed first, a day before the
  // loss that opened before it. It points at the context's own trips.
  RoundTrip between = closedTrip("0xbetween", kMonday + 2 * kDay + 2 * kHour, kHour, 1);
  // This trade opens an hour after the break-even closed, well within the day asked for. The other
  // loss opened earlier but closes on day 3, so it cannot yet count as a loss that came before.
  const RoundTrip* lastBefore = context.lossIndex.lastLoss(between, kDay);
  ASSERT_NE(lastBefore, nullptr);
  EXPECT_EQ(lastBefore->asset.address, "0xeven");
  EXPECT_EQ(lastBefore, &context.losses[1]);
  RoundTrip after = closedTrip("0xafter", kMonday + 4 * kDay, kHour, 1);
  // Both losses now lie within two days of the opening on day 4: the break-even closed 47 hours
  // before it, the other 24 hours. The one closed last is returned, though it opened first.
  ASSERT_NE(context.lossIndex.lastLoss(after, 2 * kDay), nullptr);
  EXPECT_EQ(context.lossIndex.lastLoss(after, 2 * kDay)->asset.address, "0xloss");
  // The break-even counts on the losing side here too, giving one win and two losses, and 0 + 5 −
  // 5 makes $0.00.
  EXPECT_EQ(Checks::tally(std::vector<RoundTrip>{even, win, loss}), "1–2 for $0.00");
}

// The scored trades, the losses and the splits refer to trips instead of copying them, so they
// must still refer to the right ones after the context has moved.
TEST_F(ChecksEngine, AMovedContextsScoredTradesAndSplitsPointAtItsOwnTrips) {
  std::vector<RoundTrip> trips = baseTrades();
  // A twin of the first loser (same network, address and opening) is flagged with it.
  trips.push_back(trips[1]);
  // The twin loses $11 instead of $10 but keeps the network, address and opening that make up its
  // id, so the two share an id without being equal.
  trips.back().proceeds -= 1;
  Checks::Context made = contextOf(trips);
  const Checks::Context context = std::move(made);
  // std::less orders any two pointers, even into different arrays, where the built-in < gives no
  // dependable answer. The test needs that, since a stray trip would lie outside the context's
  // array.
  const std::less<const RoundTrip*> before;
  // A trip is the context's own when its address lies from the first trip up to, but not
  // including, the end. Comparing ids or values would also accept an equal copy elsewhere.
  const auto own = [&](const RoundTrip& trip) {
    return !before(&trip, context.trips.contiguous()) &&
           before(&trip, context.trips.contiguous() + context.trips.size());
  };
  ASSERT_EQ(context.scored.size(), 11u);
  EXPECT_TRUE(std::all_of(context.scored.begin(), context.scored.end(), own));
  EXPECT_TRUE(std::all_of(context.losses.begin(), context.losses.end(), own));

  // The losers, held 10,000 seconds, break a two-hour time stop; the winners do not.
  const RuleSpec spec{RuleSpec::TimeStop{7200}};
  const Checks::Flagged split = context.split(spec);
  // The five losers and the twin make six flagged trades; the five winners, held 3,600 seconds,
  // stay within the 7,200 allowed.
  EXPECT_EQ(split.flagged.size(), 6u);
  EXPECT_TRUE(std::all_of(split.flagged.begin(), split.flagged.end(), own));
  ASSERT_EQ(split.others.size(), 5u);
  EXPECT_TRUE(std::all_of(split.others.begin(), split.others.end(), [](const RoundTrip& trip) { return trip.realizedPnL() > 0; }));
  // splitSums gives the counts and totals without the lists, and must agree with split above: five
  // winners at $10 make 50.
  const Checks::SplitSums sums = context.splitSums(spec);
  EXPECT_EQ(sums.flagged, 6u);
  EXPECT_EQ(sums.others, 5u);
  EXPECT_EQ(sums.othersTotal, 50);
}

// A leak gives Cost. Without one, a logged shortfall gives Needs, and with neither the record is
// NoCost. The made-up checks below go through these cases one by one.
TEST_F(ChecksEngine, RecordsFollowWhatEachCheckReturnedAndTheFirstShortfall) {
  const auto insightOf = [](Insight::Kind kind) {
    Insight insight;
    insight.id = "x";
    insight.kind = kind;
    return insight;
  };
  // Two shortfalls are logged by timeStop, of which the first is kept. Its log must not leak into
  // priceStop, which logs nothing and gets NoCost. A strength is no cost either. For fees the leak
  // decides although a note comes before it. The leak of wipeouts is returned as an insight but
  // leaves no record.
  const std::vector<Checks::Entry> entries = {
      {"timeStop",
       [](const Checks::Context& c) {
         c.log->record(5, 1, Unit::wins);
         c.log->record(5, 2, Unit::losses);
         return std::vector<Insight>{};
       }},
      {"priceStop", [](const Checks::Context&) { return std::vector<Insight>{}; }},
      {"cooldown", [&](const Checks::Context&) { return std::vector<Insight>{insightOf(Insight::Kind::strength)}; }},
      {"rebuy",
       [&](const Checks::Context& c) {
         c.log->record(10, 3, Unit::trades);
         return std::vector<Insight>{insightOf(Insight::Kind::note)};
       }},
      {"fees", [&](const Checks::Context&) {
         return std::vector<Insight>{insightOf(Insight::Kind::note), insightOf(Insight::Kind::leak)};
       }},
      {"wipeouts", [&](const Checks::Context&) { return std::vector<Insight>{insightOf(Insight::Kind::leak)}; }},
  };
  std::vector<Examined> examined;
  const auto context = contextOf(baseTrades());
  const auto insights = Checks::runList(entries, context, Network::solana(), examined);
  // One insight from cooldown, one from rebuy, two from fees and one from wipeouts: insights are
  // passed on whether or not their check is recorded.
  EXPECT_EQ(insights.size(), 5u);
  const auto solana = Network::solana();
  EXPECT_EQ(examined, (std::vector<Examined>{
                          record("timeStop", solana, 10, Examined::Needs{5, 1, Unit::wins}),
                          record("priceStop", solana, 10, Examined::NoCost{}),
                          record("cooldown", solana, 10, Examined::NoCost{}),
                          record("rebuy", solana, 10, Examined::Needs{10, 3, Unit::trades}),
                          record("fees", solana, 10, Examined::Cost{}),
                      }));
}

TEST_F(ChecksEngine, ReplayCacheReplaysASettingOnceAndAsksAgainAfterNone) {
  int replays = 0;
  // The replaying function is passed in so that its calls can be counted. It gives an empty replay
  // for any rule but a hold rule, for which it gives none.
  Checks::ReplayCache cache([&replays](const RuleSpec& spec, const Checks::Context&) -> std::optional<Replay> {
    ++replays;
    if (spec.as<RuleSpec::HoldRule>()) return std::nullopt;
    return Replay{};
  });
  const auto context = contextOf(baseTrades());
  const RuleSpec stop{RuleSpec::TimeStop{kHour}};
  EXPECT_NE(cache.replay(stop, context), nullptr);
  // The saving is read from the replay already cached, so the count stays at 1; a replay without
  // effects saves 0.
  EXPECT_EQ(context.saving(stop, cache), 0);
  EXPECT_EQ(replays, 1);
  EXPECT_NE(cache.replay(RuleSpec{RuleSpec::TimeStop{2 * kHour}}, context), nullptr);
  EXPECT_EQ(replays, 2);
  const RuleSpec hold{RuleSpec::HoldRule{kHour}};
  // Having no replay is not remembered, so each of these two calls asks again and the count goes
  // from 2 to 4. A cache that kept the empty answer would stop at 3.
  EXPECT_EQ(cache.replay(hold, context), nullptr);
  EXPECT_EQ(cache.replay(hold, context), nullptr);
  EXPECT_EQ(replays, 4);
}

TEST_F(ChecksEngine, SavingIsTheReplayedChangeOfAllTrips) {
  const auto context = contextOf(baseTrades());
  Checks::ReplayCache cache;
  // Skipping every trade opened within a day of a loss: the losses of days 1, 3, 5 and 7
  // are each followed by a winner less than a day after they closed.
  EXPECT_EQ(context.saving(RuleSpec{RuleSpec::Cooldown{kDay}}, cache), -40);
  EXPECT_EQ(context.saving(RuleSpec{RuleSpec::HoldRule{kHour}}, cache), 0);  // no replay at all
  // Trading hours have no nearby settings, so no neighbour can vouch for them.
  EXPECT_FALSE(context.neighboursSave(RuleSpec{RuleSpec::TradingHours{1}}, cache));
}

// The cache and the context may work by row, while RuleChecker works by trip id. Its replay is the
// yardstick here, and the others must match it in effects, counts, savings and single trips.
TEST_F(ChecksEngine, CachedReplaysByRowsWeighAsTheReplaysByIds) {
  // Trips listed against the order of their ids and their opening times, some with paths
  // (for the stops and the trailing-stop grid), over distinct ids and with one id twice.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 8; ++i) {
    const bool win = i % 3 == 0;
    // The addresses run from h down to a and the openings from day 8 down to day 1, so a row
    // mistaken for a place in id or time order gives a wrong trip instead of passing by luck.
    RoundTrip trip = closedTrip("0x" + std::string(1, static_cast<char>('h' - i)), kMonday + (8 - i) * kDay,
                                win ? 2 * kHour : 5 * kHour, win ? 15 : -12);
    if (i % 2 == 0)
      trip.path = pathOf(trip.openedAt, {{0, 0}, {kHour, 0.4}, {2 * kHour, -0.1}, {3 * kHour, -0.25}, {5 * kHour, -0.12}});
    trips.push_back(trip);
  }
  std::vector<RoundTrip> twins = trips;
  // This copy shares its id with row 2 but earns $4 more, so mixing up the two shows in the
  // savings.
  twins.push_back(trips[2]);
  twins.back().openedAt = trips[2].openedAt;
  twins.back().proceeds += 4;
  const std::vector<double> trails{0.1, 0.3}, arms{0.2, 0.35};
  const std::vector<double> targets{0.4, 0.2};  // 0.4 reached exactly
  for (const auto* list : {&trips, &twins}) {
    const auto context = contextOf(*list);
    SCOPED_TRACE(context.tripKeys.distinct() ? "distinct ids" : "an id twice");
    Checks::ReplayCache cache;
    // These two calls fill the cache for whole grids of settings at once: two targets, and two
    // trails with each of two arms. The loop below then asks for each setting singly, which checks
    // that the grids give what single replays do.
    cache.replayTakeProfits(targets, context);
    cache.replayTrailingStops(trails, arms, context);
    std::vector<RuleSpec> specs{RuleSpec{RuleSpec::TimeStop{kHour}}, RuleSpec{RuleSpec::PriceStop{0.2}},
                                RuleSpec{RuleSpec::Cooldown{2 * kDay}}, RuleSpec{RuleSpec::SizeCap{50, 60}}};
    for (double arm : arms)
      for (double trail : trails) specs.push_back(RuleSpec{RuleSpec::TrailingStop{trail, arm}});
    for (double target : targets) specs.push_back(RuleSpec{RuleSpec::TakeProfit{target}});
    std::size_t changing = 0;
    for (const RuleSpec& spec : specs) {
      const std::optional<Replay> byIDs =
          RuleChecker::replay(spec, context.trips, context.scored, context.calendar, context.now);
      ASSERT_TRUE(byIDs) << spec.key();
      EXPECT_EQ(context.replay(spec), byIDs) << spec.key();
      EXPECT_EQ(cache.changed(spec, context), byIDs->effects.size()) << spec.key();
      EXPECT_EQ(context.saving(spec, cache), ReplayResults::deltaOf(*byIDs, context.trips)) << spec.key();
      ASSERT_NE(cache.replay(spec, context), nullptr);
      EXPECT_EQ(*cache.replay(spec, context), *byIDs) << spec.key();
      // Read trip by trip, by row or by id, as the replay's effects and results give them.
      const auto results = ReplayResults::applyOf(*byIDs, context.scored);
      // The rows may be missing, as they are when an id repeats, and the trips are then looked up
      // by id in the replay passed beside them. Both ways must read alike.
      const Checks::ReplayedTrips replayed(context, cache.rows(spec, context), &*byIDs, context.scored);
      for (const RoundTrip& trip : context.scored) {
        const auto effect = byIDs->effects.find(trip.id());
        const Replay::Effect* read = replayed.effect(trip);
        // That an effect exists is compared first and its content after, so an effect missing on
        // one side is reported as a failure and never dereferenced.
        EXPECT_EQ(read != nullptr, effect != byIDs->effects.end()) << spec.key();
        if (read && effect != byIDs->effects.end()) {
          EXPECT_EQ(*read, effect->second) << spec.key();
        }
        const auto result = results.find(trip.id());
        EXPECT_EQ(replayed.result(trip),
                  result == results.end() ? std::nullopt : std::optional<double>(result->second)) << spec.key();
      }
      if (!byIDs->effects.empty()) ++changing;
    }
    // The comparisons above would also hold for replays that change nothing. At least nine of the
    // ten settings must therefore change some trip.
    EXPECT_GE(changing, specs.size() - 1) << "the fixture gives nearly every setting trips to change";
    const RuleSpec hold{RuleSpec::HoldRule{kHour}};
    // A rule without a replay gives no count, which is not the same as a count of 0 from a replay
    // that changed nothing.
    EXPECT_EQ(cache.changed(hold, context), std::nullopt);
    EXPECT_EQ(context.replayRows(hold), std::nullopt);
    // Rows can stand for ids only while each id occurs once; with the twin in the list there are
    // no rows to give.
    EXPECT_EQ(context.replayRows(specs[0]).has_value(), context.tripKeys.distinct());
  }
}

// However a context gets its trips, by copy, in place, through pointers or out of another context,
// it must answer as one made from the picked trips alone.
TEST_F(ChecksEngine, AContextOverATablesSubsetOrTheTripsInPlaceReadsAsOneMadeAlone) {
  // A whole list with a twin of one trade; subsets with and without the twin, and a table
  // of the wrong size, which is made again.
  std::vector<RoundTrip> trips = baseTrades();
  // Row 10 becomes the twin of row 3, with $5 more in proceeds. The cases below name these rows to
  // bring in both twins or only the first, and two of them list rows out of order so that the
  // order of the pick matters.
  trips.push_back(trips[3]);
  trips.back().proceeds += 5;
  const TripTable whole = TripTable::of(trips);
  const struct {
    const char* what;
    std::vector<std::size_t> rows;
  } cases[] = {{"every trip", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {"without the twin", {9, 3, 5, 1, 0}},
               {"both twins", {10, 2, 3, 7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RoundTrip> picked;
    for (std::size_t row : c.rows) picked.push_back(trips[row]);
    const auto alone = contextOf(picked);
    const auto fromTable =
        Checks::Context::make(picked, TripTable::subset(whole, c.rows), alone.s, alone.calendar, alone.now);
    // An empty table does not fit the picked trips, so the context has to make its own instead of
    // trusting it.
    const auto remade = Checks::Context::make(picked, TripTable{}, alone.s, alone.calendar, alone.now);
    // The same rows read in place: picked out of the whole list, and pointed at one by one.
    const auto inPlace =
        Checks::Context::over(trips, c.rows, TripTable::subset(whole, c.rows), alone.s, alone.calendar, alone.now);
    // The pointers lead into `trips`, which must neither change nor go away while the contexts
    // built on them are in use.
    TripRefs pointed;
    for (std::size_t row : c.rows) pointed.push_back(trips[row]);
    const auto throughPointers = Checks::Context::over(pointed, TripTable{}, alone.s, alone.calendar, alone.now);
    // And picked out of the whole list read through pointers.
    TripRefs everyTrip;
    for (const RoundTrip& trip : trips) everyTrip.push_back(trip);
    const auto pickedFromPointers = Checks::Context::over(everyTrip, c.rows, TripTable::subset(whole, c.rows), alone.s,
                                                          alone.calendar, alone.now);
    // And as a subset of a context over the whole list: one that keeps its trips, one that
    // picks them from it in reverse, and one that reads them through pointers.
    const auto ownAll = contextOf(trips);
    std::vector<std::size_t> reversed, rowsInReversed;
    // The test comes before the decrement, so the unsigned row runs from 10 down to 0 and stops
    // without wrapping round.
    for (std::size_t row = trips.size(); row-- > 0;) reversed.push_back(row);
    // In the reversed context row r of the whole list sits at 10 − r: row 3 is found at place 7.
    // Asking for these places picks the same trips in the same order as c.rows.
    for (std::size_t row : c.rows) rowsInReversed.push_back(trips.size() - 1 - row);
    const auto pickedAll = Checks::Context::over(trips, reversed, TripTable{}, alone.s, alone.calendar, alone.now);
    const auto pointedAll = Checks::Context::over(everyTrip, TripTable{}, alone.s, alone.calendar, alone.now);
    const auto ofOwn = ownAll.subset(c.rows, TripTable::subset(ownAll.tripKeys.table(), c.rows), alone.s);
    const auto ofPicked =
        pickedAll.subset(rowsInReversed, TripTable::subset(pickedAll.tripKeys.table(), rowsInReversed), alone.s);
    const auto ofPointed = pointedAll.subset(c.rows, TripTable{}, alone.s);
    for (const Checks::Context* context : {&fromTable, &remade, &inPlace, &throughPointers, &pickedFromPointers, &ofOwn,
                                           &ofPicked, &ofPointed}) {
      EXPECT_EQ(context->tripKeys.distinct(), alone.tripKeys.distinct());
      for (std::size_t i = 0; i < picked.size(); ++i) {
        EXPECT_EQ(context->tripKeys.id(i), picked[i].id());
        // A trip read from the context must lead back to its place in that context, not to its row
        // in the whole list.
        EXPECT_EQ(context->rowOf(context->trips[i]), i);
      }
      // The trip has an equal in this context, but rowOf goes by the object itself.
      EXPECT_EQ(context->rowOf(alone.trips[0]), std::nullopt);  // a trip of another list
      EXPECT_EQ(context->scoredAlike, alone.scoredAlike);
      for (const RuleSpec& spec : {RuleSpec{RuleSpec::Cooldown{kDay}}, RuleSpec{RuleSpec::TimeStop{kHour}}}) {
        EXPECT_EQ(context->replay(spec), alone.replay(spec)) << spec.key();
        EXPECT_EQ(context->replayRows(spec), alone.replayRows(spec)) << spec.key();
        const Checks::SplitSums sums = context->splitSums(spec), expected = alone.splitSums(spec);
        EXPECT_EQ(sums.flagged, expected.flagged) << spec.key();
        EXPECT_EQ(sums.others, expected.others) << spec.key();
        EXPECT_EQ(sums.othersTotal, expected.othersTotal) << spec.key();
        // Each context gets a cache of its own, so that neither can answer with a replay worked
        // out for the other.
        Checks::ReplayCache mine, theirs;
        EXPECT_EQ(context->saving(spec, mine), alone.saving(spec, theirs)) << spec.key();
      }
    }
  }
}

TEST(ChecksHelpers, BestThresholdNeedsFiveEachSideAndKeepsTheEarlierOfEqualCuts) {
  // Each pair is a value and the result of its trade. The values below a cut must do worse on
  // average than the rest, and the sum below is what the threshold reports.
  std::vector<std::pair<double, double>> pairs;
  for (int i = 0; i < 5; ++i) pairs.push_back({1, -10});  // values 1: losers
  for (int i = 0; i < 6; ++i) pairs.push_back({5, 4});    // values 5: winners
  const double cuts[] = {2, 3, 6};
  // Cuts 2 and 3 split alike (sum −50); the earlier stays. Cut 6 has nothing above it.
  EXPECT_EQ(Checks::bestThreshold(pairs, cuts), (Checks::Threshold{2, -50}));

  // Without the first pair, cuts 2 and 3 have four below them, one too few, and cut 6 has none
  // above.
  std::vector<std::pair<double, double>> four(pairs.begin() + 1, pairs.end());
  EXPECT_EQ(Checks::bestThreshold(four, cuts), std::nullopt);  // 4 below

  std::vector<std::pair<double, double>> withNaN = pairs;
  // No comparison with NaN holds, so the pair is below no cut and above none. Its −1000 would
  // otherwise swamp the sums.
  withNaN.push_back({std::nan(""), -1000});  // on neither side
  EXPECT_EQ(Checks::bestThreshold(withNaN, cuts), (Checks::Threshold{2, -50}));

  std::vector<std::pair<double, double>> noWorse = pairs;
  for (auto& pair : noWorse)
    if (pair.first == 5) pair.second = -20;  // the rest loses more on average
  // The values below still lose 10 each, but those above now lose 20, so staying above the cut
  // would not help.
  EXPECT_EQ(Checks::bestThreshold(noWorse, cuts), std::nullopt);
  EXPECT_EQ(Checks::bestThreshold({}, cuts), std::nullopt);

  std::vector<std::pair<double, double>> ages;
  for (int i = 0; i < 5; ++i) ages.push_back({1800, -3});
  for (int i = 0; i < 5; ++i) ages.push_back({kDay * 10, 2});
  // Five tokens half an hour old lose $3 each and five of ten days gain: the cut at one hour parts
  // them, with −15 below it.
  EXPECT_EQ(Checks::bestAgeCut(ages), (Checks::Threshold{3600, -15}));
}

TEST(ChecksHelpers, TokenDaysAreTheTokenAndTheDayOfTheRunsCalendar) {
  const Calendar newYork("America/New_York");
  // New York is five hours behind UTC in mid-November, so this opening falls at 22:00 on Sunday
  // there and the next one at 01:00 on Monday.
  RoundTrip early = closedTrip("0xa", kMonday + 3 * kHour, kHour, -1);  // Sunday evening in New York
  RoundTrip later = closedTrip("0xa", kMonday + 6 * kHour, kHour, -2);  // Monday morning there
  RoundTrip sameSymbol = closedTrip("0xb", kMonday + 6 * kHour, kHour, -3);
  // Two tokens can carry the same symbol, so the groups must go by the asset and keep this trade
  // apart.
  sameSymbol.symbol = "0xa";
  // The 366 days take in February 29, 2024 and land on November 13 again. A group known by month
  // and day alone would wrongly join this trade to the first two.
  RoundTrip nextYear = closedTrip("0xa", kMonday + 6 * kHour + 366 * kDay, kHour, -4);  // Nov 13 again

  const std::vector<RoundTrip> trips{early, later, sameSymbol, nextYear};  // the groups point into it
  const auto utc = Checks::byTokenDay(trips, Calendar::utc());
  ASSERT_EQ(utc.size(), 3u);
  // In UTC both openings fall on Monday and share a group; the other token and the other year each
  // get their own, in the order in which they first appear.
  EXPECT_EQ(utc[0].trips.size(), 2u);
  EXPECT_EQ(utc[0].day, kMonday);
  EXPECT_EQ(utc[1].asset.address, "0xb");
  EXPECT_EQ(utc[2].trips.front().realizedPnL(), -4);

  const std::vector<RoundTrip> evening{early, later};
  const auto local = Checks::byTokenDay(evening, newYork);
  // The same two trades become two groups in New York, as midnight there lies between them.
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].day, newYork.startOfDay(early.openedAt));
}

TEST(ChecksHelpers, SplitsGroupsAndOrders) {
  RoundTrip young = closedTrip("0xy", kMonday, kHour, 1);
  young.tokenAgeAtEntry = 3599;
  RoundTrip old = closedTrip("0xo", kMonday + 1, kHour, 2);
  old.tokenAgeAtEntry = 3600;
  const std::vector<RoundTrip> aged{young, old};  // the split points into it
  // The cut itself belongs to the older side: 3,599 seconds is younger than 3,600, while 3,600 is
  // not.
  const auto [younger, older] = Checks::splitByAge(aged, 3600);
  ASSERT_EQ(younger.size(), 1u);
  EXPECT_EQ(younger[0].asset.address, "0xy");
  EXPECT_EQ(older.size(), 1u);

  // Pairs with the same key are collected in the order in which they came, though another key
  // stands between them.
  const auto groups = Checks::groupPairs({{2, 1.0}, {1, 2.0}, {2, 3.0}});
  EXPECT_EQ(groups.at(2), (std::vector<Checks::Pair>{{2, 1.0}, {2, 3.0}}));
  std::vector<std::pair<std::int64_t, std::vector<Checks::Pair>>> list = {{3, {}}, {1, {{1, 0.5}}}, {2, {}}};
  Checks::sortGroups(list);
  EXPECT_EQ(list[0].first, 1);
  EXPECT_EQ(list[2].first, 3);

  RoundTrip a = closedTrip("0xa", kMonday, kHour, -5);
  RoundTrip b = closedTrip("0xb", kMonday + 1, kHour, -5);
  RoundTrip c = closedTrip("0xc", kMonday + 2, kHour, -9);
  // The lowest result comes first, and the two at −5 keep the order they were passed in.
  const auto byResult = Checks::byResult({a, b, c});
  EXPECT_EQ(byResult[0].asset.address, "0xc");
  EXPECT_EQ(byResult[1].asset.address, "0xa");  // stable among equals
  a.lots = {{1, 10}};
  b.lots = {{1, 30}};
  c.lots = {{1, 10}};
  // Open cost sorts the other way, highest first: b has $30 open, and a and c have $10 each and
  // keep their order.
  const auto byCost = Checks::byOpenCost({a, b, c});
  EXPECT_EQ(byCost[0].asset.address, "0xb");
  EXPECT_EQ(byCost[1].asset.address, "0xa");
}

TEST(ChecksHelpers, OpenLineNamesTokenDayAndOpenCost) {
  // This suite has no fixture to hold the locale, so the test sets it for the texts it compares.
  LocaleScope english;
  RoundTrip open = closedTrip("0xp", kMonday + 3 * kHour, kHour, 0);
  open.symbol = "PEPE";
  open.closedAt.reset();
  // Two units at $60 make the $120 shown. That is the cost of the lots still open, not the $100
  // invested.
  open.lots = {{2, 60}};
  EXPECT_EQ(Checks::openLine(open, Calendar::utc()), "PEPE since Nov 13 ($120)");
  // Three hours past midnight UTC is still 22:00 of the day before in New York, so the day named
  // follows the calendar passed in.
  EXPECT_EQ(Checks::openLine(open, Calendar("America/New_York")), "PEPE since Nov 12 ($120)");
}

TEST(ChecksHelpers, SessionCaseNeedsTenViolatorsInThreeSessionsLosingMore) {
  // Sessions of five trades an hour apart, a day between sessions; every fourth and fifth
  // trade of a session loses.
  const auto tripsFor = [](int sessions) {
    // Trades an hour apart stay within the two-hour gap, and the 20 hours from the last opening of
    // a session to the next start a new one.
    std::vector<RoundTrip> trips;
    for (int s = 0; s < sessions; ++s)
      for (int i = 0; i < 5; ++i)
        trips.push_back(closedTrip("0x" + std::to_string(s) + std::to_string(i), kMonday + s * kDay + i * kHour,
                                   10 * kMinute, i >= 3 ? -8 : 5));
    return trips;
  };
  const RuleSpec spec{RuleSpec::SessionTrades{3, 2 * kHour}};
  const auto five = contextOf(tripsFor(5));
  const auto found = five.sessionCase(spec, TripSets::sessions(five.scored, 2 * kHour));
  ASSERT_TRUE(found.has_value());
  // With at most three trades a session, the fourth and fifth of each break the rule: 2 × 5 = 10
  // violators in five sessions, and 3 × 5 = 15 trades are left clean.
  EXPECT_EQ(found->violators.size(), 10u);
  EXPECT_EQ(found->clean.size(), 15u);
  EXPECT_EQ(found->hit, 5);

  const auto byPositions = five.sessionCase(spec, TripSets::sessionOrder(five.scored, 2 * kHour));
  ASSERT_TRUE(byPositions.has_value()) << "sessions as positions give the same case";
  EXPECT_EQ(byPositions->violators.size(), 10u);
  EXPECT_EQ(byPositions->clean.size(), 15u);
  EXPECT_EQ(byPositions->hit, 5);

  // Four sessions are enough in number, but their eight violators fall short of ten, so there is
  // no case in either form.
  const auto four = contextOf(tripsFor(4));  // 8 violators
  EXPECT_EQ(four.sessionCase(spec, TripSets::sessions(four.scored, 2 * kHour)), std::nullopt);
  EXPECT_EQ(four.sessionCase(spec, TripSets::sessionOrder(four.scored, 2 * kHour)), std::nullopt);

  // Ten violators at −$8 total −80, and dropping one leaves −72. The twin ties at −80 but carries
  // 99 hits, so a 5 shows that the later of the equals was not taken.
  Checks::SessionCase milder = *found;
  milder.violators.pop_back();
  Checks::SessionCase twin = *found;
  twin.hit = 99;
  EXPECT_EQ(Checks::worstCase({milder, *found, twin})->hit, 5);  // the lowest total; the earlier of equals
  EXPECT_EQ(Checks::worstCase({}), std::nullopt);
}

TEST(ChecksHelpers, TradesSharingAnIdAreFlaggedAndReplayedTogether) {
  // Two trades on one token opened at the same moment share an id; a third token opened
  // then, and a trade at another moment, do not.
  RoundTrip twin = closedTrip("0xt", kMonday, kHour, -4);
  // The fee lowers this trade's result from −4 to −9 and makes it the one trade here with any fee
  // to cap.
  twin.feeUSD = 5;
  RoundTrip twinLater = closedTrip("0xt", kMonday, 2 * kHour, -6);
  RoundTrip sameMoment = closedTrip("0xs", kMonday, kHour, 3);
  RoundTrip elsewhen = closedTrip("0xt", kMonday + kDay, kHour, 2);
  const std::vector<RoundTrip> trips = {twin, twinLater, sameMoment, elsewhen};
  // Both twins have the same address and opening, so the closing time is what tells them apart in
  // these lists.
  const auto addresses = [](TripView list) {
    std::vector<std::pair<std::string, Date>> out;
    for (const RoundTrip& trip : list) out.emplace_back(trip.asset.address, *trip.closedAt);
    return out;
  };

  // Only the first twin is passed in, yet the later one is left out as well, because trades are
  // matched by id.
  const auto others = Checks::othersThan(trips, std::vector<RoundTrip>{twin});
  EXPECT_EQ(addresses(others), (std::vector<std::pair<std::string, Date>>{{"0xs", kMonday + kHour}, {"0xt", kMonday + kDay + kHour}}));

  // A fee cap flags the one twin with a fee; its twin leaves the others with it.
  const auto context = contextOf(trips);
  const RuleSpec cap{RuleSpec::FeeCap{1}};
  // The later twin has no fee and is not flagged, but it shares the flagged id and so is not among
  // the others either. It ends up in neither list, and the counts add up to three of the four
  // trades.
  const Checks::Flagged split = context.split(cap);
  EXPECT_EQ(addresses(split.flagged), (std::vector<std::pair<std::string, Date>>{{"0xt", kMonday + kHour}}));
  EXPECT_EQ(addresses(split.others), addresses(Checks::othersThan(context.scored, split.flagged)));
  // The sums must treat the twins as the lists do: one flagged at −9, and two others making 3 + 2
  // = 5.
  const Checks::SplitSums sums = context.splitSums(cap);
  EXPECT_EQ(sums.flagged, split.flagged.size());
  EXPECT_EQ(sums.flaggedTotal, Checks::sumRealized(split.flagged));
  EXPECT_EQ(sums.others, split.others.size());
  EXPECT_EQ(sums.othersTotal, Checks::sumRealized(split.others));

  // A replay keyed by the shared id judges the last twin, once for each of them.
  Replay halve;
  halve.effects.emplace(twin.id(), Replay::Scale{0.5});
  // Skipping a trade gives up its result, here the gain of $2. The trade on the other token has no
  // effect in the replay and adds nothing to the change.
  halve.effects.emplace(elsewhen.id(), Replay::Skip{});
  EXPECT_EQ(context.delta(halve), ReplayResults::delta({halve}, trips));
  // Both twins take the later one's halved −6; the first twin's own result is −9 with its fee.
  EXPECT_EQ(context.delta(halve), (-3 - -9) + (-3 - -6) + (0 - 2));
}

}  // namespace
}  // namespace qx
