// The process-wide list of the four most recently built fact books.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FactBookTrips.h"
#include "Records/PoolTape.h"
#include "Rules/FactBook.h"

namespace qx {
namespace {

using namespace qx::testing;

std::shared_ptr<const FactBook> build(const std::vector<RoundTrip>& trips, std::vector<Date> stops = {},
                                      std::map<std::string, DayLog> logs = {}, const Calendar& calendar = Calendar::utc()) {
  return FactBook::build(trips, calendar, stops, logs);
}

TEST(SharedFactBooks, EqualInputSharesOneBook) {
  const std::vector<RoundTrip> trips{trip("0xa", at(9), at(10)), trip("0xb", at(11), std::nullopt)};
  const auto first = build(trips, {at(8)}, {{"2024-05-01", DayLog{7, 3}}});
  EXPECT_EQ(build(trips, {at(8)}, {{"2024-05-01", DayLog{7, 3}}}), first);

  struct Case {
    const char* name;
    std::shared_ptr<const FactBook> book;
  };
  auto closedLater = trips;
  closedLater[0].closedAt = at(10, 0, 1);
  auto transferred = trips;
  transferred[1].basisFromTransfer = true;
  auto betterResult = trips;
  betterResult[0].proceeds += 1;
  for (const Case& c : {Case{"a close time", build(closedLater, {at(8)}, {{"2024-05-01", DayLog{7, 3}}})},
                        Case{"a transfer flag", build(transferred, {at(8)}, {{"2024-05-01", DayLog{7, 3}}})},
                        Case{"a result", build(betterResult, {at(8)}, {{"2024-05-01", DayLog{7, 3}}})},
                        Case{"a stop start", build(trips, {at(8, 0, 1)}, {{"2024-05-01", DayLog{7, 3}}})},
                        Case{"a mood", build(trips, {at(8)}, {{"2024-05-01", DayLog{7, 4}}})},
                        Case{"a time zone", build(trips, {at(8)}, {{"2024-05-01", DayLog{7, 3}}}, Calendar("Europe/Berlin"))}}) {
    EXPECT_NE(c.book, first) << c.name;
  }
}

TEST(SharedFactBooks, EqualKeysAreTakenAsEqualInput) {
  // What the key leaves out (a mark price, a price path, notes) is not read for a new book:
  // a call whose trips differ only there gets the earlier book, and with it the earlier trips.
  const std::vector<RoundTrip> trips{trip("0xa", at(10), std::nullopt), trip("0xp", at(12), std::nullopt)};
  const auto first = build(trips);
  auto marked = trips;
  marked[0].markPrice = 2.5;
  const auto second = build(marked);
  EXPECT_EQ(second, first);
  EXPECT_FALSE(second->all()[0].markPrice);
}

TEST(SharedFactBooks, AChangedOpenPositionGivesAFreshBook) {
  // The open-book facts read each open position's fills and amounts: a second check right
  // after the trader adds to a position (same trip id, same open time, no sale) must judge
  // the new exposure, not the book built before the buy.
  const auto probed = trip("0xp", at(12), std::nullopt);
  auto held = trip("0xa", at(9), std::nullopt);
  // A pool that gives back less the more is sold into it, so the haircut grows with the size.
  PoolTape pool;
  pool.kind = PoolTape::Kind::v2;
  pool.complete = true;
  pool.swaps = {PoolSwap{.time = at(8), .token = 1'000, .cash = 50}};
  held.tape = pool;
  const std::vector<RoundTrip> trips{held, probed};
  const auto first = build(trips);
  const auto probe = FactBook::Probe::forTrip(probed);
  struct Case {
    const char* name;
    std::function<void(RoundTrip&)> change;
  };
  const Case cases[] = {
      {"an added buy",
       [](RoundTrip& t) {
         Fill more = t.fills[0];
         more.time = at(11);
         more.qty = 30;
         more.usd = 300;
         t.fills.push_back(more);
         t.invested += 300;
         t.peak += 30;
       }},
      {"a buy whose amounts were read again",
       [](RoundTrip& t) {
         t.fills.edit()[0].qty = 40;
         t.fills.edit()[0].usd = 400;
         t.invested = 400;
         t.peak = 40;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto changed = trips;
    c.change(changed[0]);
    const auto second = build(changed);
    EXPECT_NE(second, first);
    const auto haircut = [&probe](const FactBook& book) { return book.bookFacts(probe).at(Fact::plain(Fact::Case::bookHaircut)); };
    const FactBook fresh(changed, Calendar::utc(), {});
    EXPECT_EQ(haircut(*second), haircut(fresh));
    EXPECT_GT(haircut(*second), haircut(*first)) << "more held loses more on the way out";
  }
}

TEST(SharedFactBooks, DayLogsHashInKeyOrderAndStopStartsInTheirOrder) {
  const std::vector<RoundTrip> trips{trip("0xa", at(9), at(10))};
  std::map<std::string, DayLog> forward, backward;
  forward.emplace("2024-05-01", DayLog{7, std::nullopt});
  forward.emplace("2024-05-02", DayLog{std::nullopt, 2});
  backward.emplace("2024-05-02", DayLog{std::nullopt, 2});
  backward.emplace("2024-05-01", DayLog{7, std::nullopt});
  EXPECT_EQ(build(trips, {}, forward), build(trips, {}, backward));
  const auto inOrder = build(trips, {at(1), at(2)});
  const auto reversed = build(trips, {at(2), at(1)});
  EXPECT_NE(inOrder, reversed);
  EXPECT_EQ(inOrder->stopStarts(), reversed->stopStarts()) << "the books hold the same sorted stop starts";
  // A day log with a sleep of 0 is not one without sleep, nor is −0 apart from 0.
  EXPECT_NE(build(trips, {}, {{"2024-05-01", DayLog{0.0, std::nullopt}}}), build(trips, {}, {{"2024-05-01", DayLog{}}}));
  EXPECT_EQ(build(trips, {}, {{"2024-05-01", DayLog{-0.0, std::nullopt}}}), build(trips, {}, {{"2024-05-01", DayLog{0.0, std::nullopt}}}));
}

TEST(SharedFactBooks, TheFourNewestAreKept) {
  std::vector<std::vector<RoundTrip>> inputs;
  for (int i = 0; i < 5; ++i) inputs.push_back({trip("0xa", at(9 + i), std::nullopt)});
  std::vector<std::shared_ptr<const FactBook>> books;
  for (const auto& input : inputs) books.push_back(build(input));  // A, B, C, D, E
  EXPECT_EQ(build(inputs[4]), books[4]);
  EXPECT_EQ(build(inputs[1]), books[1]) << "B is the oldest kept, and a hit leaves it oldest";
  const auto againA = build(inputs[0]);
  EXPECT_NE(againA, books[0]) << "A was evicted";
  EXPECT_NE(build(inputs[1]), books[1]) << "building A again evicted B";
  EXPECT_EQ(books[0]->all().size(), 1u) << "an evicted book lives on while held";
  EXPECT_FALSE(againA->isAppending());
}

TEST(SharedFactBooks, ForgettingLetsTheKeptTripsGo) {
  // A kept book holds its own copies of the trips, and through them what they share: after
  // the review that built it, its pool tapes would stay alive beside the next review's.
  auto pool = std::make_shared<const PoolTape>(PoolTape{.pool = "pool-0xa", .swaps = {PoolSwap{.time = at(8)}}});
  const std::weak_ptr<const PoolTape> watched = pool;
  {
    std::vector<RoundTrip> given{trip("0xa", at(9), at(10)), trip("0xb", at(11), std::nullopt)};
    given[0].tape = Boxed<PoolTape>(std::move(pool));
    (void)FactBook::build(std::move(given), Calendar::utc(), {}, {});
  }
  const std::vector<RoundTrip> kept{trip("0xc", at(13), at(14))};
  const auto stillHeld = build(kept);
  EXPECT_FALSE(watched.expired()) << "the kept book holds the tape";

  FactBook::forgetBuilt();
  EXPECT_TRUE(watched.expired());
  ASSERT_EQ(stillHeld->all().size(), 1u) << "a book a caller holds stays whole";
  EXPECT_EQ(stillHeld->all()[0].asset.address, "0xc");
  const auto rebuilt = build(kept);
  EXPECT_NE(rebuilt, stillHeld) << "the same input is built again";
  EXPECT_EQ(rebuilt->all().size(), stillHeld->all().size());
  EXPECT_EQ(build(kept), rebuilt) << "and kept again";
}

}  // namespace
}  // namespace qx
