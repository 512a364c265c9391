#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Evaluation/Validation.h"
#include "EvaluationTrips.h"
#include "Habits/Analyst.h"
#include "Habits/Checks.h"
#include "Habits/TypeHabits.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripTable.h"
#include "Trades/TradeTypes.h"
#include "Ledger/LedgerResult.h"
#include "Records/Review.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

const Date kNow = kStart + 400 * kDay;

LedgerResult ledgerOf(std::vector<RoundTrip> trips) {
  LedgerResult ledger;
  ledger.trips = std::move(trips);
  return ledger;
}

/// One trade a day, each closed an hour after it opened, so none overlaps the next.
std::vector<RoundTrip> oneADay(int count) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) trips.push_back(closed("0x" + std::to_string(i), kStart + i * kDay, kHour, i % 2 ? 2 : -1));
  return trips;
}

TEST(Validation, TheCutLeavesThirtyEarlierAndFifteenLaterTrades) {
  struct Row {
    int trips;
    bool made;
    std::int64_t earlier;
  };
  for (const Row& row : {Row{50, true, 35}, Row{47, true, 32}, Row{46, false, 0}, Row{1, false, 0}, Row{0, false, 0}}) {
    const std::vector<RoundTrip> trips = oneADay(row.trips);
    const auto validation = Validation::run(ledgerOf(trips), {}, Calendar::utc(), kNow);
    ASSERT_EQ(validation.has_value(), row.made) << row.trips;
    if (!validation) continue;
    EXPECT_EQ(validation->earlier, row.earlier);
    EXPECT_EQ(validation->later, 15);
    EXPECT_EQ(validation->laterOf(trips).size(), 15u);
    EXPECT_EQ(validation->cut, kStart + row.earlier * kDay);
  }

  // Trades still open at the cut belong to neither side: with many of them too few earlier
  // trades remain.
  std::vector<RoundTrip> spanning = oneADay(60);
  for (int i = 20; i < 42; ++i) spanning[i].closedAt = kStart + 44 * kDay + i;
  EXPECT_FALSE(Validation::run(ledgerOf(spanning), {}, Calendar::utc(), kNow).has_value());
}

/// Thirty-five earlier days in which every third trade opens at 21:00 and loses, the rest
/// at 9:00 and win: the trading-hours check finds the late block by the cut. Then fifteen
/// later days whose first trades open late with the results given (cost $1 each, so small
/// results stay exact), the rest early and winning.
std::vector<RoundTrip> lateHours(const std::vector<double>& laterLate) {
  std::vector<RoundTrip> trips;
  for (int day = 0; day < 35; ++day) {
    const bool late = day % 3 == 0;
    trips.push_back(closed("0x" + std::to_string(day), kStart + day * kDay + (late ? 21 : 9) * kHour, kHour, late ? -5 : 2));
  }
  for (int i = 0; i < 15; ++i) {
    const bool late = i < static_cast<int>(laterLate.size());
    trips.push_back(closed("0xl" + std::to_string(i), kStart + (35 + i) * kDay + (late ? 21 : 9) * kHour, kHour,
                           late ? laterLate[i] : 2, late ? 1 : 100));
  }
  return trips;
}

