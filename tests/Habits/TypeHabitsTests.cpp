#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "Foundation/Fmt.h"
#include "Foundation/SplitMix64.h"
#include "Habits/TypeHabits.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Trades/TradeTypes.h"

namespace qx {
namespace {

using namespace qx::test;

constexpr const char* kYoungType = "e3898dcad93ba688";  // token.age < 1h

/// 100 closed trades two hours apart, each on its own token and held half an hour: young
/// tokens (half an hour old, even places) lose about $10, older ones win about $10, so the
/// trades split into type A (token.age < 1h) and type B (token.age >= 1h).
std::vector<RoundTrip> twoTypes(const Network& network = Network::base()) {
  std::vector<RoundTrip> trips;
  SplitMix64 random(42);
  for (int i = 0; i < 100; ++i) {
    const bool young = i % 2 == 0;
    const double noise = (static_cast<double>(random.next() >> 11) / 9007199254740992.0 - 0.5) * 6;
    RoundTrip trip = closedTrip("0xtoken" + std::to_string(i), kMonday + i * 2 * kHour, 30 * kMinute,
                                (young ? -10 : 10) + noise, 100, network);
    trip.tokenAgeAtEntry = young ? 1800 : 100000;
    trips.push_back(trip);
  }
  return trips;
}

/// A check that finds the same habit on any trips: a leak proposing `spec`.
Checks::Entry finding(RuleSpec spec, bool withAdvice = true) {
  return {"fake", [spec = std::move(spec), withAdvice](const Checks::Context&) {
            Insight insight;
            insight.id = "fake";
            insight.title = spec.name();
            insight.spec = spec;
            if (withAdvice) insight.advice = Advice{"the rule", "why it helps", "how to tell"};
            return std::vector<Insight>{insight};
          }};
}

/// The young trades at the given places were bought for $1,000, so a $500 size cap halves them.
std::vector<RoundTrip> boughtLarge(std::vector<RoundTrip> trips, const std::vector<std::size_t>& places) {
  for (std::size_t place : places) trips[place].invested = 1000;
  return trips;
}

std::vector<std::size_t> youngPlaces(std::size_t count) {
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < count; ++i) places.push_back(2 * i);
  return places;
}

double youngLoss(const std::vector<RoundTrip>& trips) {
  double total = 0;
  for (std::size_t i = 0; i < trips.size(); i += 2) total += trips[i].realizedPnL();
  return total;
}

TradeTypes::Found typesOf(const std::vector<RoundTrip>& trips) { return TradeTypes::find(trips, Calendar::utc()); }

class TypeHabits : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

TEST_F(TypeHabits, AHabitOfOneTypeComesBackAsARuleOnThatTypeAlone) {
  const std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  const auto types = TradeTypes::find(trips, Calendar::utc());
  ASSERT_EQ(types.size(), 2u);
  ASSERT_EQ(types[0].type.id, kYoungType);

  const auto found = TradeTypes::habits(contextOf(trips), Network::base(), {}, typesOf(trips),
                                        {finding(RuleSpec::SizeCap{1000, 500})});
  // Type B's trades were all bought small: the cap changes none of them.
  ASSERT_EQ(found.size(), 1u);
  const Insight& habit = found[0];
  EXPECT_EQ(habit.id, std::string("base.type.") + kYoungType + ".bigsize");
  EXPECT_EQ(habit.kind, Insight::Kind::leak);
  EXPECT_EQ(habit.title, "Size cap [type A]");
  EXPECT_EQ(habit.detail, "For your trades of type A (token.age < 1h). It changes 50 of your 100 trades.");
  ASSERT_TRUE(habit.impactUSD);
  EXPECT_NEAR(*habit.impactUSD, 0.5 * youngLoss(trips), 1e-9);  // half of each young loss kept
  EXPECT_EQ(habit.network, Network::base());
  ASSERT_TRUE(habit.spec);
  const RuleProgram* rule = habit.spec->as<RuleProgram>();
  ASSERT_TRUE(rule);
  EXPECT_FALSE(rule->problem());
  EXPECT_EQ(rule->text(), "rule Size cap [type A] on base\n  when buy and token.age < 1h\n  then size max $500");
  EXPECT_TRUE(rule->isTyped());
  EXPECT_EQ(habit.spec->group(), "Trade type");
  ASSERT_TRUE(habit.advice);
  EXPECT_EQ(habit.advice->rule, rule->advice().rule);
  EXPECT_EQ(habit.advice->why, "why it helps");
  EXPECT_EQ(habit.advice->measure, "how to tell");
  ASSERT_TRUE(habit.replay);
  EXPECT_EQ(habit.replay->effects.size(), 50u);

  // A run over all networks: no network on the insight, the rule still written for the
  // network of the first trip.
  const auto all = TradeTypes::habits(contextOf(trips), std::nullopt, {}, typesOf(trips),
                                      {finding(RuleSpec::SizeCap{1000, 500})});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, std::string("type.") + kYoungType + ".bigsize");
  EXPECT_FALSE(all[0].network);
  EXPECT_EQ(all[0].spec->as<RuleProgram>()->network(), Network::base());
}

