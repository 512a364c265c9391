// The rule book: rules from a review in book order, pin ids, states and their changes,
// adoptions moved to a new setting, cached results shared by copies, and the playbook.

#include "RuleBooks/RuleBook.h"

#include <thread>

#include <gtest/gtest.h>

#include "Records/Review.h"

namespace qx {
namespace {
namespace rule_book_tests {  // the file's own names, apart from its folder's in the unity build

// Midnight matters to the tests that add offsets to it: kMonday + 10 * kDay + 60 and the same day
// + 80000 both fall on one UTC day, as a day has 86400 seconds.
constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kDay = 86400;

// Trip i opens at 01:00 UTC, i days after kMonday, and closes an hour later. The cost is fixed at
// 100, so trip(0, -50) has proceeds of 50. A different i changes both the address and the opening
// time, which keeps trip ids apart.
RoundTrip trip(int i, double result, const Network& network = Network::base()) {
  RoundTrip t;
  t.asset = AssetID{network, "0x" + std::to_string(i)};
  t.openedAt = kMonday + i * kDay + 3600;
  t.closedAt = t.openedAt + 3600;
  t.costOfSold = 100;
  t.proceeds = 100 + result;
  t.peak = 10;
  return t;
}

// The default advice speaks of a price stop whatever the spec is. A rule with a spec takes its
// name from the spec's kind: the time stop below is still called "Time stop" under this text. A
// rule without a spec is named by the title.
Insight insight(std::string id, std::optional<RuleSpec> spec, std::optional<Replay> replay = std::nullopt,
                std::string rule = "Price stop: sell at 15%.", std::string measure = "Fewer losses past 15%.") {
  Insight out;
  out.id = std::move(id);
  out.title = "Title " + out.id;
  out.advice = Advice{std::move(rule), "why", std::move(measure)};
  out.spec = std::move(spec);
  out.replay = std::move(replay);
  return out;
}

// A skipped trip results in 0, so a rule keeps the opposite of what its skipped trips made:
// skipping trip 0 (−50) keeps +50, skipping trip 1 (+20) keeps −20. Positions index the given list
// and must lie within it.
Replay skipping(const std::vector<RoundTrip>& trips, std::vector<int> positions) {
  Replay replay;
  for (int i : positions) replay.effects[trips[static_cast<std::size_t>(i)].id()] = Replay::Skip{};
  return replay;
}

Trust graded(Trust::Grade grade) {
  Trust trust;
  trust.grade = grade;
  return trust;
}

struct BookFixture : ::testing::Test {
  // book() reads the review at the moment of the call, so a test fills the insights, trust and
  // trips first and calls book() again after a change.
  Review review;
  std::vector<RoundTrip> trips{trip(0, -50), trip(1, 20), trip(2, -30), trip(3, 10)};
  void SetUp() override { review.trips = trips; }
  RuleBook book() const { return RuleBook(review, Calendar::utc()); }
  // The reference points into b.rules. It holds only while that book lives, so a temporary book
  // may be searched only within one expression. An unknown id throws, which fails the test instead
  // of comparing against a wrong rule.
  const RuleBook::Rule& find(const RuleBook& b, const std::string& id) const {
    for (const auto& rule : b.rules)
      if (rule.id() == id) return rule;
    throw std::runtime_error("no rule " + id);
  }
};

TEST_F(BookFixture, HomeNetworkAndPinIdFollowTheReviewsNetworks) {
  review.insights = {insight("pricestop", RuleSpec::PriceStop{0.15}), insight("note", std::nullopt)};
  auto insightOnSolana = insight("solana.timestop", RuleSpec::TimeStop{3600});
  insightOnSolana.network = Network::solana();
  review.insights.push_back(insightOnSolana);
  auto one = book();
  EXPECT_EQ(find(one, "pricestop").pinID(), "base.pricestop") << "one network: pinned there";
  EXPECT_EQ(find(one, "pricestop").fullName(), "Price stop") << "the name keeps no inferred network";
  EXPECT_EQ(find(one, "note").pinID(), "note") << "no kind: no home";
  EXPECT_EQ(find(one, "note").name, "Title note");
  EXPECT_EQ(find(one, "solana.timestop").pinID(), "solana.timestop");
  EXPECT_EQ(find(one, "solana.timestop").fullName(), "Time stop on Solana");
  EXPECT_TRUE(one.brokenIndex.empty());
  // The id "x" belongs to no insight in this book, which leaves the adoption without a rule.
  EXPECT_EQ(one.orphans({AdoptedRule::make("x", RuleSpec::PriceStop{0.1}, std::nullopt, "n", {}, 0)}).size(), 1u);

  // The networks of the trips decide the home, not those of the insights: a Solana insight was
  // already there above while every trip was on Base, and the price stop still got its Base pin.
  review.trips.push_back(trip(9, 5, Network::solana()));
  EXPECT_EQ(find(book(), "pricestop").pinID(), "pricestop") << "two networks: no home";
}

TEST_F(BookFixture, BookOrderByGradeThenKeepsThenComposedName) {
  auto a = insight("a", RuleSpec::TimeStop{60}, skipping(trips, {0}));    // keeps +50
  auto b = insight("b", RuleSpec::Cooldown{60}, skipping(trips, {1}));    // keeps −20
  auto c = insight("c", RuleSpec::PriceStop{0.1});                        // no keeps
  auto d = insight("d", RuleSpec::FeeCap{0.1}, skipping(trips, {2}));     // keeps +30, shaky
  auto e = insight("e", std::nullopt);                                    // "Title e", no keeps
  auto f = insight("f", std::nullopt);
  f.title = "Title \u0065\u0301";  // e + combining acute: composes to é, after "Title e"
  auto g = insight("g", std::nullopt);
  g.title = "Title \u00e9";  // precomposed: same name as f, review order keeps f first
  // The order is scrambled so that sorting has work to do. g stands before f and their composed
  // names are equal, so the tie leaves g ahead in the expected order.
  review.insights = {g, e, c, d, b, a, f};
  // The grade outranks the amount kept: d keeps +30, more than b's −20, yet comes last.
  review.trust["d"] = graded(Trust::Grade::shaky);
  std::vector<std::string> ids;
  for (const auto& rule : book().rules) ids.push_back(rule.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "e", "g", "f", "d"}));
  auto built = book();
  // A negative amount is still an amount: b stands ahead of c, which has no replay to weigh.
  EXPECT_EQ(find(built, "b").keeps, -20);
  EXPECT_EQ(built.startOn(), (RuleBook::RuleIDs{"a", "b", "c", "e", "f", "g"})) << "shaky starts off";
  EXPECT_EQ(built.broken(trips[0]).size(), 1u);
  EXPECT_TRUE(built.broken(trips[3]).empty());
}

TEST_F(BookFixture, BrokenReadsTheBooksOwnRulesInIndexOrder) {
  // "b" comes first in book order (keeps more); the index keeps that order for trip 2.
  review.insights = {insight("a", RuleSpec::TimeStop{60}, skipping(trips, {0, 2})),
                     insight("b", RuleSpec::Cooldown{60}, skipping(trips, {1, 2})),
                     insight("plain", RuleSpec::PriceStop{0.1})};
  // Rule a keeps 50 + 30 = 80 from trips 0 and 2, and b keeps −20 + 30 = 10 from trips 1 and 2, so
  // a stands ahead of b in the book.
  auto built = book();
  ASSERT_EQ(built.rules.size(), 3u);
  // The answer refers to rules held by the book rather than owning them, so built must outlive it.
  // Comparing addresses below tells the book's rules from equal copies.
  const auto both = built.broken(trips[2]);
  ASSERT_EQ(both.size(), 2u);
  std::vector<const RuleBook::Rule*> seen;
  for (const auto& rule : both) seen.push_back(&rule);
  EXPECT_EQ(seen, (std::vector<const RuleBook::Rule*>{&built.rules[both.positions()[0]], &built.rules[both.positions()[1]]}))
      << "the book's own rules, not copies";
  std::vector<std::string> ids;
  for (const auto& rule : both) ids.push_back(rule.id());
  std::vector<std::string> indexed;
  // The index holds positions in rules, not pointers, so its entries depend on the order of rules
  // staying as built.
  for (auto position : built.brokenIndex.at(trips[2].id())) indexed.push_back(built.rules[position].id());
  EXPECT_EQ(ids, indexed);
  EXPECT_EQ(&both[1], seen[1]);
  EXPECT_EQ(built.broken(trips[2].id()).positions(), both.positions()) << "by id, the same answer";
  EXPECT_EQ(built.broken(trips[0]).size(), 1u);
  EXPECT_EQ(built.broken(trips[0])[0].id(), "a");
  // Trip 3 is in no replay: it broke nothing, whatever a rule without a replay lists.
  EXPECT_TRUE(built.broken(trips[3]).empty());
  EXPECT_TRUE(built.broken("no such trip").empty());
  // The two iterators come from separate calls and must still be equal, so that a loop over an
  // empty answer runs zero times.
  EXPECT_EQ(built.broken("no such trip").begin(), built.broken("no such trip").end());
}

TEST_F(BookFixture, StateTransitions) {
  review.insights = {insight("base.pricestop", RuleSpec::PriceStop{0.15}), insight("plain", std::nullopt)};
  review.insights[0].network = Network::base();
  auto b = book();
  const auto& rule = find(b, "base.pricestop");
  const auto& plain = find(b, "plain");
  using S = RuleState;
  const Date at = kMonday + 0.75;
  const auto adoption = AdoptedRule::make("base.pricestop", RuleSpec::PriceStop{0.15}, Network::base(), "Price stop",
                                          *review.insights[0].advice, kMonday);
  // One move: the stored choice and adoption before it, the state asked for, and what must be
  // stored after it. Without an adoption, false means off, true means trying, and no choice means
  // the rule's default, which is trying here.
  struct Case {
    std::optional<bool> choice;
    bool adopted;
    S to;
    std::optional<bool> choiceAfter;
    std::size_t adoptedAfter;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, S::trying, std::nullopt, 0},  // already trying by default: nothing written
      {false, false, S::off, false, 0},
      {false, false, S::following, true, 1},
      {true, false, S::following, true, 1},
      {false, true, S::trying, true, 0},
      {true, true, S::off, false, 0},
      {false, false, S::trying, true, 0},
      {true, false, S::off, false, 0},
  };
  for (const auto& c : cases) {
    RuleBook::Choices choices;
    if (c.choice) choices[rule.id()] = *c.choice;
    std::vector<AdoptedRule> adopted;
    if (c.adopted) adopted = {adoption, adoption};  // duplicates all go
    // The changed choices and adoptions come back as a pair, and the state is then read from that
    // pair. One leftover duplicate adoption would keep the rule at following after a move to
    // trying or off.
    auto [newChoices, newAdopted] = b.setting(rule, c.to, choices, adopted, at);
    auto it = newChoices.find(rule.id());
    EXPECT_EQ(it == newChoices.end() ? std::nullopt : std::optional<bool>(it->second), c.choiceAfter) << static_cast<int>(c.to);
    ASSERT_EQ(newAdopted.size(), c.adoptedAfter) << static_cast<int>(c.to);
    EXPECT_EQ(b.state(rule, newChoices, newAdopted), c.to);
    if (c.adoptedAfter == 1) {
      EXPECT_EQ(newAdopted[0].id, "base.pricestop");
      EXPECT_EQ(newAdopted[0].adoptedAt, kMonday) << "cut to the second";
      EXPECT_EQ(newAdopted[0].network, Network::base());
    }
  }
  // Following wins over a false choice; a rule without a kind can never be followed.
  EXPECT_EQ(b.state(rule, {{rule.id(), false}}, {adoption}), S::following);
  // Asking to follow a rule without a spec writes neither a choice nor an adoption, so there is
  // nothing to undo.
  auto unchanged = b.setting(plain, S::following, {}, {}, at);
  EXPECT_TRUE(unchanged.first.empty());
  EXPECT_TRUE(unchanged.second.empty());
  EXPECT_EQ(b.trying({}, {}).size(), 1u) << "the plain rule is never listed";
  auto all = b.followingAll({}, {}, at);
  EXPECT_EQ(all.second.size(), 1u);
  EXPECT_EQ(b.on({}, {}), (RuleBook::RuleIDs{"base.pricestop", "plain"}));
  EXPECT_TRUE(b.hasChoices({{"plain", false}}));
  // Going back to defaults drops the choices for this book's own rules. The choice for "other", an
  // id this book does not hold, has to survive.
  EXPECT_EQ(b.defaults({{"plain", false}, {"other", true}}), (RuleBook::Choices{{"other", true}}));
  // An adoption of another setting is followed but replayed by no proposal.
  auto other = adoption;
  other.spec = RuleSpec::PriceStop{0.2};
  EXPECT_EQ(b.state(rule, {}, {other}), S::following);
  EXPECT_FALSE(b.rule(other));
}

