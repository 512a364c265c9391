// The trades list without a window: its order, day totals, offered filters, names and empty
// states, and the columns that fit.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Theme/TextZoom.h"
#include "Trades/BookSupport.h"
#include "Trades/TradeColumns.h"
#include "Trades/TradesList.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using Key = Workspace::SortKey;
using testing_trips::trip;

// Reduces a list to its symbols, in list order, so an expected order can be written as plain names
// and a failure prints readably.
std::vector<std::string> symbols(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.symbol);
  return out;
}

// Each case sorts the same const rows afresh, so a tie is judged against the query's order and not
// against what the previous case left. The trips differ in closing time (200, 400, 300, 250) and
// in time held (100, 290, 180, 120), while two share the result 7.
TEST(TradesListOrder, SortTable) {
  // In the query's order: bob, Alice, alf, Carl (equal results for Alice and Carl).
  const std::vector<RoundTrip> rows = {trip("bob", 100, 200, 5), trip("Alice", 110, 400, 7), trip("alf", 120, 300, -3),
                                       trip("Carl", 130, 250, 7)};
  // Keyed by trip id, with entries for bob and alf alone. Values on both sides of zero show where
  // a missing entry lands: Alice and Carl, counted as 0, come between alf at -5 and bob at 5, and
  // keep the query's order between themselves.
  const std::map<std::string, double> keeps = {{rows[0].id(), 5}, {rows[2].id(), -5}};
  struct Case {
    Key key;
    bool ascending;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {Key::token, true, {"alf", "Alice", "bob", "Carl"}},  // letter case does not count
      {Key::closed, false, {"Alice", "alf", "Carl", "bob"}},
      {Key::pnl, true, {"alf", "bob", "Alice", "Carl"}},    // ties in the query's order
      {Key::pnl, false, {"Carl", "Alice", "bob", "alf"}},   // ties reversed
      {Key::keeps, true, {"alf", "Alice", "Carl", "bob"}},  // no entry counts as 0
      {Key::held, false, {"Alice", "alf", "Carl", "bob"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(symbols(TradesList::shown(rows, keeps, {c.key, c.ascending})), c.order);
  }
}

// A trip that is not scored still counts towards its day's number of trades and its result; just
// its keeps value is left out.
TEST(TradesListOrder, DayTotalsCountKeepsOfScoredTripsOnly) {
  const Date day = 1'700'006'400;  // a UTC midnight
  auto unscored = trip("U", day + 100, day + 200, 4);
  unscored.unmatchedQty = 0.5;  // half of what was bought never matched: not scored
  // A and the unscored trip close within the day, while B closes 100 seconds before its midnight
  // and so belongs to the day before. The large keeps value of 50 on the unscored trip would stand
  // out in the total if it were added.
  const std::vector<RoundTrip> rows = {trip("A", day + 10, day + 3600, 10), unscored, trip("B", day - 9000, day - 100, -2)};
  const std::map<std::string, double> keeps = {{rows[0].id(), 3}, {rows[1].id(), 50}, {rows[2].id(), 1}};
  const auto totals = TradesList::days(rows, keeps, Calendar::utc());
  ASSERT_EQ(totals.size(), 2U);
  // Two trades, a result of 10 + 4 = 14, and keeps of 3 from A alone. The map's key is the UTC
  // midnight that starts the day.
  EXPECT_EQ(totals.at(day), (TradesList::DayTotals{2, 14, 3}));
  EXPECT_EQ(totals.at(day - 86'400), (TradesList::DayTotals{1, -2, 1}));
}

// The text scale is shared state that the widths depend on, so it is set to the usual size before
// anything is measured.
TEST(TradesListColumns, WhatFitsAtZoomOne) {
  TextZoom::shared().usual();
  struct Case {
    double width;
    bool days;
    double closed;
    bool held;
    bool size;
    bool word;
    double result;
  };
  // By day, a shrinking width first costs the size column, then held, then the long replay
  // wording. Losing the wording frees enough room for held to return at 559, until it goes again
  // at 525. Next the result narrows from 124 to 80, and at 413 closed drops to 0, which brings
  // held back down to 394. The pairs 708/707, 526/525 and 394/393 pin exact limits, so a change of
  // one unit in a column's width shows here.
  const std::vector<Case> cases = {
      {708, true, 72, true, true, true, 124},  {707, true, 72, true, false, true, 124},
      {627, true, 72, false, false, true, 124}, {559, true, 72, true, false, false, 124},
      {526, true, 72, true, false, false, 124}, {525, true, 72, false, false, false, 124},
      {457, true, 72, false, false, false, 80},  {413, true, 0, true, false, false, 80},
      {394, true, 0, true, false, false, 80},   {393, true, 0, false, false, false, 80},
      {764, false, 128, true, true, true, 124}, {615, false, 64, false, false, true, 124},
      {552, false, 64, false, false, true, 124},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.days ? " by day" : ""));
    const auto columns = TradeColumns::fitting(c.width, c.days);
    EXPECT_EQ(columns.closed, c.closed);
    EXPECT_EQ(columns.held, c.held);
    EXPECT_EQ(columns.size, c.size);
    EXPECT_EQ(columns.word, c.word);
    EXPECT_EQ(columns.result, c.result);
  }
  // The replay widths agree with 164 times the scale, rounded: 164 × 1.15 = 188.6 gives 189. The
  // amounts agree with 62 times the scale up to 1.3, where 80.6 gives 81; at 1.5 that would be 93,
  // but 94 is expected.
  for (const auto& [scale, replay, amount] : std::vector<std::tuple<double, double, double>>{
           // At the largest size an amount with its cents is wider than the column scaled.
           {0.85, 139, 53}, {1.15, 189, 71}, {1.3, 213, 81}, {1.5, 246, 94}}) {
    TextZoom::shared().setScale(scale);
    EXPECT_EQ(TradeWidths::replay(), replay) << scale;
    EXPECT_EQ(TradeWidths::amount(), amount) << scale;
  }
  // Puts the shared scale back for later tests in the same process. The checks above are EXPECTs,
  // which do not return early, so a failed one still reaches this line.
  TextZoom::shared().usual();
}

TEST(TradesListNames, FilterTitlesAndDaySpans) {
  const auto lost = trip("A", 100, 200, -5);
  // The book holds one rule, "stop", which the losing trip broke. A filter naming a rule the book
  // lacks still needs a title, hence the general "a rule" for "gone".
  const auto book = testing_trips::bookOf({lost}, {testing_trips::floorRule("stop", {lost.id()})});
  EXPECT_EQ(TradesList::title(TradeFilter::broke("stop"), book), "Not followed: " + book.rules[0].fullName());
  EXPECT_EQ(TradesList::title(TradeFilter::broke("gone"), book), "Not followed: a rule");
  EXPECT_EQ(TradesList::title(TradeFilter::broke(), book), "Not followed");
  EXPECT_EQ(TradesList::title(TradeFilter::tagged("Late"), book), "Tagged Late");
  EXPECT_EQ(TradesList::title(TradeFilter::on(Network::base()), book), "Base");
  const Date day = 1'700'006'400;
  // A range that starts and ends on the same day is named by that day alone, not as a span.
  EXPECT_EQ(TradesList::title(DayRange{day, day}, Calendar::utc()), Fmt::day(day, Calendar::utc()));
  EXPECT_EQ(TradesList::title(DayRange{day, day + 86'400}, Calendar::utc()),
            Fmt::day(day, Calendar::utc()) + " \u2013 " + Fmt::day(day + 86'400, Calendar::utc()));

  // Offered: the results, then the networks when there are several, the tags in use, "No
  // tag", and the rules the trips broke.
  const auto won = trip("B", 100, 300, 5);
  // One trip is tagged and the other has no note, so both the "Late" filter and the untagged one
  // have a trip to match.
  const TripNotes notes = {{lost.id(), TripNote::make({"Late"}, "")}};
  const auto one = TradesList::offered({lost, won}, {Network::base()}, notes, book);
  EXPECT_EQ(one, (std::vector<TradeFilter>{TradeFilter::won(), TradeFilter::lost(), TradeFilter::broke(),
                                           TradeFilter::unscored(), TradeFilter::tagged("Late"),
                                           TradeFilter::untagged(), TradeFilter::broke("stop")}));
  // With two networks their filters follow the four result filters at 0 to 3, so they sit at 4 and
  // 5. The single network above got no filter of its own.
  const auto two = TradesList::offered({lost}, {Network::base(), Network::solana()}, notes, book);
  EXPECT_EQ(two[4], TradeFilter::on(Network::base()));
  EXPECT_EQ(two[5], TradeFilter::on(Network::solana()));

  // Only the rules these trips broke, in the book's order whatever the trips' order.
  const auto rules = testing_trips::bookOf({lost, won}, {testing_trips::floorRule("stop", {lost.id()}),
                                                          testing_trips::floorRule("cap", {won.id()})});
  // Keeps the filters that name a rule. The general "Not followed" filter has the same case but no
  // rule, and would otherwise appear in each result.
  const auto brokeFilters = [&](const std::vector<RoundTrip>& trips) {
    std::vector<TradeFilter> out;
    for (const auto& filter : TradesList::offered(trips, {Network::base()}, notes, rules))
      if (filter.which == TradeFilter::Case::broke && filter.rule) out.push_back(filter);
    return out;
  };
  EXPECT_EQ(brokeFilters({lost}), (std::vector<TradeFilter>{TradeFilter::broke("stop")}));
  // Read from the book itself, so the expectation holds whatever order the book gives its rules.
  std::vector<TradeFilter> inBookOrder;
  for (const auto& rule : rules.rules) inBookOrder.push_back(TradeFilter::broke(rule.id()));
  EXPECT_EQ(brokeFilters({won, lost}), inBookOrder);
  EXPECT_EQ(brokeFilters({lost, won}), inBookOrder);
}

TEST(TradesListEmpty, ThePrecedenceOfTheEmptyStates) {
  Workspace w;
  Review glance;
  // The first look began 2.5 days before the given now of 1,000,000. The message rounds to the
  // nearest whole day: 2.5 gives 3, and 2.4 below gives 2.
  glance.firstLook = Review::FirstLook{1'000'000 - 2.5 * 86'400, 10};
  EXPECT_EQ(TradesList::empty(w, false, &glance, true, 1'000'000).detail,
            "No trades closed in your last 3 days. Vornacle is reading the rest of your history.");
  glance.firstLook->since = 1'000'000 - 2.4 * 86'400;
  EXPECT_EQ(TradesList::empty(w, false, &glance, true, 1'000'000).detail,
            "No trades closed in your last 2 days. Vornacle is reading the rest of your history.");
  // The first look is still set, but with the fourth argument false the message about reading the
  // history gives way to the plain state for no trades.
  EXPECT_EQ(TradesList::empty(w, false, &glance, false, 1'000'000).kind, TradesList::Empty::Kind::noTrades);
  // From here a filter is on, and it outranks the first look even though the fourth argument is
  // true again. The second argument then chooses between "every trade is tagged" and "nothing
  // matches", and the latter also offers to widen the list.
  w.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  EXPECT_EQ(TradesList::empty(w, true, &glance, true, 1'000'000).kind, TradesList::Empty::Kind::everyTagged);
  const auto narrowed = TradesList::empty(w, false, &glance, true, 1'000'000);
  EXPECT_EQ(narrowed.kind, TradesList::Empty::Kind::noMatch);
  EXPECT_TRUE(narrowed.widen);
}

}  // namespace
}  // namespace qx::app