TEST_F(TypeHabits, ATypedRuleMustChangeFiveTradesAndGainHalfACent) {
  struct Case {
    const char* name;
    std::size_t large;  // young trades bought for $1,000
    double result;      // the result of each of them, on $1 of cost
    bool kept;
  };
  const Case cases[] = {
      {"four trades, whatever the gain", 4, -10, false},
      {"five trades gaining $0.004", 5, -0.0016, false},
      {"five trades gaining $0.005", 5, -0.002, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RoundTrip> trips = twoTypes();
    for (std::size_t place : youngPlaces(c.large)) {
      trips[place] = closedTrip(trips[place].asset.address, trips[place].openedAt, 30 * kMinute, c.result, 1);
      trips[place].tokenAgeAtEntry = 1800;
    }
    trips = boughtLarge(trips, youngPlaces(c.large));
    ASSERT_EQ(TradeTypes::find(trips, Calendar::utc()).size(), 2u);
    const auto found = TradeTypes::habits(contextOf(trips), Network::base(), {}, typesOf(trips),
                                          {finding(RuleSpec::SizeCap{1000, 500})});
    EXPECT_EQ(found.size(), c.kept ? 1u : 0u);
  }
}

TEST_F(TypeHabits, TheTwoLargestGainsOfATypeStayAndEqualGainsKeepTheirOrder) {
  // Every young trade was held 30 minutes and bought for $1,000: selling after 15 minutes
  // and a $500 cap each keep half of every young loss; an 8 % stop keeps less.
  const std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  const auto found = TradeTypes::habits(contextOf(trips), Network::base(), {}, typesOf(trips),
                                        {finding(RuleSpec::PriceStop{0.08}), finding(RuleSpec::SizeCap{1000, 500}),
                                         finding(RuleSpec::TimeStop{15 * kMinute})});
  ASSERT_EQ(idsOf(found), (std::vector<std::string>{std::string("base.type.") + kYoungType + ".bigsize",
                                                    std::string("base.type.") + kYoungType + ".timestop"}));
  EXPECT_EQ(*found[0].impactUSD, *found[1].impactUSD);

  const auto stopOnly = TradeTypes::habits(contextOf(trips), Network::base(), {}, typesOf(trips),
                                           {finding(RuleSpec::PriceStop{0.08})});
  ASSERT_EQ(stopOnly.size(), 1u);  // it pays, only less than the other two
  EXPECT_GT(*stopOnly[0].impactUSD, *found[1].impactUSD);
}

TEST_F(TypeHabits, AskingLateForTheRunsFindingsKeepsWhatFilteringFirstKeeps) {
  // Inside type A the cap and the 15-minute stop gain the same and the 8 % stop less; a rule
  // already found over all trades may be the one that outranks the kept ones.
  const std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  const std::vector<Checks::Entry> checks{finding(RuleSpec::PriceStop{0.08}), finding(RuleSpec::SizeCap{1000, 500}),
                                          finding(RuleSpec::TimeStop{15 * kMinute})};
  const auto overAll = [](RuleSpec spec) {
    Insight insight;
    insight.id = spec.key();
    insight.spec = std::move(spec);
    return insight;
  };
  const Insight cap = overAll(RuleSpec::SizeCap{1000, 2000});
  const Insight time = overAll(RuleSpec::TimeStop{kHour});
  const Insight stop = overAll(RuleSpec::PriceStop{0.2});
  const std::string young = std::string("base.type.") + kYoungType + ".";
  struct Case {
    const char* name;
    std::vector<Insight> found;
    std::vector<std::string> kept;   // the habits' keys, in order
    std::vector<std::string> asked;  // what the late run is asked, in order
  };
  const Case cases[] = {
      {"nothing found: the two best are asked and kept", {}, {"bigsize", "timestop"}, {"bigsize", "timestop"}},
      {"the best found: the third moves up", {cap}, {"timestop", "pricestop"}, {"bigsize", "timestop", "pricestop"}},
      {"the second of a tie found", {time}, {"bigsize", "pricestop"}, {"bigsize", "timestop", "pricestop"}},
      {"all found", {cap, time, stop}, {}, {"bigsize", "timestop", "pricestop"}},
  };
  const TradeTypes::Found types = typesOf(trips);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Insight> first = TradeTypes::habits(contextOf(trips), Network::base(), c.found, types, checks);
    std::vector<std::string> asked;
    const auto has = [&](const std::string& key) {
      return std::any_of(c.found.begin(), c.found.end(), [&](const Insight& insight) { return insight.spec->key() == key; });
    };
    const TradeTypes::FoundRules late{[](const std::string&) { return std::optional<bool>(); },
                                      [&](const std::string& key) {
                                        asked.push_back(key);
                                        return has(key);
                                      }};
    const std::vector<Insight> lateFound = TradeTypes::habitsAsking(contextOf(trips), Network::base(), late, types, checks);
    std::vector<std::string> kept;
    for (const std::string& key : c.kept) kept.push_back(young + key);
    EXPECT_EQ(idsOf(first), kept);
    EXPECT_TRUE(lateFound == first);
    EXPECT_EQ(asked, c.asked);

    // Answers known at once are never asked for and leave the same habits.
    asked.clear();
    const TradeTypes::FoundRules known{[&](const std::string& key) { return std::optional<bool>(has(key)); }, late.found};
    EXPECT_TRUE(TradeTypes::habitsAsking(contextOf(trips), Network::base(), known, types, checks) == first);
    EXPECT_TRUE(asked.empty());
  }
}