TEST(RuleBookMoves, SettingReplacedOnlyWhereItStandsAlone) {
  auto rule = AdoptedRule::make("base.pricestop", RuleSpec::PriceStop{0.15}, Network::base(), "Price stop",
                                Advice{"Sell at 15%, not 115% or 1.15%.", "why", "Losses stop at 15%"}, kMonday);
  rule.experiment = Experiment{kMonday, {true}, 1};
  // The 15% in "115%" follows a digit and the one in "1.15%" follows a point, so both are parts of
  // longer numbers and stay. The move also cuts the new date to the second and drops the
  // experiment, while the id stays the same.
  auto moved20 = moved(rule, RuleSpec::PriceStop{0.2}, kMonday + 5.5);
  EXPECT_EQ(moved20.advice.rule, "Sell at 20%, not 115% or 1.15%.");
  EXPECT_EQ(moved20.advice.measure, "Losses stop at 20%");
  EXPECT_EQ(moved20.advice.why, "why");
  EXPECT_EQ(moved20.adoptedAt, kMonday + 5);
  EXPECT_FALSE(moved20.experiment);
  EXPECT_EQ(moved20.id, rule.id);

  rule.advice.rule = "Cut losers early.";
  // With no old setting in the text to replace, the sentence is rebuilt from the kind and the new
  // setting. Otherwise the advice would not mention the 20% now in force.
  EXPECT_EQ(moved(rule, RuleSpec::PriceStop{0.2}, kMonday).advice.rule, "Price stop: 20%.");
  EXPECT_EQ(moved(rule, RuleSpec::PriceStop{0.15}, kMonday).advice.rule, "Cut losers early.") << "same setting";
  // "$5" inside "$50" is left alone because a digit follows it. The replacement goes in literally:
  // a regex replacement would read "$1" as a group reference.
  EXPECT_EQ(replacingSetting("$5 and $50", "$5", "$1$"), "$1$ and $50");
}