TEST(Validation, VerdictsFromTouchedTradesAndHalfACent) {
  struct Row {
    std::vector<double> late;
    Validation::Verdict verdict;
    std::int64_t touched;
  };
  const std::vector<Row> rows{
      {{-50, -50}, Validation::Verdict::tooFew, 2},
      {{-0.004, 0, 0}, Validation::Verdict::didNotHold, 3},
      {{-0.005, 0, 0}, Validation::Verdict::heldUp, 3},
  };
  for (const Row& row : rows) {
    const std::vector<RoundTrip> trips = lateHours(row.late);
    // Today's finding names another block: it is tested with the block found at the cut.
    const std::vector<Insight> findings{test::findingOf("hours", RuleSpec{RuleSpec::TradingHours{4}}, trips),
                                        test::findingOf("weekday", RuleSpec{RuleSpec::Weekday{2}}, trips)};
    const auto validation = Validation::run(ledgerOf(trips), findings, Calendar::utc(), kNow);
    ASSERT_TRUE(validation.has_value());
    const Validation::Result& hours = validation->results.at("hours");
    EXPECT_EQ(hours.verdict, row.verdict) << row.late.size();
    EXPECT_EQ(hours.touched, row.touched);
    EXPECT_EQ(hours.spec, (RuleSpec{RuleSpec::TradingHours{5}}));
    ASSERT_TRUE(hours.kept.has_value());
    double lost = 0;
    for (const double result : row.late) lost += result;
    EXPECT_NEAR(*hours.kept, -lost, 1e-9);
    ASSERT_TRUE(hours.replay.has_value());
    EXPECT_EQ(hours.replay->effects.size(), row.late.size());  // the later trades only
    EXPECT_NEAR(validation->kept({"hours", "weekday", "nothing"}, trips), -lost, 1e-9);

    // Not found on the earlier trades.
    EXPECT_EQ(validation->results.at("weekday"), (Validation::Result{Validation::Verdict::recent, {}, {}, 0, {}}));
  }
}

TEST(Validation, ALaterTradeSharingItsIdIsTouchedWithIt) {
  // The first late trade after the cut twice over: one id, two counted trades, both broken.
  std::vector<RoundTrip> trips = lateHours({-0.005, 0, 0});
  trips.push_back(trips[35]);
  const std::vector<Insight> findings{test::findingOf("hours", RuleSpec{RuleSpec::TradingHours{4}}, trips)};
  const auto validation = Validation::run(ledgerOf(trips), findings, Calendar::utc(), kNow);
  ASSERT_TRUE(validation.has_value());
  EXPECT_EQ(validation->later, 16);
  const Validation::Result& hours = validation->results.at("hours");
  EXPECT_EQ(hours.touched, 4);
  EXPECT_EQ(hours.verdict, Validation::Verdict::heldUp);
  ASSERT_TRUE(hours.replay.has_value());
  EXPECT_EQ(hours.replay->effects.size(), 3u);  // effects are kept by id
  EXPECT_TRUE(hours.replay->effects.contains(trips[35].id()));
}

TEST(Validation, EmptySetsKeepNothingAndTheLaterResultIsTheirSum) {
  const std::vector<RoundTrip> trips = lateHours({-50, -50});
  const std::vector<Insight> findings{test::findingOf("hours", RuleSpec{RuleSpec::TradingHours{5}}, trips)};
  const auto validation = Validation::run(ledgerOf(trips), findings, Calendar::utc(), kNow);
  ASSERT_TRUE(validation.has_value());
  EXPECT_EQ(validation->kept({}, trips), 0);
  EXPECT_FALSE(validation->estimate({}, trips, Calendar::utc(), kNow).has_value());
  EXPECT_TRUE(validation->estimate({"hours"}, trips, Calendar::utc(), kNow).has_value());
  EXPECT_DOUBLE_EQ(validation->laterActual(trips), -100 + 13 * 2);
}

/// The rule findings of a run; when `typed` is false, without those that read the other
/// findings of their network: the trade-type search's and the buy-again finding.
std::vector<Insight> ruleFindings(const Checks::RunResult& run, bool typed) {
  std::vector<Insight> rules;
  for (const Insight& insight : run.insights)
    if (insight.spec && (typed || (insight.id.find("type.") == std::string::npos && insight.baseID() != "again")))
      rules.push_back(insight);
  return rules;
}

constexpr Date kReviewNow = 1'750'064'400;

/// The review of a made-up trader's 400 trades on several networks, made once.
const Review& sampleReview() {
  static const Review review = [] {
    auto made = SampleReviewer::make(
        std::make_shared<const Sample>(Sample::synthetic(400, 0x5eed0190ULL, 365, kReviewNow, Calendar::utc())));
    Reviewer::Request request;
    request.pathBudget = 90;
    request.now = kReviewNow;
    return made.reviewer->review(Sample::wallets(), request);
  }();
  return review;
}

