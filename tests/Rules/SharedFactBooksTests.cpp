// The process-wide list of the four most recently built fact books.

#include <gtest/gtest.h>

#include "FactBookTrips.h"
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
  // Amounts, fills and records are not part of the key: a call whose trips differ only there
  // gets the earlier book, and with it the earlier trips' open-book facts.
  const auto probed = trip("0xp", at(12), std::nullopt);
  const std::vector<RoundTrip> trips{trip("0xa", at(10), std::nullopt), probed};
  const auto first = build(trips);
  auto resized = trips;
  resized[0].invested = 5'000;
  resized[0].fills.clear();  // with no buy the position would drop out of the open book
  const auto second = build(resized);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->all()[0].invested, 100);
  EXPECT_EQ(second->bookFacts(FactBook::Probe::forTrip(probed)).at(Fact::plain(Fact::Case::bookEffectiveBets)), 1)
      << "the book facts still come from the earlier fills";
  const FactBook fresh(resized, Calendar::utc(), {});
  EXPECT_EQ(fresh.bookFacts(FactBook::Probe::forTrip(probed)).at(Fact::plain(Fact::Case::bookEffectiveBets)), 0);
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

}  // namespace
}  // namespace qx