TEST_F(BookFixture, ResultsAreMemoisedAndSharedByCopies) {
  review.insights = {insight("a", RuleSpec::TimeStop{60}, skipping(trips, {0, 2})),
                     insight("b", RuleSpec::Cooldown{60}, skipping(trips, {2}))};
  const auto b = book();
  const auto copy = b;
  const RuleBook::RuleIDs on{"a", "b"};
  EXPECT_EQ(b.withRules(on), (std::map<std::string, double>{{trips[0].id(), 0}, {trips[2].id(), 0}}));
  // Trip 2 is skipped by both rules but counts once: 50 + 30 = 80, not 110.
  EXPECT_EQ(b.delta(on), 80);
  EXPECT_EQ(b.kept(on), (std::map<std::string, double>{{trips[0].id(), 50}, {trips[2].id(), 30}}));
  EXPECT_EQ(b.changes(on).size(), 2u);
  auto series = copy.series(on);
  ASSERT_EQ(series.size(), 4u);
  // Trip 3 is changed by no rule, so a gap of 80 at the last point shows that the points are
  // running totals.
  EXPECT_DOUBLE_EQ(series.back().replayed - series.back().actual, 80);
  EXPECT_EQ(b.memo->withRules.size(), 1u) << "the copy's series reused the cached per-trip results";
  copy.delta(on);
  EXPECT_EQ(b.memo->delta.size(), 1u);

  const RuleBook::RuleIDs none;
  EXPECT_EQ(b.delta(none), 0);
  EXPECT_TRUE(b.kept(none).empty());
  EXPECT_FALSE(b.estimate(none, Calendar::utc(), kMonday + 10 * kDay));
  for (const auto& point : b.series(none)) EXPECT_EQ(point.actual, point.replayed);

  // Reused through the day (even though now moved), computed again the next.
  auto morning = b.estimate(on, Calendar::utc(), kMonday + 10 * kDay + 60);
  auto evening = copy.estimate(on, Calendar::utc(), kMonday + 10 * kDay + 80000);
  EXPECT_EQ(morning, evening);
  // One entry is for the empty set asked above and one for on. The evening call adds none, because
  // the copy shares the memo and the day is the same.
  EXPECT_EQ(b.memo->estimate.size(), 2u);
  copy.estimate(on, Calendar::utc(), kMonday + 11 * kDay + 60);
  EXPECT_EQ(b.memo->estimate.size(), 3u);
}