// The later trips are picked again from the trips they lie among: counted, opened at or
// after the cut, in close order with ties in the list's order, the same from the ledger's
// order as from a list of the closed trips in close order.
TEST(Validation, TheLaterTripsArePickedFromTheTripsByTheCut) {
  std::vector<RoundTrip> trips = oneADay(50);
  trips[40].closedAt = kStart + 46 * kDay + 12 * kHour;  // closes after the 46th
  trips[41].closedAt = trips[42].closedAt;               // closes with the 42nd
  trips[43].endedByTransfer = true;                      // not counted
  trips[44].closedAt.reset();                            // still open
  trips[47] = closed("0x47", kStart + 47 * kDay, kHour, 2, 100, Network::solana());
  const auto validation = Validation::run(ledgerOf(trips), {}, Calendar::utc(), kNow);
  ASSERT_TRUE(validation.has_value());
  EXPECT_EQ(validation->cut, kStart + 33 * kDay);

  const auto ids = [](const TripRefs& later) {
    std::vector<std::string> listed;
    for (const RoundTrip& trip : later) listed.push_back(trip.id());
    return listed;
  };
  std::vector<std::string> expected;
  for (const int row : {33, 34, 35, 36, 37, 38, 39, 41, 42, 45, 46, 40, 47, 48, 49}) expected.push_back(trips[row].id());
  EXPECT_EQ(ids(validation->laterOf(trips)), expected);
  EXPECT_EQ(static_cast<std::size_t>(validation->later), expected.size());
  std::vector<RoundTrip> byClose;
  for (const RoundTrip& trip : trips)
    if (trip.closedAt) byClose.push_back(trip);
  std::stable_sort(byClose.begin(), byClose.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  EXPECT_EQ(ids(validation->laterOf(byClose)), expected);
  std::vector<Network> networks{Network::base(), Network::solana()};
  std::sort(networks.begin(), networks.end());  // catalogue order
  EXPECT_EQ(validation->laterNetworks, networks);

  // Over a made-up trader's review, the later trips picked from its trips are those each
  // finding's earlier rule was weighed on.
  const Review& review = sampleReview();
  ASSERT_TRUE(review.validation);
  const Validation& reviewed = *review.validation;
  EXPECT_EQ(static_cast<std::int64_t>(reviewed.laterOf(review.trips).size()), reviewed.later);
  std::size_t weighed = 0;
  for (const auto& [id, result] : reviewed.results) {
    if (!result.replay) continue;
    ++weighed;
    EXPECT_DOUBLE_EQ(reviewed.kept({id}, review.trips), *result.kept) << id;
  }
  EXPECT_GT(weighed, 0u);
}

// The run at the cut is only the part of the checks that can find today's rule findings
// again. Over a made-up trader's trades, on all its networks and on one alone, that part
// finds every rule finding of the whole run, the same and in the same order: with the
// findings that need every check of their network (the trade-type search's and the
// buy-again finding, which read the others) and without.
TEST(Validation, ThePartOfTheChecksFindsTheRuleFindingsOfTheWholeRun) {
  const Review& review = sampleReview();

  std::set<Network> known;
  for (const RoundTrip& trip : review.trips) known.insert(trip.asset.network);
  ASSERT_GE(known.size(), 2u);
  LedgerResult all;
  all.trips = review.trips;
  LedgerResult one;
  one.trips = tripsOn(review.trips, *known.rbegin());
  for (const auto& [ledger, networks] : {std::pair{all, std::vector<Network>(known.begin(), known.end())},
                                         std::pair{one, std::vector<Network>{*known.rbegin()}}}) {
    const Checks::RunResult whole = Checks::runRegistry(ledger, networks, Calendar::utc(), kReviewNow);
    for (const bool typed : {true, false}) {
      const std::vector<Insight> rules = ruleFindings(whole, typed);
      const Checks::Part part = Validation::checksFor(rules, networks);
      if (!typed) {
        EXPECT_TRUE(part.whole.empty());
      }
      const Checks::RunResult found = Checks::runPart(ledger, networks, Calendar::utc(), kReviewNow, part);
      const std::vector<Insight> again = ruleFindings(found, typed);
      const auto ids = [](const std::vector<Insight>& insights) {
        std::vector<std::string> listed;
        for (const Insight& insight : insights) listed.push_back(insight.id);
        return listed;
      };
      SCOPED_TRACE(std::to_string(networks.size()) + (typed ? " networks, with types" : " networks, no types"));
      EXPECT_GE(rules.size(), 6u);
      EXPECT_EQ(ids(again), ids(rules));
      EXPECT_TRUE(again == rules);
      // Without the trade-type search's findings, some checks stay out.
      if (!typed) {
        EXPECT_LT(found.insights.size(), whole.insights.size());
      }
      // Read only for their rules, as the cut reads them, the same findings come, most of
      // them without their replays (a replay still given is the whole run's), and are
      // otherwise the same.
      Checks::Part bare = part;
      bare.replays = false;
      const std::vector<Insight> plain =
          ruleFindings(Checks::runPart(ledger, networks, Calendar::utc(), kReviewNow, bare), typed);
      ASSERT_EQ(ids(plain), ids(rules));
      std::size_t dropped = 0;
      for (std::size_t i = 0; i < plain.size(); ++i) {
        Insight got = plain[i];
        Insight expected = rules[i];
        if (got.replay) {
          EXPECT_EQ(got.replay, expected.replay) << got.id;
        } else if (expected.replay) {
          ++dropped;
        }
        got.replay.reset();
        expected.replay.reset();
        EXPECT_TRUE(got == expected) << got.id;
      }
      EXPECT_GT(2 * dropped, plain.size());
    }
  }
}

/// A hundred trades two hours apart, on young tokens (even places) and older ones. Young:
/// seven in ten held three hours for a loss, five of those bought for $1,000 and losing
/// $20, the rest held twenty minutes for a $5 win; older: held four hours for a $10 win.
std::vector<RoundTrip> youngLosers() {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 100; ++i) {
    const bool young = i % 2 == 0;
    const bool loser = young && (i / 2) % 10 < 7;
    const bool large = loser && (i / 2) % 10 < 5;
    const double hold = young ? (loser ? 3 * kHour : 20 * kMinute) : 4 * kHour;
    RoundTrip trip = closed("0xtoken" + std::to_string(i), kStart + i * 2 * kHour, hold,
                            large ? -20 : (loser ? -10 : (young ? 5 : 10)));
    if (large) trip.invested = 1000;
    trip.tokenAgeAtEntry = young ? 1800 : 100000;
    trips.push_back(trip);
  }
  return trips;
}

