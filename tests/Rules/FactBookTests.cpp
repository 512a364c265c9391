// The fact book's indexes, its appending mode, sessions, and the open book and rotation
// chains at a probe.

#include "Rules/FactBook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "FactBookTrips.h"
#include "Rules/RotationLinks.h"
#include "Rules/TripTable.h"

namespace qx {
namespace {

using namespace qx::testing;

// The open book answers up to three facts in these tests, and which ones are present says how many
// positions it found: all three at 0 for none, bets and overlap at 1 for one position without a
// pool, and an empty map for several that cannot be compared.
const Fact kBets = Fact::plain(Fact::Case::bookEffectiveBets);
const Fact kHaircut = Fact::plain(Fact::Case::bookHaircut);
const Fact kOverlap = Fact::plain(Fact::Case::bookMaxOverlap);

// Takes the trips by value, so a test may go on using its own list after the call. The UTC
// calendar keeps the split into days independent of the machine's time zone, which the lookups by
// kDay rely on.
FactBook book(std::vector<RoundTrip> trips, FactBook::Context context = {}) {
  return FactBook(std::move(trips), Calendar::utc(), std::move(context));
}

// With no trips each list must come back empty and a count must be 0, without reading a first or
// last element.
TEST(FactBook, AnEmptyListIndexesNothing) {
  FactBook empty = book({});
  EXPECT_TRUE(empty.trades().empty() && empty.closed().empty() && empty.closeTimes().empty() && empty.opens().empty());
  EXPECT_TRUE(empty.boughtCloses().empty() && empty.events().empty() && empty.all().empty() && empty.days().empty());
  EXPECT_TRUE(empty.losses().trips().empty() && empty.wins().trips().empty());
  EXPECT_FALSE(empty.isAppending());
  EXPECT_EQ(empty.openCount(at(12)), 0);
}

// Each trip here breaks one condition of one index: no close, a close by transfer, no cost of what
// was sold, a basis from a transfer, a result of 0. The six together show that being scored, being
// bought and being an event are three separate questions.
TEST(FactBook, WhichTripsEnterWhichIndex) {
  const auto open = trip("0xopen", at(9), std::nullopt);
  auto sent = trip("0xsent", at(9, 5), at(9, 30), -5);
  sent.endedByTransfer = true;
  auto noCost = trip("0xnocost", at(9, 10), at(9, 10));
  // Without a cost there is no result to score, so this trip stays out of trades, closed, wins and
  // losses. It was still bought and sold, so its times stay in opens and boughtCloses.
  noCost.costOfSold = 0;
  auto gift = trip("0xgift", at(8), at(10), 20);
  gift.basisFromTransfer = true;
  const auto even = trip("0xeven", at(8, 30), at(11), 0);
  const auto win = trip("0xwin", at(8, 40), at(11), 30);
  const FactBook b = book({open, sent, noCost, gift, even, win});

  EXPECT_EQ(b.all().size(), 6u);
  // Trades run by opening: 08:00, 08:30, 08:40. The gift is scored although it was not bought,
  // while the open, sent and costless trips are left out.
  EXPECT_EQ(addresses(b.trades()), (std::vector<std::string>{"0xgift", "0xeven", "0xwin"}));
  EXPECT_EQ(addresses(b.closed()), (std::vector<std::string>{"0xgift", "0xeven", "0xwin"})) << "equal closes by opening";
  EXPECT_EQ(b.closeTimes(), (std::vector<Date>{at(10), at(11), at(11)}));
  EXPECT_EQ(addresses(b.losses().trips()), (std::vector<std::string>{"0xeven"})) << "a result of exactly 0 is a loss";
  EXPECT_EQ(addresses(b.wins().trips()), (std::vector<std::string>{"0xgift", "0xwin"}));
  ASSERT_NE(b.tokenLosses(even.asset), nullptr);
  EXPECT_EQ(b.tokenLosses(win.asset), nullptr);
  ASSERT_NE(b.tokenDayLosses({even.asset, kDay}), nullptr);
  EXPECT_EQ(b.tokenDayLosses({even.asset, kDay})->size(), 1u);
  ASSERT_NE(b.day(kDay), nullptr);
  // The times and trips of a day are parallel lists in closing order, so one index reads both.
  EXPECT_EQ(b.day(kDay)->times, (std::vector<Date>{at(10), at(11), at(11)}));
  EXPECT_EQ(addresses(b.day(kDay)->trips), (std::vector<std::string>{"0xgift", "0xeven", "0xwin"}));

  // Bought trips only: the gift entered by a transfer and has no buy.
  EXPECT_EQ(b.opens(), (std::vector<Date>{at(8, 30), at(8, 40), at(9), at(9, 5), at(9, 10)}));
  EXPECT_EQ(b.boughtCloses(), (std::vector<Date>{at(9, 10), at(9, 30), at(11), at(11)}));
  EXPECT_EQ(b.instants(at(9, 10)), 1) << "the unscored trip that closed as it opened";
  // Two trips close at 11:00 but neither opened then; an instant needs the opening and the close
  // of the same trip to coincide.
  EXPECT_EQ(b.instants(at(11)), 0);
  EXPECT_EQ(b.tokenPositions(gift.asset), nullptr);
  ASSERT_NE(b.tokenPositions(open.asset), nullptr);
  // An open position stands in the list with farFuture as its close, so times can be compared
  // without a special case for a missing one.
  EXPECT_EQ(b.tokenPositions(open.asset)->closes, (std::vector<Date>{FactBook::farFuture}));
  EXPECT_EQ(b.tokenPositions(sent.asset)->closes, (std::vector<Date>{at(9, 30)})) << "a close by transfer is still a close";
  // Events: every opening, and the closes not ended by a transfer.
  EXPECT_EQ(b.events(), (std::vector<Date>{at(8, 30), at(8, 40), at(9), at(9, 5), at(9, 10), at(9, 10), at(11), at(11)}));
}

// Stop starts may be handed over in either order, here 12:00 before 08:00. The day logs are keyed
// by the date written as text and come back as given.
TEST(FactBook, StopStartsAreSortedAndDayLogsKept) {
  FactBook::Context context{{at(12), at(8)}, {{"2024-05-01", DayLog{7.5, 4}}}};
  const FactBook b = book({}, context);
  EXPECT_EQ(b.stopStarts(), (std::vector<Date>{at(8), at(12)}));
  EXPECT_EQ(b.dayLogs().at("2024-05-01"), (DayLog{7.5, 4}));
}

// The running result adds up in closing order: -50, then -50 + 80 = 30, then 30 - 100 = -70. Low
// and high begin from 0 at the start of the day, which is why the first high is 0 and not -50, and
// why the next day's low is 0 after a gain of 5.
TEST(FactBook, TheDaysRunningResultLowAndHigh) {
  const FactBook b = book({trip("0xa", at(8), at(9), -50), trip("0xb", at(8), at(10), 80), trip("0xc", at(8), at(11), -100),
                           trip("0xd", at(8), at(24, 0, 1), 5)});
  const auto* day = b.day(kDay);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->running, (std::vector<double>{-50, 30, -70}));
  EXPECT_EQ(day->low, (std::vector<double>{-50, -50, -70}));
  EXPECT_EQ(day->high, (std::vector<double>{0, 30, 30}));
  ASSERT_NE(b.day(kDay + 86'400), nullptr) << "a close after midnight is the next day's";
  EXPECT_EQ(b.day(kDay + 86'400)->low, (std::vector<double>{0}));
}

// lastClose is the greatest close among the positions opened so far, in opening order. The second
// position is still open, so its farFuture carries on to the third, although that one closes at
// 14:00. The trips are handed over unsorted to show that the index sorts them.
TEST(FactBook, LatestCloseOfATokensPositions) {
  const FactBook b = book({trip("0xa", at(13), at(14)), trip("0xa", at(10), at(12)), trip("0xa", at(11), std::nullopt)});
  const auto* positions = b.tokenPositions(AssetID{Network::base(), "0xa"});
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions->opens, (std::vector<Date>{at(10), at(11), at(13)}));
  EXPECT_EQ(positions->lastClose, (std::vector<Date>{at(12), FactBook::farFuture, FactBook::farFuture}));
}

// The counts are those of bought openings strictly before the moment less bought closes at or
// before it. At 12:00 that is two openings less two closes, 0, although 0xb is open: 0xc has its
// close counted but not yet its opening. Adding instants(12:00), which is 1, gives the true count
// of 1.
TEST(FactBook, OpenPositionsAtInstants) {
  // A position that came in by transfer is not counted, or the last case, at 13:00, would read 2.
  auto gift = trip("0xg", at(9), std::nullopt);
  gift.basisFromTransfer = true;
  const FactBook b = book({trip("0xa", at(10), at(12)), trip("0xb", at(11), std::nullopt), trip("0xc", at(12), at(12)), gift});
  struct Case {
    Date at;
    std::int64_t open;
  };
  for (const Case& c : {Case{at(10), 0}, Case{at(10, 0, 1), 1}, Case{at(11, 59), 2}, Case{at(12), 0}, Case{at(13), 1}})
    EXPECT_EQ(b.openCount(c.at), c.open) << c.at - kDay;
  EXPECT_EQ(b.instants(at(12)), 1) << "the open-position fact adds the trip that opened and closed at 12:00 back";
}

// MARK: - Appending

TEST(FactBook, OnlyAnAppendingBookGrows) {
  // A book built from a finished list refuses both growing calls by throwing.
  FactBook built = book({trip("0xa", at(9), at(10))});
  EXPECT_THROW(built.append(trip("0xb", at(11), std::nullopt)), FactBookError);
  EXPECT_THROW(built.appendIndexes(trip("0xa", at(9), at(10))), FactBookError);
  EXPECT_EQ(built.all().size(), 1u) << "a refused call changes nothing";
  EXPECT_TRUE(FactBook::makeAppending(Calendar::utc(), {}, {})->isAppending());
}

// Growing a book trip by trip must leave the same indexes as building it from the whole list at
// once. This holds for a feed in time order, which the loop below produces from the trips'
// openings and closes.
TEST(FactBook, AnAppendingBookMatchesTheBuiltOne) {
  auto gift = trip("0xg", at(8, 30), at(9, 40), 15);
  gift.basisFromTransfer = true;
  auto sent = trip("0xs", at(9, 10), at(9, 50), -3);
  sent.endedByTransfer = true;
  // The list is in opening order, as append needs it here. The second 0xa trip opens and closes at
  // 09:00, the very moment the first one closes, which tests ties between a close, an opening and
  // an instant trip.
  const std::vector<RoundTrip> trips{trip("0xa", at(8), at(9), -20), gift, trip("0xa", at(9), at(9)),
                                     sent,  trip("0xb", at(9, 20), at(10), 40), trip("0xa", at(9, 30), std::nullopt)};
  const FactBook built = book(trips);
  auto grown = FactBook::makeAppending(Calendar::utc(), {at(12), at(7)}, {});
  EXPECT_EQ(grown->stopStarts(), (std::vector<Date>{at(7), at(12)}));

  // The shadow books' order: trips by opening; closes at or before an opening first, by close.
  std::vector<const RoundTrip*> pending;
  for (const RoundTrip& next : trips) {
    // The sort is stable so that trips closing at the same time keep their opening order, which is
    // how the built book orders equal closes.
    std::stable_sort(pending.begin(), pending.end(), [](auto* a, auto* b) { return *a->closedAt < *b->closedAt; });
    // Closes due by this opening go in before it. At the 09:00 opening the first 0xa trip, closed
    // at 09:00, is flushed, while the gift waits for its 09:40 close.
    while (!pending.empty() && *pending.front()->closedAt <= next.openedAt) {
      grown->appendIndexes(*pending.front());
      pending.erase(pending.begin());
    }
    grown->append(next);
    // Trips without a close stay out of the list, since the sorts and the loop above dereference
    // closedAt.
    if (next.closedAt) pending.push_back(&next);
  }
  // No further opening will trigger the closes still waiting (09:40, 09:50 and 10:00), so they are
  // flushed here in order.
  std::stable_sort(pending.begin(), pending.end(), [](auto* a, auto* b) { return *a->closedAt < *b->closedAt; });
  for (const RoundTrip* last : pending) grown->appendIndexes(*last);

  EXPECT_EQ(addresses(grown->trades()), addresses(built.trades()));
  EXPECT_EQ(addresses(grown->closed()), addresses(built.closed()));
  EXPECT_EQ(grown->closeTimes(), built.closeTimes());
  EXPECT_EQ(grown->opens(), built.opens());
  EXPECT_EQ(grown->boughtCloses(), built.boughtCloses());
  EXPECT_EQ(grown->events(), built.events());
  EXPECT_EQ(grown->losses().closes(), built.losses().closes());
  EXPECT_EQ(grown->wins().closes(), built.wins().closes());
  EXPECT_EQ(grown->instants(at(9)), built.instants(at(9)));
  EXPECT_EQ(grown->day(kDay)->running, built.day(kDay)->running);
  EXPECT_EQ(grown->tokenDayLosses({trips[0].asset, kDay})->size(), built.tokenDayLosses({trips[0].asset, kDay})->size());
  const AssetID a{Network::base(), "0xa"};
  EXPECT_EQ(grown->tokenPositions(a)->closes, built.tokenPositions(a)->closes);
  EXPECT_EQ(grown->tokenPositions(a)->lastClose, built.tokenPositions(a)->lastClose);
  EXPECT_EQ(grown->tokenLosses(a)->closes(), built.tokenLosses(a)->closes());
}

// Both calls get temporaries. A book that kept a pointer to its argument, or pointers into a list
// that later moves its elements, would read dead trips in the checks after the loop.
TEST(FactBook, AGrowingBookKeepsItsOwnCopiesOfWhatItWasHanded) {
  // Each trip is handed over from a copy that dies at once, and the book grows well past
  // any first capacity of its lists: every list must still read the trips as handed.
  auto grown = FactBook::makeAppending(Calendar::utc(), {}, {});
  std::vector<std::string> expected;
  // One trip a minute, each held for 30 seconds, so every close comes before the next opening.
  // Even numbers lose 5 and odd ones gain 5, which gives 100 losses ending with trip 198 and wins
  // beginning with trip 1.
  for (int i = 0; i < 200; ++i) {
    const std::string address = "0x" + std::to_string(i);
    // As the shadow books hand them: the trip as it will close, then its close.
    grown->append(trip(address, at(1) + i * 60.0, at(1) + i * 60.0 + 30, i % 2 ? 5 : -5));
    grown->appendIndexes(trip(address, at(1) + i * 60.0, at(1) + i * 60.0 + 30, i % 2 ? 5 : -5));
    expected.push_back(address);
  }
  EXPECT_EQ(addresses(grown->all()), expected);
  EXPECT_EQ(addresses(grown->trades()), expected);
  EXPECT_EQ(addresses(grown->closed()), expected);
  ASSERT_EQ(grown->losses().trips().size(), 100u);
  EXPECT_EQ(grown->losses().trips().back().asset.address, "0x198");
  EXPECT_EQ(grown->wins().trips().front().asset.address, "0x1");
  EXPECT_EQ(grown->losses().trips().back().closedAt, at(1) + 198 * 60.0 + 30);
  const AssetID first{Network::base(), "0x0"};
  ASSERT_NE(grown->tokenDayLosses({first, kDay}), nullptr);
  EXPECT_EQ((*grown->tokenDayLosses({first, kDay}))[0].realizedPnL(), -5);
  EXPECT_EQ(grown->tokenLosses(first)->trips().front().asset.address, "0x0");
  // The last loss closed at 04:18:30, so at 05:00 the answer is 2,490 seconds. The later win of
  // trip 199 does not disturb it.
  EXPECT_EQ(grown->value(Fact::plain(Fact::Case::sinceLoss), FactBook::Probe{at(5), std::nullopt, nullptr, std::nullopt}),
            at(5) - (at(1) + 198 * 60.0 + 30));
}

// An in-place book points at the trips it is handed, so they must outlive it and must not move.
// That is why the list is filled completely before the first append: a later push_back could move
// the elements and leave the pointers dangling.
TEST(FactBook, AnInPlaceGrowingBookReadsTheCallersTripsAndReadsAsACopyingOne) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 6; ++i)
    trips.push_back(trip("0x" + std::to_string(i % 2), at(1) + i * 60.0, at(1) + i * 60.0 + 30, i % 3 ? 5 : -5));
  auto inPlace = FactBook::makeAppendingInPlace(Calendar::utc(), {}, {});
  auto copying = FactBook::makeAppending(Calendar::utc(), {}, {});
  for (const auto& made : trips) {
    // Both books get the same calls in the same order, so a difference in their answers can come
    // only from how they hold the trips.
    for (auto* book : {inPlace.get(), copying.get()}) {
      book->append(made);
      book->appendIndexes(made);
    }
  }
  ASSERT_EQ(inPlace->closed().size(), trips.size());
  for (std::size_t i = 0; i < trips.size(); ++i) {
    // Addresses are compared rather than values, because a copy would be equal in value. Indexes
    // line up because the trips open and close in list order.
    EXPECT_EQ(&inPlace->all()[i], &trips[i]);
    EXPECT_EQ(&inPlace->closed()[i], &trips[i]);
    EXPECT_NE(&copying->closed()[i], &trips[i]);
  }
  EXPECT_EQ(&inPlace->losses().trips().front(), &trips[0]);
  const FactBook::Probe probe{at(5), std::nullopt, nullptr, std::nullopt};
  for (const auto& fact : {Fact::plain(Fact::Case::sinceLoss), kBets})
    EXPECT_EQ(inPlace->value(fact, probe), copying->value(fact, probe));
}

// stretches gives, for each event, the index of the event its session starts with. Appending must
// carry the lists already worked out forward, while columns and open book facts depend on the
// trips in ways that call for dropping them.
TEST(FactBook, AppendingExtendsCachedStretchesAndClearsTheOtherCaches) {
  auto grown = FactBook::makeAppending(Calendar::utc(), {}, {});
  // Asking while the book is empty puts a list for each gap in the cache, so the appends that
  // follow have something to extend.
  for (double gap : {300.0, 299.0, 99.0}) EXPECT_TRUE(grown->stretches(gap)->empty());
  for (double offset : {0.0, 100.0, 400.0}) grown->append(trip("0xa", at(9) + offset, std::nullopt));
  // The openings lie 100 and 300 seconds apart. A gap of 300 joins all three, 299 cuts before the
  // third, and 99 cuts at both pauses.
  EXPECT_EQ(*grown->stretches(300), (std::vector<std::size_t>{0, 0, 0})) << "a pause equal to the gap continues";
  EXPECT_EQ(*grown->stretches(299), (std::vector<std::size_t>{0, 0, 2}));
  EXPECT_EQ(*grown->stretches(99), (std::vector<std::size_t>{0, 1, 2}));


  // The other caches go with every added trip.
  auto other = FactBook::makeAppending(Calendar::utc(), {}, {});
  other->append(trip("0xa", at(9), std::nullopt));
  other->storeColumn(kBets, {1.0});
  ASSERT_NE(other->cachedColumn(kBets), nullptr);
  const FactBook::Probe probe{at(10), std::nullopt, nullptr, std::nullopt};
  // This call also gives the book a chance to remember its answer for the probe. The same probe
  // after the next append must see the second position and not that earlier answer.
  EXPECT_EQ(other->bookFacts(probe), (std::unordered_map<Fact, double>{{kBets, 1}, {kOverlap, 1}}));
  other->append(trip("0xb", at(9, 30), std::nullopt));
  EXPECT_EQ(other->cachedColumn(kBets), nullptr);
  EXPECT_TRUE(other->bookFacts(probe).empty()) << "the open book now holds two positions that cannot be compared";
}

// The stranger shares its token with the held position but opened at 08:00, not 09:00, so it
// matches no position in the book. Its close must not be taken for that of the held one, which
// stays at farFuture.
TEST(FactBook, AClosesOfAnUnknownPositionOnlyReachTheCloseIndexes) {
  auto grown = FactBook::makeAppending(Calendar::utc(), {}, {});
  grown->append(trip("0xa", at(9), std::nullopt));
  const auto stranger = trip("0xa", at(8), at(10), -5);
  grown->appendIndexes(stranger);
  EXPECT_EQ(grown->boughtCloses(), (std::vector<Date>{at(10)}));
  EXPECT_EQ(grown->events(), (std::vector<Date>{at(9), at(10)}));
  EXPECT_EQ(grown->closeTimes(), (std::vector<Date>{at(10)}));
  EXPECT_EQ(grown->tokenPositions(stranger.asset)->closes, (std::vector<Date>{FactBook::farFuture}));
  grown->appendIndexes(trip("0xa", at(9), std::nullopt));
  EXPECT_EQ(grown->boughtCloses().size(), 1u) << "a trip without a close changes nothing";
}

// MARK: - Sessions

TEST(FactBook, SessionsCutAtPausesLongerThanTheGap) {
  EXPECT_EQ(book({}).sessionStats(3'600, at(10)), (FactBook::SessionStats{0, 0}));
  EXPECT_EQ(book({}).sessionEnd(3'600, at(10)), std::nullopt);

  const FactBook b = book({trip("0xa", at(10), std::nullopt), trip("0xb", at(10, 20), std::nullopt), trip("0xc", at(11, 40), std::nullopt)});
  // The pauses are 20 and 80 minutes against a gap of 60, so the third opening starts a stretch of
  // its own at index 2.
  EXPECT_EQ(*b.stretches(3'600), (std::vector<std::size_t>{0, 0, 2}));
  struct Case {
    Date at;
    FactBook::SessionStats stats;
  };
  // At 11:45 the 11:40 buy stands alone, 300 seconds old. At 11:00 both earlier buys count, 3,600
  // seconds from 10:00. At 11:30 the last event is 70 minutes back, and at 10:00 none lies before.
  for (const Case& c : {Case{at(11, 45), {1, 300}}, Case{at(11), {2, 3'600}}, Case{at(11, 30), {0, 0}}, Case{at(10), {0, 0}}})
    EXPECT_EQ(b.sessionStats(3'600, c.at), c.stats) << c.at - kDay;

  // A gap that is not a number is never a session and never a cache key.
  EXPECT_EQ(b.stretches(std::nan(""))->size(), 3u);
  EXPECT_EQ(b.sessionStats(std::nan(""), at(11)), (FactBook::SessionStats{0, 0}));
  // NaN does not equal itself, so an entry stored under it could not be found again and repeated
  // stores could pile up. The store is therefore expected to do nothing.
  b.storeColumn(Fact::sessionTrades(std::nan("")), {1.0});
  EXPECT_EQ(b.cachedColumn(Fact::sessionTrades(std::nan(""))), nullptr);

  const FactBook edge = book({trip("0xa", at(10), std::nullopt), trip("0xb", at(10, 20), std::nullopt)});
  // Both comparisons with the gap include equality: a pause of exactly 1,200 seconds joins two
  // events, and a probe exactly 1,200 seconds after the last event, at 10:40, is still in the
  // session. One second later it is not.
  EXPECT_EQ(*edge.stretches(1'200), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(edge.sessionStats(1'200, at(10, 40)), (FactBook::SessionStats{2, 2'400}));
  EXPECT_EQ(edge.sessionStats(1'200, at(10, 40, 1)), (FactBook::SessionStats{0, 0}));
}

// The two hours between 07:00 and 09:00 cut, so the session begins with the sale at 09:00. Its
// length still runs from the first buy at 09:10, giving 1,200 seconds at 09:30 and not 1,800.
TEST(FactBook, ASessionCanStartWithASaleAndNeverCountsTheProbedBuy) {
  const FactBook b = book({trip("0xa", at(7), at(9)), trip("0xb", at(9, 10), std::nullopt), trip("0xc", at(9, 25), std::nullopt)});
  EXPECT_EQ(b.sessionStats(3'600, at(9, 30)), (FactBook::SessionStats{2, 1'200}));
  EXPECT_EQ(b.sessionStats(3'600, at(9, 25)), (FactBook::SessionStats{1, 900})) << "probed at the buy itself";
  EXPECT_EQ(b.sessionStats(3'600, at(9, 5)), (FactBook::SessionStats{0, 0})) << "a session of a sale alone has no buys";
}

// The gift's sale at 08:50 would bridge the session if it counted: it lies 30 minutes after the
// 08:20 opening and 30 before the probe, both within the gap. Leaving it out puts the last event
// an hour back.
TEST(FactBook, TransferSalesNeitherStartNorExtendASession) {
  auto gift = trip("0xg", at(8, 10), at(8, 50));
  gift.basisFromTransfer = true;
  auto sent = trip("0xs", at(8, 20), at(8, 55));
  sent.endedByTransfer = true;
  const FactBook b = book({trip("0xa", at(8), std::nullopt), gift, sent});
  EXPECT_EQ(b.events(), (std::vector<Date>{at(8), at(8, 20)}));
  EXPECT_EQ(b.sessionStats(1'800, at(9, 20)), (FactBook::SessionStats{0, 0}));
}

// The end is the last event before the probe plus the gap, 10:00 + 1 hour. The end itself still
// belongs to the session, so a probe at 11:00 gets 11:00 and one a second later gets nothing.
TEST(FactBook, WhenTheRunningSessionEnds) {
  const FactBook b = book({trip("0xa", at(10), std::nullopt)});
  EXPECT_EQ(b.sessionEnd(3'600, at(10, 30)), at(11));
  EXPECT_EQ(b.sessionEnd(3'600, at(11)), at(11));
  EXPECT_EQ(b.sessionEnd(3'600, at(11, 0, 1)), std::nullopt);
  EXPECT_EQ(b.sessionEnd(3'600, at(10)), std::nullopt) << "nothing strictly before";
}

// MARK: - The open book and chains at a probe

TEST(FactBook, TheOpenBookLeavesOutCoinsStablecoinsTransfersAndTheProbedTrip) {
  // Which stablecoin is used does not matter, so the first of the network's set will do.
  const std::string stable = *Network::base().stablecoins().begin();
  auto gift = trip("0xg", at(9), std::nullopt);
  gift.basisFromTransfer = true;
  const auto probed = trip("0xp", at(12), std::nullopt);
  const FactBook coins = book({trip("native", at(9), std::nullopt), trip(stable, at(9), std::nullopt), gift, probed});
  // An empty open book gives zeros for all three facts. That differs from an empty map, which
  // means the facts could not be worked out.
  EXPECT_EQ(coins.bookFacts(FactBook::Probe::forTrip(probed)),
            (std::unordered_map<Fact, double>{{kHaircut, 0}, {kBets, 0}, {kOverlap, 0}}))
      << "an empty book";

  // A position closed exactly at the probe is no longer open; one closed a second later is.
  const FactBook edge = book({trip("0xa", at(11), at(12)), trip("0xb", at(11), at(12, 0, 1)), probed});
  EXPECT_EQ(edge.bookFacts(FactBook::Probe::forTrip(probed)), (std::unordered_map<Fact, double>{{kBets, 1}, {kOverlap, 1}}))
      << "one position without a pool: no haircut";
  const FactBook both = book({trip("0xa", at(11), at(12, 0, 1)), trip("0xb", at(11), at(12, 0, 1)), probed});
  EXPECT_TRUE(both.bookFacts(FactBook::Probe::forTrip(probed)).empty()) << "two positions that cannot be compared";

  // The probed trip never counts itself, even probed after its opening.
  const auto held = trip("0xh", at(10), std::nullopt);
  const FactBook own = book({held});
  FactBook::Probe later = FactBook::Probe::forTrip(held);
  later.at = at(13);
  EXPECT_EQ(own.bookFacts(later).at(kBets), 0);
  // With the moment alone and no trip named, the same position is somebody's open position and
  // counts.
  later.trade = nullptr;
  EXPECT_EQ(own.bookFacts(later).at(kBets), 1);
}

TEST(FactBook, TheOpenBookFindsEveryOpenPositionAmongManyTrips) {
  // Trips that open a minute apart and stay for 0 to 2 minutes, the last few never closed and one
  // with a close that is not a number, over a list whose length is no power of two. The
  // facts tell an empty book (bets 0), one position (bets 1) and several (no comparison),
  // so each probe's count of open positions is checked against one worked out here.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 45; ++i) {
    const Date open = at(9) + 60.0 * i;
    // The holding times run 0, 2, 1 minutes and repeat, so at some moments no position is open, at
    // others one or two.
    std::optional<Date> close = open + 60.0 * ((i * 5) % 3);
    if (i == 38 || i == 42) close.reset();
    // NaN compares false with everything, so in the count below this trip is not open at any
    // moment. The book must agree, even though such a close has no proper place in a sorted order.
    if (i == 20) close = std::nan("");
    trips.push_back(trip("0x" + std::to_string(i), open, close));
  }
  const FactBook b = book(trips);
  // Works out the answer by scanning the whole list, with no index, so that it shares no search
  // with the book. Naming a trip in own leaves that trip out of the count.
  const auto expected = [&](Date moment, const RoundTrip* own) {
    int open = 0;
    for (const RoundTrip& t : trips)
      if (t.openedAt < moment && t.closedAt.value_or(FactBook::farFuture) > moment && !(own && FactBook::sameTrip(t, *own))) ++open;
    if (open == 0) return std::unordered_map<Fact, double>{{kHaircut, 0}, {kBets, 0}, {kOverlap, 0}};
    if (open == 1) return std::unordered_map<Fact, double>{{kBets, 1}, {kOverlap, 1}};
    return std::unordered_map<Fact, double>{};
  };
  int counted = 0;
  for (const RoundTrip& t : trips) {
    // The shifts probe between two openings, at an opening, just after it, and five and a half
    // minutes later, when a trip held for at most 2 minutes has long closed.
    for (const double shift : {-30.0, 0.0, 1.0, 330.0}) {
      FactBook::Probe probe = FactBook::Probe::forTrip(t);
      probe.at += shift;
      EXPECT_EQ(b.bookFacts(probe), expected(probe.at, &t)) << t.asset.address << " " << shift;
      probe.trade = nullptr;
      EXPECT_EQ(b.bookFacts(probe), expected(probe.at, nullptr)) << t.asset.address << " " << shift;
      // A map of two facts stands for exactly one open position, as the others have three or none.
      // The tally guards against a list on which the comparisons would hold trivially.
      counted += expected(probe.at, nullptr).size() == 2;
    }
  }
  EXPECT_GT(counted, 10) << "the list gives many moments with one position open";
}

// A chain reference names the trip heading the chain, how many trips came before, and their summed
// result. Proceeds of a sale wait 30 minutes for a later buy on the same network; a coin such as
// native takes no part.
TEST(FactBook, ChainReferencesOfTripsAndOfTokens) {
  const auto sale = trip("0xa", at(9), at(9, 10), -10);
  auto buy = trip("0xb", at(9, 20), std::nullopt);
  buy.invested = 30;  // leaves 60 of the sale's 90 waiting
  const auto coin = trip("native", at(9, 25), std::nullopt);
  const FactBook b = book({sale, buy, coin});
  EXPECT_EQ(b.chainRef(FactBook::Probe::forTrip(buy)), (ChainRef{sale.id(), 1, -10}));
  EXPECT_EQ(b.chainRef(FactBook::Probe::forTrip(sale)), (ChainRef{sale.id(), 0, 0})) << "in no chain: hop 0";
  EXPECT_EQ(b.chainRef(FactBook::Probe::forTrip(coin)), std::nullopt);

  TokenFacts token;
  token.asset = AssetID{Network::base(), "0xnew"};
  // A token not yet bought is placed as if bought at that moment. At 09:30 the 60 left from the
  // sale are 20 minutes old, so it would come right after the sale.
  EXPECT_EQ(b.chainRef(FactBook::Probe::forToken(at(9, 30), token)), (ChainRef{sale.id(), 1, -10}));
  EXPECT_EQ(b.chainRef(FactBook::Probe::forToken(at(9, 41), token)), std::nullopt) << "31 minutes after the sale";
  EXPECT_EQ(b.chainRef(FactBook::Probe::forToken(at(9, 30), std::nullopt)), std::nullopt) << "no asset";

  // The growing book gets the sale's opening, then its close, then the buy, since the buy can be
  // fed only by a close the book already knows.
  auto grown = FactBook::makeAppending(Calendar::utc(), {}, {});
  grown->append(sale);
  grown->appendIndexes(sale);
  grown->append(buy);
  EXPECT_EQ(grown->chainRef(FactBook::Probe::forTrip(buy)), (ChainRef{sale.id(), 1, -10}));
}

/// Two sales feeding one buy, a second sale of that buy's money, an id held by two trips
/// (the later buy's place is the id's), a coin, and a chain on another network.
struct ChainCases {
  // The order matters: chainCases fills the members by position and the tests unpack them by
  // position, so a new member has to be added in each of those places.
  RoundTrip first, second, buy, onward, twin, twinAgain, coin, away, awayBuy;
};
ChainCases chainCases() {
  ChainCases made{trip("0xa", at(9), at(9, 10), -10),
                  trip("0xb", at(9, 1), at(9, 12), 25),
                  trip("0xc", at(9, 20), at(9, 40), 5),
                  trip("0xd", at(9, 45), std::nullopt),
                  trip("0xe", at(9, 50), at(10), -2),
                  trip("0xe", at(9, 50), std::nullopt),
                  trip("native", at(9, 30), std::nullopt),
                  trip("0xa", at(9, 2), at(9, 5), 7, Network::ethereum()),
                  trip("0xf", at(9, 15), std::nullopt, -10, Network::ethereum())};
  // 180 is more than either sale returns, so the buy has to draw on both, which ties the two sales
  // into one chain.
  made.buy.invested = 180;
  return made;
}

// Rotation::refs over the whole list is the yardstick. A book may find a trip's place by the
// trip's address or by its id, and both ways must give that place for copied and for pointed-at
// trips.
TEST(FactBook, ChainReferencesOfOwnTripsAndOfCopiesAgreeWithTheLinking) {
  const auto [first, second, buy, onward, twin, twinAgain, coin, away, awayBuy] = chainCases();
  const std::vector<RoundTrip> trips{first, second, buy, onward, twin, twinAgain, coin, away, awayBuy};
  const auto linked = Rotation::refs(trips);
  const auto expected = [&](const RoundTrip& t) -> std::optional<ChainRef> {
    const auto found = linked.find(t.id());
    if (found == linked.end()) return std::nullopt;
    return found->second;
  };
  // The onward buy has three trips ahead of it, with results of -10 + 25 + 5 = 20. If this
  // changed, the comparisons below could pass without testing a real chain.
  ASSERT_EQ(expected(onward), (ChainRef{first.id(), 3, 20})) << "the linking these cases rest on";

  std::vector<const RoundTrip*> pointers;
  for (const RoundTrip& t : trips) pointers.push_back(&t);
  const FactBook flat = book(trips);
  const auto pointed = FactBook::over(pointers, Calendar::utc(), {});
  // Equal trips at other addresses, so the book cannot recognise them as its own and has to go by
  // id.
  const std::vector<RoundTrip> copies = trips;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    SCOPED_TRACE(i);
    const std::optional<ChainRef> want = expected(trips[i]);
    // all() keeps the order the trips were handed in, even where it is not opening order, so index
    // i is the same trip in both lists.
    EXPECT_EQ(flat.chainRef(FactBook::Probe::forTrip(flat.all()[i])), want) << "the book's own trip";
    EXPECT_EQ(pointed->chainRef(FactBook::Probe::forTrip(trips[i])), want) << "a trip the book points at";
    EXPECT_EQ(flat.chainRef(FactBook::Probe::forTrip(copies[i])), want) << "a copy, read by its id";
    EXPECT_EQ(pointed->chainRef(FactBook::Probe::forTrip(copies[i])), want) << "a copy, read by its id";
  }
  const auto stranger = trip("0xz", at(9, 30), std::nullopt);
  EXPECT_EQ(flat.chainRef(FactBook::Probe::forTrip(stranger)), std::nullopt);
  EXPECT_EQ(pointed->chainRef(FactBook::Probe::forTrip(stranger)), std::nullopt);
}

// A book handed its trips' table, a subset's of a longer list as the run at a cut has it,
// links them by it: each trip's place, its own or a copy's, is the one a linking of the
// book's trips alone gives.
TEST(FactBook, ChainPlacesLinkedByASubsetsTableAgreeWithTheLinking) {
  const auto [first, second, buy, onward, twin, twinAgain, coin, away, awayBuy] = chainCases();
  const std::vector<RoundTrip> whole{first, second, buy, onward, twin, twinAgain, coin, away, awayBuy};
  const TripTable ids = TripTable::of(whole);
  // Without the first sale, and without the first of the two trips that share an id.
  const std::vector<std::size_t> rows{1, 2, 3, 5, 6, 7, 8};
  std::vector<const RoundTrip*> pointers;
  std::vector<RoundTrip> copies;
  // Pointers, copies and the table's rows are filled in the same order, since the table describes
  // the book's trips by position.
  for (const std::size_t row : rows) {
    pointers.push_back(&whole[row]);
    copies.push_back(whole[row]);
  }
  const auto linked = Rotation::refs(copies);
  FactBook::Context context;
  context.ids = TripTable::subset(ids, rows);
  const auto byTable = FactBook::over(pointers, Calendar::utc(), std::move(context));
  std::size_t chained = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const auto found = linked.find(copies[i].id());
    const std::optional<ChainRef> want = found == linked.end() ? std::nullopt : std::optional(found->second);
    EXPECT_EQ(byTable->chainRef(FactBook::Probe::forTrip(*pointers[i])), want) << "the book's own trip";
    EXPECT_EQ(byTable->chainRef(FactBook::Probe::forTrip(copies[i])), want) << "a copy, read by its id";
    if (want && want->hop > 0) ++chained;
  }
  EXPECT_GE(chained, 2u) << "buys fed by earlier sales among the book's trips";
  // The table for the whole list knows this trip's id, but the subset's book does not hold it and
  // must not answer for it.
  EXPECT_EQ(byTable->chainRef(FactBook::Probe::forTrip(first)), std::nullopt) << "a trip left out";
}

// Chain places stamped by one linking of all trips are those a fresh linking of one
// network's trips gives, so a network's book may read them from its trips; a book over
// trips with one left out must link them itself, as the carried places no longer hold.
TEST(FactBook, CarriedChainPlacesHoldForANetworksTripsAndNotForSomeOfThem) {
  const auto [first, second, buy, onward, twin, twinAgain, coin, away, awayBuy] = chainCases();
  std::vector<RoundTrip> trips{away, first, second, awayBuy, buy, onward, twin, twinAgain, coin};
  // Writes each trip's place into its chain member. This has to come before books are made from
  // the list, as they read or copy the trips from here on.
  Rotation::addChains(trips);
  const auto carried = [] {
    FactBook::Context context;
    // Tells the book to read its own trips' places off the trips instead of linking them.
    context.chainsCarried = true;
    return context;
  };
  const auto pointersTo = [&](const auto& keep) {
    std::vector<const RoundTrip*> pointers;
    for (const RoundTrip& t : trips)
      if (keep(t)) pointers.push_back(&t);
    return pointers;
  };
  // The chain facts read the hop and the result before without the id: the same two.
  const auto standsAsPlaced = [](const FactBook& book, const FactBook::Probe& probe) {
    const auto ref = book.chainRef(probe);
    const auto standing = book.chainStanding(probe);
    return ref.has_value() == standing.has_value() && (!ref || (ref->hop == standing->hop && ref->before == standing->before));
  };
  std::size_t chained = 0;
  for (const Network& network : {Network::base(), Network::ethereum()}) {
    SCOPED_TRACE(network.id());
    const auto own = pointersTo([&](const RoundTrip& t) { return t.asset.network == network; });
    // One book reads the stamps and the other links the same trips afresh, so any disagreement
    // shows a stamp that does not hold for the network alone.
    const auto reading = FactBook::over(own, Calendar::utc(), carried());
    const auto linking = FactBook::over(own, Calendar::utc(), {});
    for (const RoundTrip* t : own) {
      const auto probe = FactBook::Probe::forTrip(*t);
      EXPECT_EQ(reading->chainRef(probe), linking->chainRef(probe)) << t->asset.address;
      EXPECT_TRUE(standsAsPlaced(*reading, probe)) << t->asset.address;
      EXPECT_TRUE(standsAsPlaced(*linking, probe)) << t->asset.address;
      if (t->chain && t->chain->hop > 0) ++chained;
    }
  }
  EXPECT_GE(chained, 3u) << "buys fed by earlier sales on both networks";
  // Over all trips, a flat list: the same.
  const FactBook whole(trips, Calendar::utc(), carried());
  const FactBook wholeLinked(trips, Calendar::utc(), {});
  for (const RoundTrip& t : whole.all())
    EXPECT_EQ(whole.chainRef(FactBook::Probe::forTrip(t)), wholeLinked.chainRef(FactBook::Probe::forTrip(t)));

  // Without the buy, the sales' proceeds lapse before the onward buy: it heads a chain of
  // its own then, fed by nothing.
  const auto some = pointersTo([&](const RoundTrip& t) { return t.asset.network == Network::base() && &t != &trips[4]; });
  const auto linked = FactBook::over(some, Calendar::utc(), {});
  const RoundTrip& stamped = trips[5];
  ASSERT_EQ(stamped.asset.address, "0xd");
  ASSERT_EQ(stamped.chain, (ChainRef{first.id(), 3, 20}));
  EXPECT_EQ(linked->chainRef(FactBook::Probe::forTrip(stamped)), (ChainRef{stamped.id(), 0, 0}));
  // A trip that is not the book's own is looked up in the book's linking, never read off
  // the trip: the buy left out is in no chain of that book.
  const auto reading = FactBook::over(some, Calendar::utc(), carried());
  // The buy does carry a stamp, so the match below shows that the stamp was passed over and not
  // merely absent.
  ASSERT_TRUE(trips[4].chain);
  EXPECT_EQ(reading->chainRef(FactBook::Probe::forTrip(trips[4])), linked->chainRef(FactBook::Probe::forTrip(trips[4])));
}

// A book made with over reads through pointers and owns no trips, so the caller's list must
// outlive it. Its answers must not depend on that difference in storage.
TEST(FactBook, ABookOverTheCallersTripsAnswersAsABuiltOne) {
  // Ties in opening and closing time, a loss of exactly 0, a transfer in and out, an open
  // position and a chain of a sale into a buy, read through a list of pointers.
  auto gift = trip("0xg", at(8, 30), at(9, 40), 15);
  gift.basisFromTransfer = true;
  auto sent = trip("0xs", at(9, 10), at(9, 50), -3);
  sent.endedByTransfer = true;
  auto buy = trip("0xb", at(9, 20), at(10), 40);
  buy.invested = 30;
  // The 0xc trip opens at 09:00 but stands after the 09:20 buy, so the list is not in opening
  // order and both books have to sort it themselves.
  const std::vector<RoundTrip> trips{trip("0xa", at(8), at(9), -20), gift, trip("0xa", at(9), at(9), 0), sent, buy,
                                     trip("0xc", at(9), at(10), -5), trip("0xa", at(9, 30), std::nullopt)};
  std::vector<const RoundTrip*> pointers;
  for (const RoundTrip& t : trips) pointers.push_back(&t);
  const FactBook built = book(trips);
  const auto over = FactBook::over(pointers, Calendar::utc(), {});

  EXPECT_EQ(&over->all()[4], &trips[4]) << "the caller's trips, not copies";
  EXPECT_EQ(addresses(over->trades()), addresses(built.trades()));
  EXPECT_EQ(addresses(over->closed()), addresses(built.closed()));
  EXPECT_EQ(addresses(over->losses().trips()), addresses(built.losses().trips()));
  EXPECT_EQ(addresses(over->wins().trips()), addresses(built.wins().trips()));
  EXPECT_EQ(over->events(), built.events());
  EXPECT_EQ(addresses(over->day(kDay)->trips), addresses(built.day(kDay)->trips));
  using C = Fact::Case;
  // These facts draw on different indexes: closes, days, tokens, open positions, chains and the
  // open book. A column holds the answers for all trips, so each comparison covers the whole list.
  for (C kind : {C::sinceLoss, C::sinceWin, C::streakLosses, C::dayPnL, C::tokenLossesToday, C::tokenSinceLoss, C::tokenHeld,
                 C::openCount, C::chainHops, C::chainPnL, C::bookEffectiveBets, C::bookMaxOverlap}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(*over->column(Fact::plain(kind)), *built.column(Fact::plain(kind)));
  }
  EXPECT_EQ(over->chainRef(FactBook::Probe::forTrip(buy)), built.chainRef(FactBook::Probe::forTrip(buy)));
  // Without this check the equality above would also hold if both books found no chain.
  EXPECT_TRUE(over->chainRef(FactBook::Probe::forTrip(buy))) << "the sale at 09:00 feeds the buy at 09:20";
  EXPECT_EQ(over->chainLapse(at(9, 30), Network::base()), built.chainLapse(at(9, 30), Network::base()));
}

// The answer is the last moment at which proceeds waiting at d still count, each sale adding 1,800
// seconds to its close. The oldest sale has lapsed, the next lasts until 12:05 and the newest
// until 12:20, so the result is 12:20.
TEST(FactBook, WhenWaitingProceedsStopCountingTowardAChain) {
  const Date d = at(12);
  const auto old = trip("0xo", d - 5'400, d - 1'860, -10);   // sold 31 minutes before
  const auto older = trip("0xn", d - 3'600, d - 1'500, -10);  // 25 minutes
  const auto newer = trip("0xm", d - 3'000, d - 600, -10);    // 10 minutes
  EXPECT_EQ(book({old, older, newer}).chainLapse(d, Network::base()), d - 600 + 1'800);
  EXPECT_EQ(book({old}).chainLapse(d, Network::base()), std::nullopt);
  auto cent = trip("0xc", d - 3'000, d - 600);
  // An amount this small is treated as nothing left, although the sale is just 10 minutes old.
  cent.proceeds = 0.01;
  EXPECT_EQ(book({cent}).chainLapse(d, Network::base()), std::nullopt) << "a cent left";
  EXPECT_EQ(book({old, older, newer}).chainLapse(d, Network::ethereum()), std::nullopt);
  EXPECT_EQ(book({trip("0xl", d + 10, d + 20)}).chainLapse(d, Network::base()), std::nullopt) << "opened after d";
}

// Many threads ask one constant book for answers it works out and caches on demand. Wrong or torn
// cache entries would show as differences from a second book with the same trips.
TEST(FactBook, CachesServeManyThreadsAtOnce) {
  std::vector<RoundTrip> trips;
  // Trips open every 400 seconds and are held for 900, so they overlap, and every third one stays
  // open. Seven addresses make tokens come back.
  for (int i = 0; i < 60; ++i) trips.push_back(trip("0x" + std::to_string(i % 7), at(6) + i * 400, i % 3 ? std::optional(at(6) + i * 400 + 900) : std::nullopt, i % 2 ? 12 : -8));
  const FactBook b = book(trips);
  const FactBook fresh = book(trips);
  std::vector<std::thread> threads;
  // Threads count their mismatches here and a single check follows after the join. The counter is
  // atomic because they all add to it.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 6; ++t) {
    // The thread number is captured by value, since the loop goes on changing its variable while
    // the thread runs. The rest is shared by reference and must live until the joins.
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < trips.size(); ++i) {
        const auto probe = FactBook::Probe::forTrip(trips[i]);
        // The gap cycles through 600, 1,200 and 1,800 seconds, shifted by thread number, so at the
        // same step the threads want different cache entries and over time collide on the same
        // ones.
        const double gap = 600.0 * (1 + (t + i) % 3);
        if (b.sessionStats(gap, probe.at) != fresh.sessionStats(gap, probe.at)) ++mismatches;
        if (b.chainRef(probe) != fresh.chainRef(probe)) ++mismatches;
        if (b.bookFacts(probe) != fresh.bookFacts(probe)) ++mismatches;
        b.storeColumn(Fact::sessionTrades(gap), {static_cast<double>(i)});
        // Several threads store different values under the same key, so whose value is found is
        // not settled. What must hold is that an entry is there once this thread has stored one.
        if (b.cachedColumn(Fact::sessionTrades(gap)) == nullptr) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace qx