// A caller reading only some typed findings gets each as the whole pass gives it: what
// outranks it still counts against the two kept, and a type whose candidates of the keys
// read all fall short runs no other check.
TEST_F(TypeHabits, ReadingSomeKeysGivesTheirHabitsAsTheWholePassDoes) {
  const std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  std::map<std::string, int> runs;
  // The checks of a type run side by side on the workers: the count is kept under a lock.
  std::mutex counting;
  const auto counted = [&runs, &counting](std::string id, Checks::Entry entry) {
    return Checks::Entry{id, [&runs, &counting, id, run = std::move(entry.run)](const Checks::Context& context) {
                           {
                             std::lock_guard lock(counting);
                             ++runs[id];
                           }
                           return run(context);
                         }};
  };
  // Inside type A the cap and the 15-minute stop are kept and the 8 % stop gains less.
  const std::vector<Checks::Entry> checks{counted("priceStop", finding(RuleSpec::PriceStop{0.08})),
                                          counted("sizing", finding(RuleSpec::SizeCap{1000, 500})),
                                          counted("timeStop", finding(RuleSpec::TimeStop{15 * kMinute}))};
  const TradeTypes::Found types = typesOf(trips);
  ASSERT_EQ(types.size(), 2u);
  const std::string young = std::string("base.type.") + kYoungType + ".";
  const std::string old = types[1].type.id;
  const TradeTypes::FoundRules none{[](const std::string&) { return std::optional<bool>(false); },
                                    [](const std::string&) { return false; }};
  const std::vector<Insight> whole = TradeTypes::habitsAsking(contextOf(trips), Network::base(), none, types, checks);
  ASSERT_EQ(idsOf(whole), (std::vector<std::string>{young + "bigsize", young + "timestop"}));

  const std::map<std::string, int> eachOnce{{"priceStop", 1}, {"sizing", 1}, {"timeStop", 1}};
  struct Case {
    const char* name;
    TradeTypes::KeysRead read;
    std::vector<Insight> found;
    std::map<std::string, int> runs;  // in the types read
  };
  const Case cases[] = {
      {"the second kept", {{kYoungType, {"timestop"}}}, {whole[1]}, eachOnce},
      {"both kept", {{kYoungType, {"bigsize", "timestop", "hours"}}}, whole, eachOnce},
      {"outranked by the two kept", {{kYoungType, {"pricestop"}}}, {}, eachOnce},
      {"falling short in its type", {{old, {"bigsize"}}}, {}, {{"sizing", 1}}},
      {"proposed by no check given", {{old, {"chase"}}}, {}, eachOnce},
      {"no type read", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runs.clear();
    EXPECT_TRUE(TradeTypes::habitsAsking(contextOf(trips), Network::base(), none, types, checks, &c.read) == c.found);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST_F(TypeHabits, HabitsThatCannotBeWrittenForATypeAreLeftOut) {
  const std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  Insight overAll;
  overAll.id = "sizing";
  overAll.spec = RuleSpec{RuleSpec::SizeCap{1000, 2000}};  // another setting, the same rule key

  struct Case {
    const char* name;
    Checks::Entry check;
    std::vector<Insight> found;
  };
  const Case cases[] = {
      {"already found over all trades", finding(RuleSpec::SizeCap{1000, 500}), {overAll}},
      {"without advice", finding(RuleSpec::SizeCap{1000, 500}, false), {}},
      {"a kind the rule language cannot say", finding(RuleSpec::AddToLoser{0.2}), {}},
      {"a rule the trader wrote", finding(RuleSpec{RuleProgram::read("rule Mine\n  when buy\n  then size max $500")}), {}},
      {"a rule on the fact that defines the type", finding(RuleSpec::TokenAge{7200}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(TradeTypes::habits(contextOf(trips), Network::base(), c.found, typesOf(trips), {c.check}).empty());
  }
}

TEST_F(TypeHabits, TheSearchAndWrittenRulesShareTheContextsBookOfItsOwnTrips) {
  const std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  const Date now = kMonday + 400 * kDay;
  Checks::Context context = contextOf(trips, now);
  const std::shared_ptr<const FactBook> book = context.factBook();
  EXPECT_EQ(context.factBook(), book);
  EXPECT_EQ(TradeTypes::find(*book), typesOf(trips));

  // A fact read from the other trips of the book: judged over the context's book, a written
  // rule gives what the checker gives when it builds a book of its own.
  const RuleSpec cool{RuleProgram::read("rule Cool when buy and since.loss < 3h then skip")};
  const auto replay = context.replay(cool);
  ASSERT_TRUE(replay);
  EXPECT_FALSE(replay->effects.empty());
  EXPECT_EQ(replay, RuleChecker::replay(cool, trips, Calendar::utc(), now));

  // Other trips in the context: a book over them, never the one built before.
  const std::vector<RoundTrip> first60(trips.begin(), trips.begin() + 60);
  context.trips = first60;
  const std::shared_ptr<const FactBook> shorter = context.factBook();
  EXPECT_NE(shorter, book);
  EXPECT_EQ(shorter->trades().size(), 60u);
}

/// Young tokens: seven in ten are held three hours for a $10 loss, the rest twenty minutes
/// for a $5 win; older tokens all held four hours for a $10 win. Only among the young does a
/// time stop pay.
std::vector<RoundTrip> youngHoldTooLong(const Network& network, const std::string& tokens) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 100; ++i) {
    const bool young = i % 2 == 0;
    const bool loser = young && (i / 2) % 10 < 7;
    const double hold = young ? (loser ? 3 * kHour : 20 * kMinute) : 4 * kHour;
    RoundTrip trip = closedTrip(tokens + std::to_string(i), kMonday + i * 2 * kHour, hold,
                                loser ? -10 : (young ? 5 : 10), 100, network);
    trip.tokenAgeAtEntry = young ? 1800 : 100000;
    trips.push_back(trip);
  }
  return trips;
}

TEST_F(TypeHabits, ATypesTripsAreReadWhereTheyLieAsByTheirIds) {
  // Two networks side by side, the second's trips an hour later, and an open trip among them.
  std::vector<RoundTrip> trips = youngHoldTooLong(Network::base(), "0xtoken");
  for (RoundTrip trip : youngHoldTooLong(Network::ethereum(), "0xother")) {
    trip.openedAt += kHour;
    if (trip.closedAt) *trip.closedAt += kHour;
    trips.push_back(trip);
  }
  RoundTrip open = closedTrip("0xopen", kMonday + 7 * kHour, kHour, 0);
  open.closedAt.reset();
  trips.insert(trips.begin() + 3, open);
  std::vector<std::size_t> baseRows;
  for (std::size_t i = 0; i < trips.size(); ++i)
    if (trips[i].asset.network == Network::base()) baseRows.push_back(i);
  const Date now = kMonday + 400 * kDay;

  const auto withoutTrades = [](TradeTypes::Found types) {
    for (TradeTypes::FoundType& type : types) type.trades = {};
    return types;
  };
  const auto check = [&](const Checks::Context& context, const std::optional<Network>& network) {
    // Found over the context's own book, the types carry trades the context reads; found over
    // copies of its trips, trades it does not. Either way the habits are those of the ids.
    const TradeTypes::Found own = TradeTypes::find(*context.factBook());
    ASSERT_EQ(own.size(), 2u);
    ASSERT_FALSE(own[0].trades.empty());
    EXPECT_TRUE(context.rowOf(own[0].trades.front()));
    const std::vector<Insight> byIds = TradeTypes::habits(context, network, {}, withoutTrades(own));
    const auto typed = idsOf(byIds);
    const std::string prefix = network ? network->id() + "." : std::string();
    EXPECT_NE(std::find(typed.begin(), typed.end(), prefix + "type." + kYoungType + ".timestop"), typed.end());
    EXPECT_TRUE(TradeTypes::habits(context, network, {}, own) == byIds);
    std::vector<RoundTrip> copies;
    for (const RoundTrip& trip : context.trips) copies.push_back(trip);
    const TradeTypes::Found elsewhere = TradeTypes::find(copies, Calendar::utc());
    ASSERT_EQ(elsewhere, own);
    EXPECT_FALSE(context.rowOf(elsewhere[0].trades.front()));
    EXPECT_TRUE(TradeTypes::habits(context, network, {}, elsewhere) == byIds);
  };
  {
    SCOPED_TRACE("the base network's trips picked out of all, pointed at");
    const LedgerResult ledger = ledgerOf(trips);
    check(Checks::Context::over(trips, baseRows, TripTable{}, Analyst::stats(ledger, Network::base()),
                                Calendar::utc(), now),
          Network::base());
  }
  {
    SCOPED_TRACE("all trips, of both networks");
    check(contextOf(trips, now), std::nullopt);
  }
  {
    SCOPED_TRACE("one network's trips of its own");
    std::vector<RoundTrip> base;
    for (const std::size_t row : baseRows) base.push_back(trips[row]);
    check(contextOf(base, now), Network::base());
  }
}

TEST_F(TypeHabits, TooFewTradesForTypesGiveNoHabits) {
  std::vector<RoundTrip> trips = boughtLarge(twoTypes(), youngPlaces(50));
  trips.resize(59);
  EXPECT_TRUE(TradeTypes::habits(contextOf(trips), Network::base(), {}, typesOf(trips),
                                 {finding(RuleSpec::SizeCap{1000, 500})}).empty());
  EXPECT_TRUE(TradeTypes::habits(contextOf({}), std::nullopt, {}, typesOf({}),
                                 {finding(RuleSpec::SizeCap{1000, 500})}).empty());
}

TEST_F(TypeHabits, TheCheckRunAddsThemAfterItsTradeChecks) {
  // Young tokens: seven in ten are held three hours for a $10 loss, the rest twenty minutes
  // for a $5 win. Older tokens: all held four hours for a $10 win. Over all trades winners
  // sit longest, so no time stop pays; among the young, holding past the winners' time does.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 100; ++i) {
    const bool young = i % 2 == 0;
    const bool loser = young && (i / 2) % 10 < 7;
    const double hold = young ? (loser ? 3 * kHour : 20 * kMinute) : 4 * kHour;
    RoundTrip trip = closedTrip("0xtoken" + std::to_string(i), kMonday + i * 2 * kHour, hold,
                                loser ? -10 : (young ? 5 : 10));
    trip.tokenAgeAtEntry = young ? 1800 : 100000;
    trips.push_back(trip);
  }
  const Checks::RunResult run = Checks::runRegistry(ledgerOf(trips), {Network::base()}, Calendar::utc(),
                                                    kMonday + 400 * kDay);
  const std::vector<std::string> ids = idsOf(run.insights);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "timestop"), 0);
  const auto typed = std::find(ids.begin(), ids.end(), std::string("type.") + kYoungType + ".timestop");
  ASSERT_NE(typed, ids.end());
  // Only habits of the type follow it.
  EXPECT_TRUE(std::all_of(typed, ids.end(), [](const std::string& id) { return id.starts_with("type."); }));
  const Insight& habit = run.insights[static_cast<std::size_t>(typed - ids.begin())];
  EXPECT_EQ(habit.title, "Time stop [type A]");
  EXPECT_FALSE(habit.network);
  // The types it searched for come back with the run, as the review shows them.
  EXPECT_EQ(run.byType, TradeTypes::stats(trips, {Network::base()}, Calendar::utc()));
  EXPECT_EQ(run.byType.size(), 2u);
}

}  // namespace
}  // namespace qx