// A trade type's finding needs the typed habits at the cut, and they need to know which
// rules the run finds over all trades: inside the young type the cool-down outranks what
// is kept there, and only the cool-down check run over all trades shows it is found
// already. The part runs what the habits read and keeps what the whole run keeps.
// The run at the cut reads the earlier trips where the review keeps them. Over some of a
// made-up trader's trades, on all its networks and on one alone, that run gives what a run
// over a ledger of copies of them, with the same counts, gives: stats, findings and types,
// its ids made or taken from the whole list's.
TEST(Validation, APartOverSomeOfALedgersTripsReadInPlaceRunsAsOverCopiesOfThem) {
  const Review& review = sampleReview();
  std::set<Network> known;
  for (const RoundTrip& trip : review.trips) known.insert(trip.asset.network);
  ASSERT_GE(known.size(), 2u);
  LedgerResult::Counts counts;
  counts.swaps = 9;
  counts.orphanSells = 2;
  counts.feeUSD = 3.25;
  for (const std::vector<Network>& networks :
       {std::vector<Network>(known.begin(), known.end()), std::vector<Network>{*known.rbegin()}}) {
    SCOPED_TRACE(std::to_string(networks.size()) + " networks");
    LedgerResult whole;
    whole.trips = networks.size() == 1 ? tripsOn(review.trips, networks.front()) : review.trips;
    whole.byNetwork[networks.front()] = counts;
    // Every trade checked in full, typed habits and buying again included.
    Checks::Part part;
    part.whole.insert(std::nullopt);
    for (const Network& network : networks) part.whole.insert(network);
    // Three trips of every four, the fourth left out.
    std::vector<std::size_t> rows;
    LedgerResult copied;
    copied.byNetwork = whole.byNetwork;
    for (std::size_t row = 0; row < whole.trips.size(); ++row) {
      if (row % 4 == 3) continue;
      rows.push_back(row);
      copied.trips.push_back(whole.trips[row]);
    }
    const Checks::RunResult expected = Checks::runPart(copied, networks, Calendar::utc(), kReviewNow, part);
    EXPECT_GE(expected.insights.size(), 6u);
    EXPECT_EQ(expected.stats.swaps, 9);
    // With the whole list's ids given, the run's are taken from them.
    const TripTable ids = TripTable::of(whole.trips);
    for (const TripTable* given : {static_cast<const TripTable*>(nullptr), &ids}) {
      SCOPED_TRACE(given ? "ids given" : "ids made");
      const Checks::RunResult inPlace =
          Checks::runPart(whole.trips, rows, whole, networks, Calendar::utc(), kReviewNow, part, given);
      EXPECT_EQ(inPlace.stats, expected.stats);
      EXPECT_EQ(inPlace.byNetwork, expected.byNetwork);
      EXPECT_TRUE(inPlace.insights == expected.insights);
      EXPECT_EQ(inPlace.byType, expected.byType);
      EXPECT_EQ(inPlace.examined.size(), expected.examined.size());
    }
  }
}

