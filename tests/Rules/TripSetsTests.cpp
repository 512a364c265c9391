// The trip views rule checks share: counted trips, the loss index, sessions, day limits
// and the open counter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Records/TripRefs.h"
#include "Rules/LossIndex.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {
namespace trip_sets_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kDay = 1'714'521'600;  // 2024-05-01 00:00 UTC

RoundTrip trip(std::string address, Date open, std::optional<Date> close, double result = -10) {
  RoundTrip t;
  t.asset = AssetID{Network::base(), std::move(address)};
  t.openedAt = open;
  t.closedAt = close;
  t.costOfSold = 100;
  t.proceeds = 100 + result;
  t.peak = 1;
  return t;
}

std::vector<std::string> addresses(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.asset.address);
  return out;
}

TEST(TripSets, CountedTripsAreTheScoredOnesInOrderOfOpening) {
  auto noCost = trip("nocost", kDay + 1, kDay + 9);
  noCost.costOfSold = 0;
  auto sent = trip("sent", kDay + 2, kDay + 9);
  sent.endedByTransfer = true;
  auto edge = trip("edge", kDay + 3, kDay + 9);
  edge.unmatchedQty = 0.05;
  auto over = trip("over", kDay + 3, kDay + 9);
  over.unmatchedQty = 0.0501;
  const std::vector<RoundTrip> trips{trip("late", kDay + 5, kDay + 9), trip("open", kDay, std::nullopt), noCost, sent, edge, over,
                                     trip("tie", kDay + 3, kDay + 9)};
  EXPECT_EQ(addresses(TripSets::countedClosedSorted(trips)), (std::vector<std::string>{"edge", "tie", "late"}));
  // Read in place: the same trips, each the one in the list itself.
  const TripRefs refs = TripSets::countedClosedRefs(trips);
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(&refs[0], &trips[4]);
  EXPECT_EQ(&refs[1], &trips[6]);
  EXPECT_EQ(&refs[2], &trips[0]);
}

TEST(TripSets, DayStartsAreTheCalendarsThroughTimeChangesAndJumpsBack) {
  // Spans holding clock changes at 02:00 (Berlin), at midnight (Santiago) and a skipped
  // date (Apia, end of 2011); moments every 17 minutes, some asked again out of order.
  struct Case {
    const char* zone;
    Date from;
  };
  for (const Case c : {Case{"Europe/Berlin", 1711670400}, Case{"Europe/Berlin", 1729900800},
                       Case{"America/Santiago", 1712188800}, Case{"America/Santiago", 1725580800},
                       Case{"Pacific/Apia", 1325030400}, Case{"UTC", 1700000000}}) {
    SCOPED_TRACE(c.zone);
    const Calendar calendar(c.zone);
    TripSets::DayStarts dayOf(calendar);
    for (int i = 0; i < 600; ++i) {
      const Date at = c.from + 17 * 60.0 * (i % 50 == 49 ? i - 120 : i);
      ASSERT_EQ(dayOf(at), calendar.startOfDay(at)) << at;
    }
  }
}

/// Pointers to each of `trips`, which the index reads in place.
std::vector<const RoundTrip*> pointersTo(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> out;
  for (const RoundTrip& t : trips) out.push_back(&t);
  return out;
}

