/*
 * Checks how trips are filtered, tallied and queried, and how a result is split among overlapping
 * rules. Each test builds a few trips with known results, wraps them in a book that says which
 * trips each rule touches, and compares the outcome with hand-worked lists and sums. Notes live in
 * a separate map and reach a query through a lookup function. Trip lists are compared in order, so
 * the tests also fix that results keep the order of the input.
 */
#include <gtest/gtest.h>

#include "BookSupport.h"
#include "Foundation/Fmt.h"
#include "Trades/TradeQuery.h"
#include "Trades/TripNotes.h"
#include "TripSupport.h"

namespace qx {
namespace {
namespace trade_query_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Filter = TradeFilter;

// This instant lies 54,400 seconds into its UTC day, so a trip opened at kNow - 100 still belongs
// to today and midnight is a different moment.
constexpr Date kNow = 1'750'000'000;
constexpr Date kDay = 86'400;
const Calendar utc = Calendar::utc();

std::vector<std::string> symbols(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.symbol);
  return out;
}

// The lookup holds a reference to the map, so the map must outlive it. An id without an entry
// gives an empty note, which makes that trip untagged.
TradeQuery::NoteLookup notesOf(const TripNotes& notes) {
  return [&notes](const std::string& id) {
    auto found = notes.find(id);
    return found == notes.end() ? TripNote{} : found->second;
  };
}

// Filters: one group per kind, OR inside a group, AND between groups.
TEST(TradeFilters, WidenWithinAKindAndNarrowAcross) {
  const auto base = Network::base();
  RoundTrip win = trip("WIN", 1, 10, 25), lose = trip("LOSE", 2, 20, -5), zero = trip("ZERO", 3, 30, 0);
  RoundTrip open = trip("OPEN", 4, std::nullopt, 0), baseWin = trip("BW", 5, 40, 1, base);
  RoundTrip transferred = trip("GONE", 6, 50, 9);
  // GONE has a close date and a gain of 9, yet the transfer leaves it unscored: below it passes
  // neither won nor lost.
  transferred.endedByTransfer = true;
  std::vector<RoundTrip> trips{win, lose, zero, open, baseWin, transferred};
  auto book = bookOf(trips, {floorRule("cut", {lose.id(), zero.id()}), floorRule("other", {lose.id()})});
  TripNotes notes{{win.id(), TripNote::make({"Fomo"}, "")}, {lose.id(), TripNote::make({"plan"}, "")}};

  struct Case {
    std::vector<Filter> filters;
    std::vector<std::string> passing;
  };
  // Groups decide the mixed cases. With tagged("fomo") and untagged(), WIN passes because its
  // "Fomo" matches whatever the case, LOSE fails because "plan" is another tag, and the trips
  // without a note pass as untagged. A rule id that nothing broke still forms a group, so alone it
  // lets no trip through instead of being ignored.
  const std::vector<Case> cases{
      {{}, {"WIN", "LOSE", "ZERO", "OPEN", "BW", "GONE"}},
      {{Filter::won(), Filter::lost()}, {"WIN", "LOSE", "ZERO", "BW"}},
      {{Filter::lost()}, {"LOSE", "ZERO"}},  // exactly zero counts as lost
      {{Filter::unscored()}, {"OPEN", "GONE"}},
      {{Filter::won(), Filter::on(base)}, {"BW"}},
      {{Filter::tagged("fomo"), Filter::untagged()}, {"WIN", "ZERO", "OPEN", "BW", "GONE"}},
      {{Filter::broke()}, {"LOSE", "ZERO"}},
      {{Filter::broke("other")}, {"LOSE"}},
      {{Filter::broke("nothing")}, {}},
      {{Filter::broke("nothing"), Filter::broke("other"), Filter::lost()}, {"LOSE"}},
      {{Filter::broke("cut"), Filter::won()}, {}},
  };
  for (const auto& c : cases) {
    auto groups = Filter::groups(c.filters);
    std::vector<std::string> passing;
    for (const auto& t : trips) {
      auto found = notes.find(t.id());
      if (Filter::pass(t, groups, book, found == notes.end() ? TripNote{} : found->second)) passing.push_back(t.symbol);
    }
    EXPECT_EQ(passing, c.passing) << "with " << c.filters.size() << " filters";
  }
  // Grouping goes by kind and not by neighbours: won and lost share one group although a tag
  // filter stands between them.
  EXPECT_EQ(Filter::groups({Filter::won(), Filter::tagged("a"), Filter::lost()}).size(), 2u);
  EXPECT_TRUE(Filter::on(base).appliesToOpen());
  EXPECT_FALSE(Filter::broke().appliesToOpen());
  // Equality is stricter than matching: these two tag filters select the same trips but remain
  // different values.
  EXPECT_NE(Filter::tagged("Fomo"), Filter::tagged("fomo"));
  EXPECT_NE(Filter::broke(), Filter::broke("cut"));
  EXPECT_EQ(std::hash<Filter>{}(Filter::on(base)), std::hash<Filter>{}(Filter::on(Network::base())));
}

TEST(Tallies, CountOpenTripsButScoreOnlyScoredOnes) {
  std::vector<RoundTrip> three{trip("A", 1, 10, 10), trip("B", 2, 20, -4), trip("C", 3, 30, 0)};
  three[0].feeUSD = 1;
  // The fee of 1 lowers the result, so the proceeds rise by 1 to keep A at +10 while the tally
  // still has a fee to sum.
  three[0].proceeds += 1;  // still +10 after the fee
  auto book = bookOf(three, {floorRule("r", {three[1].id()})});
  Tally tally(three, book);
  EXPECT_EQ(tally.count, 3);
  EXPECT_EQ(tally.wins.size(), 1u);
  // C at exactly zero is no win but stays in the divisor: one win in three, and (10 - 4 + 0) / 3 =
  // 2 per trade.
  EXPECT_DOUBLE_EQ(*tally.winRate(), 1.0 / 3);
  EXPECT_DOUBLE_EQ(*tally.perTrade(), 2);
  EXPECT_EQ(tally.broke.size(), 1u);
  EXPECT_EQ(tally.fees, 1);

  Tally none({}, book);
  EXPECT_EQ(none.count, 0);
  // With nothing scored there is no divisor, so both averages are absent instead of zero.
  EXPECT_FALSE(none.winRate());
  EXPECT_FALSE(none.perTrade());

  std::vector<RoundTrip> open{trip("O", 1, std::nullopt, 7)};
  open[0].feeUSD = 2;
  Tally onlyOpen(open, bookOf(open, {}));
  // An open trip adds to the count, the result and the fees, but not to the trips a win rate is
  // taken over.
  EXPECT_EQ(onlyOpen.count, 1);
  EXPECT_EQ(onlyOpen.pnl, 7);
  EXPECT_EQ(onlyOpen.fees, 2);
  EXPECT_FALSE(onlyOpen.winRate());
}

TEST(TradeQueries, TextSearchesTheSymbolIgnoringCaseNotAccents) {
  Fmt::setCurrentLocale("en_US");
  // DOGE carries "pep" only in its address, so finding it would show that the search reads more
  // than the symbol.
  std::vector<RoundTrip> trips{trip("PEPE", 1, 10, 1), trip("Pepe", 2, 20, 1), trip("XPEPX", 3, 30, 1),
                               trip("DOGE", 4, 40, 1, Network::solana(), "pepAddress"), trip("CAF\u00c9", 5, 50, 1)};
  auto book = bookOf(trips, {});
  TripNotes notes;
  auto rowsFor = [&](std::string text) {
    TradeQuery query;
    query.text = std::move(text);
    return symbols(query.run(trips, book, notesOf(notes), kNow, utc).rows);
  };
  EXPECT_EQ(rowsFor("pep"), (std::vector<std::string>{"PEPE", "Pepe", "XPEPX"}));
  // Trimming covers the no-break space and the tab too. Text that is blank after trimming filters
  // nothing, as the next check shows.
  EXPECT_EQ(rowsFor(" \u00a0pep\t"), rowsFor("pep"));
  EXPECT_EQ(rowsFor("   ").size(), trips.size());
  EXPECT_EQ(rowsFor("caf"), (std::vector<std::string>{"CAF\u00c9"}));
  EXPECT_EQ(rowsFor("cafe"), (std::vector<std::string>{}));
  // Case folding reaches beyond ASCII: é finds É, while a plain e does not.
  EXPECT_EQ(rowsFor("caf\u00e9"), (std::vector<std::string>{"CAF\u00c9"}));

  TradeQuery all;
  auto result = all.run(trips, book, notesOf(notes), kNow, utc);
  EXPECT_EQ(symbols(result.set), symbols(trips));
  EXPECT_EQ(symbols(result.rows), symbols(trips));
  // The earlier window and the window bounds exist only when the query has a span.
  EXPECT_FALSE(result.before);
  EXPECT_FALSE(result.windows);
}

TEST(TradeQueries, ASpanSortsClosedTripsIntoItsWindows) {
  const Date midnight = utc.startOfDay(kNow);
  // The closes sit on the edges: START exactly at midnight counts as today, YDAY one second
  // earlier falls in the window before, and OLD, three days back, in neither. OPEN has no close,
  // so no window can hold it.
  std::vector<RoundTrip> trips{trip("OPEN", kNow - 100, std::nullopt, 1), trip("START", midnight - 50, midnight, 1),
                               trip("YDAY", midnight - 9000, midnight - 1, 1), trip("OLD", 1, midnight - 3 * kDay, 1)};
  auto book = bookOf(trips, {});
  TripNotes notes;
  TradeQuery query;
  query.span = TradeSpan(TradePeriod::today);
  auto result = query.run(trips, book, notesOf(notes), kNow, utc);
  // The matching trips are taken before the span cuts them, so all four remain here.
  EXPECT_EQ(symbols(result.matching), symbols(trips));
  EXPECT_EQ(symbols(result.rows), (std::vector<std::string>{"START"}));
  EXPECT_EQ(symbols(*result.before), (std::vector<std::string>{"YDAY"}));
  EXPECT_EQ(result.windows->current.lower, midnight);

  // Without a span the rows are the matching trips, open ones included: dropping the span
  // offers them.
  query.span = TradeSpan(TradePeriod::last7Days);
  query.text = "open";
  EXPECT_TRUE(query.run(trips, book, notesOf(notes), kNow, utc).rows.empty());
  // Without the text, the week holds START, YDAY and OLD, hence 3; without the span, the text
  // finds the open trip, hence 1.
  auto ways = query.loosenings(trips, book, notesOf(notes), kNow, utc);
  ASSERT_EQ(ways.size(), 2u);
  EXPECT_EQ(ways[0], (TradeQuery::Loosening{TradeQuery::Loosening::Part::text, std::nullopt, 3}));
  EXPECT_EQ(ways[1], (TradeQuery::Loosening{TradeQuery::Loosening::Part::span, std::nullopt, 1}));
}

TEST(TradeQueries, LooseningsDropOnePartAtATime) {
  const auto base = Network::base(), solana = Network::solana();
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 5; ++i) trips.push_back(trip("DOGE", kNow - 2 * kDay + i, kNow - kDay + i, 5, base, "d" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) trips.push_back(trip("PEPE", kNow - 2 * kDay + i, kNow - kDay + i, 5, solana, "p" + std::to_string(i)));
  for (int i = 0; i < 3; ++i)
    trips.push_back(trip("PEPE", kNow - 30 * kDay + i, kNow - 20 * kDay + i, 5, base, "q" + std::to_string(i)));
  trips.push_back(trip("PEPE", kNow - 2 * kDay, kNow - kDay, 5, base, "outside"));  // outside the focus set
  auto book = bookOf(trips, {});
  TripNotes notes;

  TradeQuery query;
  query.filters = {Filter::won(), Filter::on(base)};
  query.text = "pep";
  query.span = TradeSpan(TradePeriod::last7Days);
  TradeFocus set;
  // Stops one short of the end, which keeps the last trip out of the set.
  for (std::size_t i = 0; i + 1 < trips.size(); ++i) set.trips.insert(trips[i].id());
  // An id that no trip here has must not disturb the query.
  set.trips.insert("elsewhere:x:1.0");
  query.set = set;
  // The trip outside the set would match: make dropping the set give nothing new.
  trips.back().symbol = "NOPE";

  EXPECT_TRUE(query.run(trips, book, notesOf(notes), kNow, utc).rows.empty());
  using Part = TradeQuery::Loosening::Part;
  // Each part blocks its own trips: the text five DOGE, the network three PEPE on Solana, the span
  // three PEPE closed about 20 days ago. Dropping won() or the set still gives no rows, so neither
  // is offered.
  EXPECT_EQ(query.loosenings(trips, book, notesOf(notes), kNow, utc),
            (std::vector<TradeQuery::Loosening>{{Part::text, std::nullopt, 5}, {Part::filter, Filter::on(base), 3},
                                                {Part::span, std::nullopt, 3}}));

  // A filter standing twice gives two loosenings, each removing both copies.
  TradeQuery twice;
  // All 12 trips won, so the result goes from no rows to 12 once both copies are gone; removing
  // one copy would leave it empty.
  twice.filters = {Filter::lost(), Filter::lost()};
  auto ways = twice.loosenings(trips, book, notesOf(notes), kNow, utc);
  ASSERT_EQ(ways.size(), 2u);
  EXPECT_EQ(ways[0], ways[1]);
  EXPECT_EQ(ways[0].rows, static_cast<std::int64_t>(trips.size()));
  EXPECT_TRUE(TradeQuery{{Filter::won()}}.loosenings({}, book, notesOf(notes), kNow, utc).empty());

  // Queries are values: equal when every part is equal, hashed alike.
  TradeQuery copy = query;
  EXPECT_EQ(copy, query);
  EXPECT_EQ(std::hash<TradeQuery>{}(copy), std::hash<TradeQuery>{}(query));
  // Changing the copy's set must leave the original's alone; a shared set would keep the two
  // equal.
  copy.set->trips.erase("elsewhere:x:1.0");
  EXPECT_NE(copy, query);
}

TEST(RuleShares, OverlappingRulesShareNothingAndShowTheOverlap) {
  std::vector<RoundTrip> trips{trip("A", 1, 10, -50), trip("B", 2, 20, 30)};
  auto book = bookOf(trips, {floorRule("one", {trips[0].id()}, -10), floorRule("two", {trips[0].id()}, -10),
                             floorRule("elsewhere", {"other:trip:1.0"}, 0)});
  // Both rules turn A's -50 into -10, and that replacement counts once, not twice.
  EXPECT_EQ(resultWithRules(book, trips, {"one", "two"}), -10 + 30);
  EXPECT_EQ(resultWithRules(book, {}, {"one"}), 0);
  auto split = ruleShares(book, trips, {"one", "two", "elsewhere"});
  ASSERT_EQ(split.shares.size(), 2u);
  // Either rule alone gains 40, but adding it to the other gains nothing, so its share is 0. The
  // overlap of -40 is the joint gain of 40 less the 80 the two gains add up to. The third rule
  // touches none of these trips and gets no entry.
  EXPECT_EQ(split.shares[0], (RuleShare{"one", 0, 40}));
  EXPECT_EQ(split.shares[1], (RuleShare{"two", 0, 40}));
  EXPECT_EQ(split.overlap, -40);
  auto none = ruleShares(book, {}, {"one", "two"});
  EXPECT_TRUE(none.shares.empty());
  EXPECT_EQ(none.overlap, 0);
}

}  // namespace trade_query_tests
}  // namespace
}  // namespace qx