TEST(Validation, ThePartOfATypesFindingRunsTheChecksItsHabitsRead) {
  const std::vector<RoundTrip> trips = youngLosers();
  const std::vector<Network> networks{Network::base()};
  const Checks::RunResult whole = Checks::runRegistry(ledgerOf(trips), networks, Calendar::utc(), kNow);
  std::vector<Insight> typed;
  for (const Insight& insight : whole.insights)
    if (insight.spec && insight.id.starts_with("type.")) typed.push_back(insight);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_TRUE(typed[0].id.ends_with(".timestop"));
  const auto has = [](const std::vector<Insight>& insights, std::string_view id) {
    return std::any_of(insights.begin(), insights.end(), [&](const Insight& insight) { return insight.id == id; });
  };
  ASSERT_TRUE(has(whole.insights, "cooldown"));
  // Left to themselves the young type's habits would keep the cool-down too.
  const Checks::Context context =
      Checks::Context::make(trips, whole.stats, Calendar::utc(), kNow);
  const std::vector<Insight> unfiltered =
      TradeTypes::habits(context, std::nullopt, {}, TradeTypes::find(*context.factBook()));
  ASSERT_EQ(unfiltered.size(), 2u);
  EXPECT_TRUE(unfiltered[1].id.ends_with(".cooldown"));

  const Checks::Part part = Validation::checksFor(typed, networks);
  const Checks::RunResult found = Checks::runPart(ledgerOf(trips), networks, Calendar::utc(), kNow, part);
  std::vector<Insight> again;
  for (const Insight& insight : found.insights)
    if (insight.id.starts_with("type.")) again.push_back(insight);
  EXPECT_TRUE(again == typed);
  EXPECT_TRUE(has(found.insights, "cooldown"));      // asked for by the habits
  EXPECT_FALSE(has(found.insights, "newtoken"));     // never read
  EXPECT_LT(found.examined.size(), whole.examined.size());
  EXPECT_EQ(found.byType, whole.byType);
}