TEST(LossView, OrderedByCloseWithTiesInListOrder) {
  const std::vector<RoundTrip> trips{trip("b", kDay, kDay + 50), trip("open", kDay, std::nullopt), trip("a", kDay, kDay + 20),
                                     trip("c", kDay + 1, kDay + 50)};
  const LossView index(pointersTo(trips));
  EXPECT_EQ(addresses(index.trips().copy()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(&index.trips()[0], &trips[2]) << "the caller's trip, not a copy";
  EXPECT_EQ(index.closes(), (std::vector<Date>{kDay + 20, kDay + 50, kDay + 50}));
  EXPECT_TRUE(LossView(std::vector<const RoundTrip*>{}).trips().empty());
}

TEST(LossView, LastLossWithinItsWindowNeverTheTripItself) {
  // Two losses at the same instant give the first in index order, never the trip asked
  // about, even when that trip closed at its own open time.
  const Date open = kDay + 10'000;
  const RoundTrip buy = trip("new", open, std::nullopt);
  const RoundTrip self = trip("self", open, open);
  struct Case {
    std::vector<RoundTrip> trips;
    const RoundTrip* asked;
    double window;
    const char* found;  ///< the address found, or none
  };
  const std::vector<Case> cases = {
      {{trip("old", kDay, open - 3'601), trip("edge", kDay, open - 3'600)}, &buy, 3'600, "edge"},
      {{trip("old", kDay, open - 3'601), trip("edge", kDay, open - 3'600)}, &buy, 3'599, nullptr},  // nothing older is looked at
      {{trip("old", kDay, open - 3'601)}, &buy, 3'600, nullptr},
      {{trip("first", kDay, open), self, trip("third", kDay + 1, open)}, &self, 60, "first"},
      {{self, trip("second", kDay, open), trip("third", kDay + 1, open)}, &self, 60, "second"},
      {{self}, &self, 60, nullptr},
      {{trip("twin", open, open), trip("open", kDay, std::nullopt)}, &self, 60, "twin"},  // another token at that moment
      {{trip("later", kDay, open + 1)}, &buy, 1e9, nullptr},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const RoundTrip* found = LossView(pointersTo(cases[c].trips)).lastLoss(*cases[c].asked, cases[c].window);
    ASSERT_EQ(found != nullptr, cases[c].found != nullptr);
    if (!found) continue;
    EXPECT_EQ(found->asset.address, cases[c].found);
    EXPECT_GE(found, cases[c].trips.data());  // the caller's own trip
    EXPECT_LT(found, cases[c].trips.data() + cases[c].trips.size());
  }
}

TEST(LossView, AppendingLandsInCloseOrderAndCopiesGrowApart) {
  const std::vector<RoundTrip> trips{trip("a", kDay, kDay + 100), trip("b", kDay, kDay + 200), trip("open", kDay, std::nullopt),
                                     trip("c", kDay, kDay + 300), trip("early", kDay, kDay + 150)};
  LossView index(std::vector<const RoundTrip*>{&trips[0], &trips[1]});
  const LossView copy = index;
  index.append(trips[2]);
  index.append(trips[3]);
  EXPECT_EQ(addresses(index.trips().copy()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(copy.trips().size(), 2u) << "a copy grows apart";
  // Added out of order, a trip still lands where the lookups expect it.
  index.append(trips[4]);
  EXPECT_EQ(index.closes(), (std::vector<Date>{kDay + 100, kDay + 150, kDay + 200, kDay + 300}));
  EXPECT_EQ(addresses(index.trips().copy()), (std::vector<std::string>{"a", "early", "b", "c"}));
  const RoundTrip after = trip("after", kDay + 260, std::nullopt);
  EXPECT_EQ(index.lastLoss(after, 1e9), &trips[1]);
}

TEST(TripSets, SessionsSplitAtQuietStretches) {
  const double gap = 1'800;
  const Date ten = kDay + 10 * 3'600;
  // A's buy at 10:00 and sale at 10:50 lie 50 minutes apart: B at 11:00 starts anew.
  auto split = TripSets::sessions(std::vector<RoundTrip>{trip("B", ten + 3'600, std::nullopt), trip("A", ten, ten + 3'000)}, gap);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(addresses(split[0]), std::vector<std::string>{"A"});
  EXPECT_EQ(addresses(split[1]), std::vector<std::string>{"B"});
  // Buys at 10:00, 10:30 and 11:00:01 that all close later: 30 minutes is not more than the gap.
  const Date later = ten + 7'200;
  auto three = TripSets::sessions(std::vector<RoundTrip>{trip("1", ten, later), trip("2", ten + 1'800, later), trip("3", ten + 3'601, later)}, gap);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(addresses(three[0]), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(addresses(three[1]), std::vector<std::string>{"3"});
  // A close within the gap keeps the session going.
  auto kept = TripSets::sessions(std::vector<RoundTrip>{trip("x", ten, ten + 1'700), trip("y", ten + 3'400, std::nullopt)}, gap);
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_TRUE(TripSets::sessions({}, gap).empty());
}

TEST(TripSets, DayLimitHitsAndTheBuysAfterThem) {
  const Calendar utc = Calendar::utc();
  const Date noon = kDay + 12 * 3'600;
  const std::vector<RoundTrip> closed{trip("a", noon - 500, noon, -60), trip("b", noon - 400, noon + 60, 20),
                                      trip("c", noon - 300, noon + 120, -70), trip("at", noon + 120, noon + 900, 5),
                                      trip("after", noon + 121, noon + 900, 5), trip("next day", kDay + 86'400 + 10, kDay + 86'400 + 20, -500)};
  const auto hits = TripSets::byDay(closed, utc, -100);
  EXPECT_EQ(hits, (std::map<Date, Date>{{kDay, noon + 120}, {kDay + 86'400, kDay + 86'400 + 20}}));
  EXPECT_EQ(addresses(TripSets::openedAfterDayLimit(closed, utc, -100)), std::vector<std::string>{"after"});
  const std::vector<RoundTrip> wins{trip("w1", noon, noon + 10, 4), trip("w2", noon, noon + 20, 6), trip("w3", noon, noon + 30, 1)};
  EXPECT_EQ(TripSets::byDay(wins, utc, 10), (std::map<Date, Date>{{kDay, noon + 20}}));
  EXPECT_EQ(TripSets::byDay(std::vector<RoundTrip>{trip("even", noon, noon + 10, 0)}, utc, 0), (std::map<Date, Date>{{kDay, noon + 10}}))
      << "a limit of 0 is reached at or above it";
  EXPECT_TRUE(TripSets::byDay(std::vector<RoundTrip>{trip("open", noon, std::nullopt)}, utc, 0).empty());
  // Days are the calendar's: in Tokyo the morning UTC close falls on the previous evening's day.
  const Calendar tokyo("Asia/Tokyo");
  const auto local = TripSets::byDay(std::vector<RoundTrip>{trip("a", kDay + 3'600, kDay + 16 * 3'600, -200)}, tokyo, -100);
  EXPECT_EQ(local, (std::map<Date, Date>{{kDay + 15 * 3'600, kDay + 16 * 3'600}}));
}

TEST(TripSets, DayLimitsAtManySettingsAreEachOnesOwn) {
  // Closes out of order within a day, an open trip, buys on a day with no close, and limits
  // below, at and above zero (one no trip's running result reaches); in two calendars.
  const Date noon = kDay + 12 * 3'600;
  const Date next = kDay + 86'400;
  const std::vector<RoundTrip> closed{trip("late close", noon - 900, noon + 600, -30),
                                      trip("a", noon - 800, noon, -60),
                                      trip("win", noon - 700, noon + 60, 45),
                                      trip("open", noon + 50, std::nullopt),
                                      trip("after a", noon + 1, noon + 4'000, -5),
                                      trip("after all", noon + 700, noon + 5'000, 80),
                                      trip("quiet day", kDay + 3 * 86'400, std::nullopt),
                                      trip("next", next + 10, next + 20, 15),
                                      trip("next after", next + 30, next + 40, -90)};
  const std::vector<double> limits{-100, -60, -1e9, 0, 15, 60, -40};
  for (const Calendar& calendar : {Calendar::utc(), Calendar("Asia/Tokyo")}) {
    SCOPED_TRACE(calendar.timeZoneID());
    const auto all = TripSets::openedAfterDayLimitOrders(closed, calendar, limits);
    ASSERT_EQ(all.size(), limits.size());
    for (std::size_t k = 0; k < limits.size(); ++k)
      EXPECT_EQ(all[k], TripSets::openedAfterDayLimitOrder(closed, calendar, limits[k])) << "limit " << limits[k];
  }
  // Across the UTC day the running result reaches −60 at noon and −90 at noon + 600.
  const auto utc = TripSets::openedAfterDayLimitOrders(closed, Calendar::utc(), limits);
  EXPECT_EQ(utc[1], (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_TRUE(utc[2].empty());
  EXPECT_TRUE(TripSets::openedAfterDayLimitOrders(closed, Calendar::utc(), {}).empty());
}

/// The day limits and sessions worked out the plain way: each day's trips gathered in a map
/// and sorted by close, each session grown trip by trip.
std::map<Date, Date> plainByDay(const std::vector<RoundTrip>& closed, const Calendar& calendar, double limit) {
  std::map<Date, std::vector<const RoundTrip*>> days;
  for (const RoundTrip& t : closed)
    if (t.closedAt) days[calendar.startOfDay(*t.closedAt)].push_back(&t);
  std::map<Date, Date> hits;
  for (auto& [day, trips] : days) {
    std::stable_sort(trips.begin(), trips.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
    double sum = 0;
    for (const RoundTrip* t : trips) {
      sum += t->realizedPnL();
      if (limit < 0 ? sum <= limit : sum >= limit) {
        hits.emplace(day, *t->closedAt);
        break;
      }
    }
  }
  return hits;
}

std::vector<std::vector<std::size_t>> plainSessions(const std::vector<RoundTrip>& trips, double gap) {
  std::vector<Date> closes;
  for (const RoundTrip& t : trips)
    if (t.closedAt) closes.push_back(*t.closedAt);
  std::sort(closes.begin(), closes.end());
  std::vector<std::size_t> order(trips.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return trips[a].openedAt < trips[b].openedAt; });
  std::vector<std::vector<std::size_t>> out;
  std::size_t next = 0;
  Date last = -std::numeric_limits<double>::infinity();
  for (std::size_t i : order) {
    bool quiet = false;
    for (; next < closes.size() && closes[next] <= trips[i].openedAt; ++next) {
      if (closes[next] - last > gap) quiet = true;
      last = closes[next];
    }
    if (out.empty() || quiet || trips[i].openedAt - last > gap) out.push_back({i});
    else out.back().push_back(i);
    last = trips[i].openedAt;
  }
  return out;
}

/// Trades over four days with many ties: opens and closes on a ten-minute grid (so trades
/// share moments and close out of their opening order), results in halves of a dollar so
/// that running sums land exactly on limits, and every seventh trade still open.
std::vector<RoundTrip> tiedTrades(std::uint64_t seed, int count) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto draw = [&seed](std::uint64_t shift, std::uint64_t range) { return static_cast<double>((seed >> shift) % range); };
    const Date open = kDay + 600 * draw(33, 4 * 144);
    const std::optional<Date> close = i % 7 == 3 ? std::nullopt : std::optional<Date>(open + 600 * draw(20, 30));
    trips.push_back(trip("t" + std::to_string(i), open, close, 0.5 * (draw(8, 41) - 22)));
  }
  return trips;
}

// The day limits sort every close once and the sessions are cut before they are filled;
// both give what the plain per-day grouping and growing give, ties and all, at limits below,
// at and above zero, in two calendars, and for no trips at all.
TEST(TripSets, DayLimitsAndSessionsAgreeWithThePlainGrouping) {
  const std::vector<double> limits{-20, -5, -0.5, 0, 0.5, 5, 20};
  for (const Calendar& calendar : {Calendar::utc(), Calendar("Asia/Tokyo")}) {
    for (const std::uint64_t seed : {1ULL, 2ULL, 3ULL}) {
      for (const int count : {0, 1, 40, 300}) {
        const std::vector<RoundTrip> trips = tiedTrades(seed, count);
        SCOPED_TRACE(calendar.timeZoneID() + " seed " + std::to_string(seed) + ", " + std::to_string(count) + " trades");
        std::vector<std::int64_t> reached{-1};  // emptied first
        const auto all = TripSets::openedAfterDayLimitOrders(trips, calendar, limits, &reached);
        ASSERT_EQ(all.size(), limits.size());
        ASSERT_EQ(reached.size(), limits.size());
        for (std::size_t k = 0; k < limits.size(); ++k) {
          const std::map<Date, Date> hits = plainByDay(trips, calendar, limits[k]);
          EXPECT_EQ(TripSets::byDay(trips, calendar, limits[k]), hits) << "limit " << limits[k];
          EXPECT_EQ(reached[k], static_cast<std::int64_t>(hits.size())) << "days reaching " << limits[k];
          std::vector<std::size_t> after;
          for (std::size_t i = 0; i < trips.size(); ++i) {
            const auto hit = hits.find(calendar.startOfDay(trips[i].openedAt));
            if (hit != hits.end() && trips[i].openedAt > hit->second) after.push_back(i);
          }
          EXPECT_EQ(TripSets::openedAfterDayLimitOrder(trips, calendar, limits[k]), after) << "limit " << limits[k];
          EXPECT_EQ(all[k], after) << "limit " << limits[k];
        }
        for (const double gap : {0.0, 600.0, 1'800.0, 7'200.0})
          EXPECT_EQ(TripSets::sessionOrder(trips, gap), plainSessions(trips, gap)) << "gap " << gap;
      }
    }
  }
  // A close that is not a number has no place in a sort: the days are gathered as before.
  std::vector<RoundTrip> odd = tiedTrades(4, 40);
  odd[5].closedAt = std::nan("");
  const auto same = [](Date a, Date b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  for (const double limit : limits) {
    const std::map<Date, Date> hits = TripSets::byDay(odd, Calendar::utc(), limit);
    const std::map<Date, Date> plain = plainByDay(odd, Calendar::utc(), limit);
    EXPECT_TRUE(std::equal(hits.begin(), hits.end(), plain.begin(), plain.end(), [&](const auto& a, const auto& b) {
      return same(a.first, b.first) && same(a.second, b.second);
    })) << "limit " << limit;
  }
}

TEST(TripSets, OpenCounterAtEqualInstants) {
  auto gift = trip("gift", kDay, std::nullopt);
  gift.basisFromTransfer = true;
  const TripSets::OpenCounter open(std::vector<RoundTrip>{trip("a", kDay, kDay + 100), trip("b", kDay + 100, std::nullopt), gift});
  EXPECT_EQ(open(kDay), 0) << "the position opening at the moment is not counted yet";
  EXPECT_EQ(open(kDay + 1), 1);
  EXPECT_EQ(open(kDay + 100), 0) << "a closes at the moment and b opens at it";
  EXPECT_EQ(open(kDay + 101), 1);
}

// One view over the three kinds of list: the same trips, in the list's own order, with the
// random access the standard algorithms use, and one identity per list.
TEST(TripView, ReadsVectorsRefsAndPointerListsInPlace) {
  const std::vector<RoundTrip> trips = {trip("a", kDay, kDay + 10), trip("b", kDay + 1, std::nullopt),
                                        trip("c", kDay + 2, kDay + 30)};
  TripRefs backwards;
  for (auto it = trips.rbegin(); it != trips.rend(); ++it) backwards.push_back(*it);
  const std::vector<const RoundTrip*> pointers = {&trips[2], &trips[0]};

  const auto seen = [](TripView view) {
    std::vector<std::string> out;
    for (const RoundTrip& t : view) out.push_back(t.asset.address);
    return out;
  };
  EXPECT_EQ(seen(trips), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(seen(backwards), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(seen(pointers), (std::vector<std::string>{"c", "a"}));
  EXPECT_TRUE(seen(TripView{}).empty());

  for (const TripView view : {TripView(trips), TripView(backwards), TripView(pointers)}) {
    EXPECT_EQ(static_cast<std::size_t>(view.end() - view.begin()), view.size());
    EXPECT_EQ(&*std::prev(view.end()), &view.back());
    EXPECT_EQ(&view.begin()[1], view.at(1));
    EXPECT_EQ(view.contiguous() != nullptr, view.identity() == static_cast<const void*>(trips.data()));
    EXPECT_EQ(seen(view.copy()), seen(view));
  }
  // Every trip is read where it lives, never copied.
  EXPECT_EQ(TripView(backwards).at(0), &trips[2]);
  EXPECT_EQ(TripView(trips).at(2), &trips[2]);
  EXPECT_EQ(TripView(trips).identity(), TripView(trips).identity());
  EXPECT_NE(TripView(backwards).identity(), TripView(pointers).identity());
  // Positions that count from the end, as a sort's or a search's would.
  const TripView view(backwards);
  const auto found = std::find_if(view.begin(), view.end(), [](const RoundTrip& t) { return t.asset.address == "b"; });
  EXPECT_EQ(found - view.begin(), 1);
  EXPECT_EQ(std::count_if(view.begin(), view.end(), [](const RoundTrip& t) { return t.closedAt.has_value(); }), 2);
}

TEST(TripSets, CountedOrderIsAStableSortByOpeningWhateverTheListsOrder) {
  // The plain reading: every position sorted by its trip's opening, ties in list order, then
  // the scored ones kept.
  const auto plain = [](const std::vector<RoundTrip>& trips) {
    std::vector<std::size_t> order(trips.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return trips[a].openedAt < trips[b].openedAt; });
    std::erase_if(order, [&](std::size_t i) { return !trips[i].isScored(); });
    return order;
  };
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<Date> opens;
  };
  const std::vector<Case> cases = {
      {"already in order, with ties", {1, 2, 2, 3, 5, 5, 5, 8}},
      {"reversed", {9, 7, 7, 4, 1}},
      {"one out of place at the end", {1, 2, 3, 4, 0}},
      // Each time next to the NaN compares as in order (the open trip at 4 goes in after the
      // 1), yet the sort still moves the 1 before the 2: a list that only looks sorted.
      {"a time that is not a number between two out of order", {2, nan, 1, 5, 6, 7, 8}},
      {"not a number first", {nan, 1, 2, 3}},
      {"minus zero beside zero", {0.0, -0.0, 0.0, -0.0}},
  };
  for (const Case& c : cases) {
    std::vector<RoundTrip> trips;
    for (std::size_t i = 0; i < c.opens.size(); ++i)
      trips.push_back(trip("t" + std::to_string(i), kDay + c.opens[i], kDay + 100));
    // An open trip in the middle counts for nothing but still takes part in the sort.
    trips.insert(trips.begin() + static_cast<std::ptrdiff_t>(trips.size() / 2), trip("open", kDay + 4, std::nullopt));
    EXPECT_EQ(TripSets::countedClosedOrder(trips), plain(trips)) << c.what;
  }
}

}  // namespace trip_sets_tests
}  // namespace
}  // namespace qx
