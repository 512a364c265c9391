/*
 * Checks how a finding's replay over a trader's trips becomes a trust: a grade, the checks behind
 * it, the share of trades skipped and, for some rules, a chance figure. Small helpers build trips
 * with chosen results and findings that skip a chosen number of them, so expected amounts can be
 * worked out by hand. Seven tests run the whole grading, and two call its recent-test and coverage
 * steps directly. Sentences are mostly compared word for word, so a change of wording, rounding or
 * order shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Evaluation/Validation.h"
#include "EvaluationTrips.h"
#include "Records/TripRefs.h"
#include "Rules/TripTable.h"
#include "Foundation/Fmt.h"
#include "Records/Trust.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

using Mark = Trust::Mark;

}  // namespace

// Stands in qx itself, between two unnamed namespaces, because gtest finds it by
// argument-dependent lookup, which would not look inside an unnamed one. Without it a failed
// comparison would not show the mark and sentence.
void PrintTo(const Trust::Check& check, std::ostream* out) {
  *out << static_cast<int>(check.level) << " \"" << check.text << "\"";
}

namespace {

// The fixture has the same name as the class under test and hides it in this unnamed namespace, so
// the tests must call the grading as ::qx::TrustGrades.
class TrustGrades : public ::testing::Test {
 protected:
  // A member, so it is built before each test body and lasts until after it; the expected texts
  // hold formatted money and a date.
  test::LocaleScope english_;
};

const RuleSpec kFeeCap{RuleSpec::FeeCap{10}};

/// Trades a day apart with these results (cost $1 each when `cheap`, so cents stay exact).
std::vector<RoundTrip> daily(const std::vector<double>& results, bool cheap = false,
                             const Network& network = Network::base()) {
  std::vector<RoundTrip> trips;
  // The place in the list goes into both the token and the opening time: results[3] becomes token
  // 0x3, opened three days after kStart. The order given is thus also the time order.
  for (std::size_t i = 0; i < results.size(); ++i) {
    trips.push_back(closed("0x" + std::to_string(i), kStart + static_cast<double>(i) * kDay, kHour, results[i],
                           cheap ? 1 : 100, network));
  }
  return trips;
}

/// A finding whose replay skips the first `skips` trips.
Insight skipping(const std::string& id, const RuleSpec& spec, const std::vector<RoundTrip>& trips, std::size_t skips,
                 const std::optional<Network>& network = std::nullopt) {
  Insight finding;
  finding.id = id;
  finding.spec = spec;
  finding.network = network;
  Replay replay;
  // Effects are kept by trip id, so trips sharing an id share one entry. The caller must keep
  // skips within the list. With zero skips the finding still has a replay, only an empty one,
  // which is not the same as having none.
  for (std::size_t i = 0; i < skips; ++i) replay.effects[trips[i].id()] = Replay::Skip{};
  finding.replay = replay;
  return finding;
}

std::vector<Trust::Check> checksOf(const std::vector<RoundTrip>& trips, const Insight& finding,
                                   const Validation* validation = nullptr,
                                   const std::map<std::string, Sensitivity>& sensitivity = {},
                                   const std::map<std::string, std::int64_t>& support = {},
                                   const Trust::SkippedLookup& ev = {}) {
  // The sixth argument holds the writing dates of a trader's own rules; left empty here, the
  // finding is graded as one that was found.
  const auto trust = ::qx::TrustGrades::run(trips, {finding}, validation, sensitivity, Calendar::utc(), {}, support, ev);
  // Looking up the id with at() makes a finding that got no trust fail the test instead of giving
  // an empty list.
  return trust.at(finding.id).checks;
}

TEST_F(TrustGrades, ChecksRunMostSeriousFirstAndStopAtFour) {
  // Three winners skipped: the replay loses $30 and rests on three trades.
  const std::vector<RoundTrip> trips = daily({10, 10, 10, -1, -1, -1, -1, -1, -1, -1});
  const Insight finding = skipping("fees", kFeeCap, trips, 3);
  Validation validation;
  // In order: the verdict, the rule as fitted at the cut, the dollars it kept, the later trades it
  // touched, and no replay.
  validation.results["fees"] = Validation::Result{Validation::Verdict::didNotHold, kFeeCap, -3.0, 12, std::nullopt};
  Sensitivity nearby;
  nearby.note = "Nearby values add much less.";
  const std::map<std::string, Sensitivity> sensitivity{{"fees", nearby}};
  // The callback is handed the trips the replay skips, so it can check that exactly the three
  // winners arrive.
  const Trust::SkippedLookup ev = [](const TripRefs& skipped) {
    EXPECT_EQ(skipped.size(), 3u);
    return Trust::SkippedEV{-10, 1, 1};
  };

  const auto trust = ::qx::TrustGrades::run(trips, {finding}, &validation, sensitivity, Calendar::utc(), {}, {}, ev).at("fees");
  EXPECT_EQ(trust.grade, Trust::Grade::luck);
  // Five checks have something to say here, but the list stops at four: the EV, a pass, comes
  // after both luck and both shaky marks and is dropped. The replay's figure is the skipped
  // winnings lost, -(10 + 10 + 10) = -30.
  EXPECT_EQ(trust.checks, (std::vector<Trust::Check>{
                              {Mark::luck, "Test on 12 of your latest trades: −$3.00."},
                              {Mark::luck, "In your trade replay, this rule gives −$30.00."},
                              {Mark::shaky, "Nearby values add much less."},
                              {Mark::shaky, "It only covers 3 trades."},
                          }));
  EXPECT_DOUBLE_EQ(trust.skipShare, 0.3);
  EXPECT_FALSE(trust.chance.has_value());  // no chance test for a fee cap
  EXPECT_EQ(trust.reasons().front(), "Test on 12 of your latest trades: −$3.00.");

  // Similar public wallets soften the coverage to a hint, which now falls behind the EV.
  const auto supported = checksOf(trips, finding, &validation, sensitivity, {{"fees", 12}}, ev);
  ASSERT_EQ(supported.size(), 4u);
  // With 12 wallets in support the coverage turns from shaky to neutral and drops behind the EV,
  // so now the EV takes the fourth place and the coverage is cut off.
  EXPECT_EQ(supported[3], (Trust::Check{Mark::pass, "The trades it filters out have an EV of −$10.00. Similar tokens "
                                                    "bought at those times lost money."}));
  // The nearby note and the EV are left out, so only three checks remain and the softened coverage
  // can be seen in last place.
  const auto withSupport = ::qx::TrustGrades::run(trips, {finding}, &validation, {}, Calendar::utc(), {}, {{"fees", 12}}, {}).at("fees");
  EXPECT_EQ(withSupport.checks.back(),
            (Trust::Check{Mark::neutral, "It only covers 3 trades. Across 12 similar public wallets, a rule like this "
                                         "saved money over the next 60 days."}));
}

TEST_F(TrustGrades, TheReplayedResultNeedsHalfACent) {
  const auto replayCheck = [](double result) {
    // Only the first trade is skipped, so the replay gains the opposite of its result: -0.004
    // gives +0.004, under half a cent, and -0.005 gives +0.005, which counts as a change.
    const std::vector<RoundTrip> trips = daily({result, 1, 1, 1, 1, 1}, true);
    return checksOf(trips, skipping("fees", kFeeCap, trips, 1));
  };
  EXPECT_EQ(replayCheck(-0.004).front(), (Trust::Check{Mark::luck, "In your trade replay, this rule doesn't change the outcome."}));
  for (const Trust::Check& check : replayCheck(-0.005)) EXPECT_NE(check.level, Mark::luck) << check.text;
}

TEST_F(TrustGrades, SkippingMoreThanHalfTheTradesIsShaky) {
  const std::vector<RoundTrip> trips = daily({-1, -1, -1, -1, -1, -1, 2, 2, 2, 2});
  // Six of ten is 60%, over the limit. The finding is tied to Base, which is why the sentence
  // names that network.
  const auto six = checksOf(trips, skipping("fees", kFeeCap, trips, 6, Network::base()));
  EXPECT_NE(std::find(six.begin(), six.end(),
                      Trust::Check{Mark::shaky, "It filters out 60% of your Base trades. Mostly, it just has you trading less."}),
            six.end());
  // Five of ten is exactly half and must not be marked: the limit is more than half, not half or
  // more.
  const auto five = ::qx::TrustGrades::run(trips, {skipping("fees", kFeeCap, trips, 5)}, nullptr, {}, Calendar::utc(), {}, {}, {});
  EXPECT_DOUBLE_EQ(five.at("fees").skipShare, 0.5);
  for (const Trust::Check& check : five.at("fees").checks) EXPECT_EQ(check.text.find("filters out"), std::string::npos);
}

TEST_F(TrustGrades, RecentTradesSentences) {
  const Insight finding = skipping("fees", kFeeCap, daily({1}), 0, Network::solana());
  Validation validation;
  validation.earlier = 42;
  // Replaces the one stored result and asks again. It holds the validation by reference, so later
  // changes to its other fields also reach the calls that follow.
  const auto said = [&](Validation::Result result) {
    validation.results["fees"] = std::move(result);
    return ::qx::TrustGrades::recentTest(finding, kFeeCap, &validation);
  };
  using V = Validation::Verdict;
  // Nine touched trades are called "only 9", while ten, in the next check, are not.
  EXPECT_EQ(said({V::heldUp, kFeeCap, 120.5, 9, {}}), (Trust::Check{Mark::pass, "Test on only 9 of your latest trades: +" + Fmt::usd(120.5) + "."}));
  EXPECT_EQ(said({V::heldUp, kFeeCap, 120.5, 10, {}}), (Trust::Check{Mark::pass, "Test on 10 of your latest trades: +" + Fmt::usd(120.5) + "."}));
  EXPECT_EQ(said({V::didNotHold, kFeeCap, 0.004, 10, {}}),
            (Trust::Check{Mark::luck, "Test on 10 of your latest trades: no change."}));
  EXPECT_EQ(said({V::recent, {}, {}, 0, {}}),
            (Trust::Check{Mark::neutral, "No test on recent trades: Vornacle didn't find it in your first 42 trades."}));
  // No later networks are set yet, so the missing Solana trades are given as the reason, ahead of
  // the two touched trades. Once Solana is listed below, the same result speaks of those two
  // instead.
  EXPECT_EQ(said({V::tooFew, kFeeCap, {}, 2, {}}),
            (Trust::Check{Mark::neutral, "No test on recent trades: none of them are on Solana."}));
  validation.laterNetworks = {Network::solana()};
  EXPECT_EQ(said({V::tooFew, kFeeCap, {}, 2, {}}),
            (Trust::Check{Mark::neutral, "No test on recent trades: only 2 of them broke it."}));
  EXPECT_EQ(said({V::tooFew, kFeeCap, {}, 0, {}}),
            (Trust::Check{Mark::neutral, "No test on recent trades: they all followed it."}));

  // Fitted to another value at the cut: the sentence says so first.
  const RuleSpec earlier{RuleSpec::FeeCap{20}};
  const auto other = said({V::heldUp, earlier, 5.0, 12, {}});
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->text, "In your first trades, the value was " + earlier.setting() +
                             ". Test on 12 of your latest trades: +$5.00.");

  // No validation at all still gives a sentence, whereas a validation without an entry for this
  // finding, as below, gives no check.
  EXPECT_EQ(::qx::TrustGrades::recentTest(finding, kFeeCap, nullptr),
            (Trust::Check{Mark::neutral, "No test on recent trades: not enough trades."}));
  validation.results.clear();
  EXPECT_FALSE(::qx::TrustGrades::recentTest(finding, kFeeCap, &validation).has_value());
}

TEST_F(TrustGrades, CoverageCountsDaysOrSessions) {
  // Nine trades on two days, and on five.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 9; ++i) trips.push_back(closed("0x" + std::to_string(i), kStart + (i % 2) * kDay + i * kHour, 600, -1));
  std::set<std::string> keys;
  for (const RoundTrip& trip : trips) keys.insert(trip.id());
  const auto two = ::qx::TrustGrades::coverage(RuleSpec{RuleSpec::DailyStop{50}}, keys, trips, Calendar::utc());
  EXPECT_EQ(two, (Trust::Coverage{2, "It only covers 2 days."}));
  // Moves the same trades onto five days. Their ids are then gathered again, because the keys must
  // match the trips as they now stand.
  for (int i = 0; i < 9; ++i) trips[i].openedAt = kStart + (i % 5) * kDay + i * kHour;
  keys.clear();
  for (const RoundTrip& trip : trips) keys.insert(trip.id());
  EXPECT_EQ(::qx::TrustGrades::coverage(RuleSpec{RuleSpec::ProfitLock{50}}, keys, trips, Calendar::utc())->count, 5);
  EXPECT_FALSE(::qx::TrustGrades::coverage(kFeeCap, keys, trips, Calendar::utc()).has_value());
}

TEST_F(TrustGrades, ThinSessionsCountTheSessionsOfTheTouchedTrades) {
  // Three sessions of three trades a day apart; the replay touches five trades of the first
  // two. With a repeated trade (two trips sharing an id) the trips are matched by id instead
  // of by place, with the same count.
  for (const bool repeated : {false, true}) {
    std::vector<RoundTrip> trips;
    for (int session = 0; session < 3; ++session) {
      for (int i = 0; i < 3; ++i) {
        // Trades in a session open an hour apart and last 15 minutes, leaving gaps of 45 minutes,
        // while the days between sessions leave far more than the two hours in the rule below.
        trips.push_back(closed("0x" + std::to_string(session * 3 + i), kStart + session * kDay + i * kHour, kHour / 4, -1));
      }
    }
    if (repeated) trips.push_back(trips.back());
    const RuleSpec spec{RuleSpec::SessionTrades{2, 2 * kHour}};
    // Five skips take all three trades of the first session and two of the second, so two sessions
    // are touched. The repeated trade lies in the third and must not add to the count.
    const Insight finding = skipping("sessions", spec, trips, 5);
    const auto checks = checksOf(trips, finding);
    EXPECT_NE(std::find(checks.begin(), checks.end(), Trust::Check{Mark::shaky, "It only covers 2 sessions."}), checks.end())
        << (repeated ? "repeated" : "distinct");
  }
}

TEST_F(TrustGrades, NothingAgainstTheRuleIsStrongAndTheLaterFindingWins) {
  // Five losers skipped out of eleven: the rule keeps $5, rests on enough trades and has no
  // held-out entry.
  const std::vector<RoundTrip> trips = daily({-1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1});
  // Passed empty rather than left out: without a validation, the recent test would add its "not
  // enough trades" sentence and the list of checks would not be empty.
  Validation validation;
  // Both findings have the same id. The first skips 6 of 11 trades, over half, which would leave a
  // shaky mark; the second skips 5 of 11. An empty list of checks therefore shows that the second
  // one was kept.
  const auto trust = ::qx::TrustGrades::run(trips, {skipping("fees", kFeeCap, trips, 6), skipping("fees", kFeeCap, trips, 5)},
                                &validation, {}, Calendar::utc(), {}, {}, {});
  ASSERT_EQ(trust.size(), 1u);
  EXPECT_EQ(trust.at("fees").grade, Trust::Grade::solid);
  EXPECT_TRUE(trust.at("fees").checks.empty());
  EXPECT_EQ(Trust::name(Trust::Grade::solid), "Strong");
  EXPECT_EQ(Trust::name(Trust::Grade::shaky), "Weak");
  EXPECT_EQ(Trust::name(Trust::Grade::luck), "Luck");
  EXPECT_EQ(trustGradeFromRaw(2), Trust::Grade::luck);
  EXPECT_FALSE(trustGradeFromRaw(3).has_value());

  // A finding without a replay gets no trust at all.
  Insight bare = skipping("bare", kFeeCap, trips, 0);
  bare.replay.reset();
  EXPECT_TRUE(::qx::TrustGrades::run(trips, {bare}, nullptr, {}, Calendar::utc(), {}, {}, {}).empty());
}

TEST_F(TrustGrades, AWrittenRuleIsTestedSinceWritingAndAgainstRandomSamples) {
  const std::vector<RoundTrip> trips = daily({-5, -4, -3, -2, -1, 1, 2, 3, 4, 5});
  Validation validation;
  validation.results["own.x"] = Validation::Result{Validation::Verdict::heldUp, kFeeCap, 50.0, 20, std::nullopt};
  // The rule is dated 400 days after the start, later than all ten trades, so none counts as new.
  // The stored result on 20 trades must then give way to the "No test yet" sentence.
  const auto trust = ::qx::TrustGrades::run(trips, {skipping("own.x", kFeeCap, trips, 3)}, &validation, {}, Calendar::utc(),
                                {{"own.x", kStart + 400 * kDay}}, {}, {})
                         .at("own.x");
  for (const Trust::Check& check : trust.checks) EXPECT_EQ(check.text.find("latest trades"), std::string::npos) << check.text;
  EXPECT_NE(std::find(trust.checks.begin(), trust.checks.end(),
                      Trust::Check{Mark::shaky, "No test yet: you wrote this rule on Dec 17 after seeing these trades. "
                                                "Needs 15 new trades."}),
            trust.checks.end());
  ASSERT_TRUE(trust.chance.has_value());
  // Skipping -5, -4 and -3 is the best of the 120 ways to pick three of these ten trades, so a
  // random pick should match it about once in 120, close to 8/1001. The exact figure holds only
  // while the random draws repeat from run to run; changing how they are made can move it.
  EXPECT_DOUBLE_EQ(*trust.chance, 8.0 / 1001);
}

TEST_F(TrustGrades, FindingsIdsNumberedOnceGradeAsLookedUp) {
  // Two networks' trips, a finding for each and one for all, one without a replay, and a
  // replay naming a trip no list has: grading from the ids numbered once in the trips'
  // table gives the trust the ids looked up give.
  std::vector<RoundTrip> trips = daily({-2, -1, 3, -4, 1, -1, 2, -3});
  for (RoundTrip& trip : daily({-1, -2, 1, -3, 2, -1}, true, Network::solana())) trips.push_back(trip);
  std::vector<Insight> findings = {skipping("all", kFeeCap, trips, 5), skipping("none", kFeeCap, trips, 0),
                                   skipping("base", kFeeCap, trips, 4, Network::base())};
  findings[1].replay.reset();
  Insight onSolana = skipping("solana", kFeeCap, trips, 0, Network::solana());
  // Places 0 to 7 are the Base trips and 8 to 13 the Solana ones, so this halves the first four
  // Solana trades.
  for (std::size_t i = 8; i < 12; ++i) onSolana.replay->effects[trips[i].id()] = Replay::Scale{0.5};
  onSolana.replay->effects["solana:0xnone:1"] = Replay::Skip{};
  findings.push_back(onSolana);
  const TripTable ids = TripTable::of(trips);
  // One list per finding, in the same order. The finding without a replay keeps an empty list, so
  // the places still line up.
  std::vector<std::vector<std::uint32_t>> idNos(findings.size());
  for (std::size_t at = 0; at < findings.size(); ++at)
    if (findings[at].replay) idNos[at] = ids.idNosOf(*findings[at].replay);
  // Made once and given to both runs, so that a difference between them can only come from how the
  // ids are found.
  const auto shuffles = ::qx::TrustGrades::shufflesFor(trips, findings, Calendar::utc(), {});
  const auto lookedUp = ::qx::TrustGrades::run(trips, findings, nullptr, {}, Calendar::utc(), {}, {}, {}, shuffles, &ids);
  ASSERT_EQ(lookedUp.size(), 3u);
  // These spans only view the lists in idNos, which must stay alive and unchanged until the run is
  // done.
  const std::vector<std::span<const std::uint32_t>> lent(idNos.begin(), idNos.end());
  EXPECT_EQ(::qx::TrustGrades::run(trips, findings, nullptr, {}, Calendar::utc(), {}, {}, {}, shuffles, &ids, lent),
            lookedUp);
}

}  // namespace
}  // namespace qx