// The narrowed run trusts that a rule of a key comes from one check only, and that buying
// again reads only the checks it names. Each check alone, over a made-up trader's trades
// on each network and on all of them, proposes nothing else.
TEST(Validation, EachCheckProposesOnlyTheRulesItsKeyNames) {
  const Review& review = sampleReview();
  std::set<Network> known;
  for (const RoundTrip& trip : review.trips) known.insert(trip.asset.network);
  std::vector<std::vector<RoundTrip>> groups{review.trips};
  for (const Network& network : known) groups.push_back(tripsOn(review.trips, network));

  std::vector<Checks::Entry> entries = Checks::registry();
  for (Checks::Entry& entry : Checks::dayRegistry()) entries.push_back(std::move(entry));
  std::set<std::string> keys;
  for (const std::vector<RoundTrip>& group : groups) {
    const Checks::Context context =
        Checks::Context::make(group, Analyst::stats(ledgerOf(group), std::nullopt), Calendar::utc(), kReviewNow);
    for (const Checks::Entry& entry : entries) {
      for (const Insight& insight : entry.run(context)) {
        if (!insight.spec) continue;
        const std::string key = insight.spec->key();
        keys.insert(key);
        SCOPED_TRACE(entry.id + " proposes " + key);
        EXPECT_EQ(Checks::checkProposing(key), std::optional<std::string_view>(entry.id));
        EXPECT_EQ(insight.id, key);
        EXPECT_EQ(Checks::buyAgainReads().contains(entry.id), insight.spec->isTokenEntry());
      }
    }
  }
  EXPECT_GE(keys.size(), 12u);
}

/// Whether two validations are the same bit for bit (a kept result that is not a number
/// equal to itself).
bool sameBits(const Validation& a, const Validation& b) {
  if (a.cut != b.cut || a.earlier != b.earlier || a.later != b.later || a.laterNetworks != b.laterNetworks ||
      a.results.size() != b.results.size())
    return false;
  for (const auto& [id, result] : a.results) {
    const auto other = b.results.find(id);
    if (other == b.results.end()) return false;
    const auto bits = [](const std::optional<double>& kept) {
      return kept ? std::optional<std::uint64_t>(std::bit_cast<std::uint64_t>(*kept)) : std::nullopt;
    };
    if (result.verdict != other->second.verdict || result.spec != other->second.spec ||
        bits(result.kept) != bits(other->second.kept) || result.touched != other->second.touched ||
        result.replay != other->second.replay)
      return false;
  }
  return true;
}

// Given the review's ids, the later trips are told by their rows, the replays written from
// the table: the same validation as one that tells them by their ids. Over a made-up
// trader's review on several networks, with rules asked about the later trips alone and
// rules whose hits are set apart after the cut, and over trips whose ids repeat, where the
// ids still tell them.
TEST(Validation, TheLaterTripsToldByTheirRowsGiveWhatTheirIdsGive) {
  const Review& review = sampleReview();
  std::vector<RoundTrip> repeated = lateHours({-0.005, 0, 0});
  repeated.push_back(repeated[35]);
  struct Case {
    std::string name;
    LedgerResult ledger;
    std::vector<Insight> findings;
    bool bothKinds;  ///< rules of both kinds replayed
  };
  std::vector<Case> cases;
  cases.push_back({"made-up trader", ledgerOf(review.trips), review.insights, true});
  cases.push_back({"a repeated id", ledgerOf(repeated),
                   {test::findingOf("hours", RuleSpec{RuleSpec::TradingHours{4}}, repeated)}, false});
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const TripTable ids = TripTable::of(each.ledger.trips);
    const auto byIDs = Validation::run(each.ledger, each.findings, Calendar::utc(), kReviewNow);
    const auto byRows = Validation::run(each.ledger, each.findings, Calendar::utc(), kReviewNow, &ids);
    ASSERT_TRUE(byIDs.has_value());
    ASSERT_TRUE(byRows.has_value());
    EXPECT_TRUE(sameBits(*byIDs, *byRows));
    std::size_t replayed = 0, alone = 0;
    for (const auto& [id, result] : byRows->results) {
      if (!result.replay) continue;
      ++replayed;
      if (RuleChecker::judgesEachTripAlone(*result.spec)) ++alone;
    }
    EXPECT_GT(alone, 0u);
    if (each.bothKinds) {
      EXPECT_GT(replayed, alone);
    }
  }
}

TEST(Validation, VerdictTextsRoundTrip) {
  for (const auto verdict : {Validation::Verdict::heldUp, Validation::Verdict::didNotHold, Validation::Verdict::tooFew,
                             Validation::Verdict::recent}) {
    EXPECT_EQ(validationVerdictFromString(toString(verdict)), verdict);
  }
  EXPECT_FALSE(validationVerdictFromString("held").has_value());
}

}  // namespace
}  // namespace qx