// There is no thread-sanitizer build; copies on several threads fill the shared maps at
// once under the address sanitizer, which catches a map torn by unguarded writes.
TEST_F(BookFixture, CopiesOnManyThreadsShareTheGuardedMemo) {
  std::vector<Insight> insights;
  // i % 4 gives r4 and r5 the same trips as r0 and r1, so some sets hold rules that overlap on a
  // trip.
  for (int i = 0; i < 6; ++i) insights.push_back(insight("r" + std::to_string(i), RuleSpec::TimeStop{60.0 + i}, skipping(trips, {i % 4})));
  review.insights = insights;
  const auto b = book();
  std::vector<RuleBook::RuleIDs> sets;
  // The masks 1 to 63 give every non-empty subset of the six rules, such as 5 (binary 101) for r0
  // and r2.
  for (int mask = 1; mask < 64; ++mask) {
    RuleBook::RuleIDs on;
    for (int i = 0; i < 6; ++i)
      if (mask & (1 << i)) on.insert("r" + std::to_string(i));
    sets.push_back(on);
  }
  std::vector<std::thread> threads;
  std::vector<double> totals(8, 0);
  // Each thread owns its copy of the book and writes its own slot of totals, so the memo behind
  // the copies is the one thing they write in common. sets and totals are captured by reference
  // and must stay alive until the joins.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([copy = b, &sets, &totals, t] {
      for (const auto& on : sets) {
        totals[static_cast<std::size_t>(t)] += copy.delta(on) + copy.series(on).back().replayed;
        copy.estimate(on, Calendar::utc(), kMonday + 10 * kDay);
      }
    });
  for (auto& thread : threads) thread.join();
  // Exact equality is fair here: every thread adds the same values in the same order, so rounding
  // is the same too.
  for (double total : totals) EXPECT_EQ(total, totals[0]);
  // Eight threads ask for each set, yet one entry per set remains.
  EXPECT_EQ(b.memo->delta.size(), sets.size());
  EXPECT_EQ(b.memo->series.size(), sets.size());
}

TEST_F(BookFixture, Playbook) {
  review.insights = {insight("base.pricestop", RuleSpec::PriceStop{0.15}, skipping(trips, {0})),
                     insight("plain", std::nullopt, std::nullopt, "Note: write it down.", "A page a day")};
  auto b = book();
  EXPECT_EQ(b.playbook({}, std::nullopt, {}), "Vornacle playbook\n");
  // The adoption is set at 20% and the insight at 15%. The playbook must print the adopted advice,
  // while the rule without an adoption falls back on its insight's text.
  auto adopted = AdoptedRule::make("base.pricestop", RuleSpec::PriceStop{0.2}, Network::base(), "Price stop",
                                   Advice{"Price stop: sell at 20%.", "", "Fewer losses past 20%."}, kMonday);
  EXPECT_EQ(b.playbook({"base.pricestop", "plain"}, "Nov 13 – Nov 17", {adopted}),
            "Vornacle playbook: trades from Nov 13 – Nov 17\n\n"
            "1. Price stop: sell at 20%.\n   Measure: Fewer losses past 20%.\n"
            "2. Note: write it down.\n   Measure: A page a day");
}

}  // namespace rule_book_tests
}  // namespace
}  // namespace qx
