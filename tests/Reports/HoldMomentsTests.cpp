#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Reports/HoldMap.h"

namespace qx {
namespace {

using ID = HoldReport::Moment::ID;

HoldReport::Moment moment(std::string trip, std::int64_t tick) {
  HoldReport::Moment m;
  m.id = {std::move(trip), tick};
  return m;
}

/// Moments on trips a, b and d (c has none), in an order unlike the list's.
HoldReport report() {
  HoldReport r;
  r.moments = {moment("d", 0), moment("b", 7), moment("a", 3), moment("b", 2), moment("zz", 1)};
  return r;
}

std::optional<ID> stepped(const HoldReport& r, std::optional<ID> from, std::optional<std::string> cursor,
                          const std::vector<std::string>& rows, bool forward) {
  const auto next = HoldMap::step(r, from, cursor, rows, forward);
  if (!next) return std::nullopt;
  return next->id;
}

TEST(HoldMoments, StepWalksTheListedRowsInRowThenTickOrderWithoutWrapping) {
  const HoldReport r = report();
  const std::vector<std::string> rows = {"a", "b", "c", "d", "a"};  // a listed twice keeps its first place
  struct Row {
    std::optional<ID> from;
    std::optional<std::string> cursor;
    bool forward;
    std::optional<ID> expected;
  };
  const std::vector<Row> table = {
      {ID{"a", 3}, std::nullopt, true, ID{"b", 2}},
      {ID{"b", 2}, std::nullopt, true, ID{"b", 7}},
      {ID{"b", 7}, std::nullopt, true, ID{"d", 0}},
      {ID{"d", 0}, std::nullopt, true, std::nullopt},  // the last: no wrap-around
      {ID{"a", 3}, std::nullopt, false, std::nullopt},  // the first
      {ID{"d", 0}, std::nullopt, false, ID{"b", 7}},
      // A moment that left the list falls back to the cursor rule.
      {ID{"zz", 1}, std::string("c"), true, ID{"d", 0}},  // the next row below with a moment
      {ID{"zz", 1}, std::string("c"), false, ID{"b", 7}},
      {std::nullopt, std::string("b"), true, ID{"b", 2}},
      {std::nullopt, std::string("b"), false, ID{"b", 7}},
      {std::nullopt, std::string("gone"), true, ID{"a", 3}},  // no usable cursor: the ends
      {std::nullopt, std::nullopt, false, ID{"d", 0}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE((row.from ? row.from->trip : "-") + "/" + row.cursor.value_or("-") + (row.forward ? " fwd" : " back"));
    EXPECT_EQ(stepped(r, row.from, row.cursor, rows, row.forward), row.expected);
  }
  EXPECT_EQ(stepped(r, std::nullopt, std::string("x"), {"a", "x"}, true), std::nullopt);  // nothing below x
}

TEST(HoldMoments, StepFindsNothingWithoutRowsOrWithoutMomentsOnThem) {
  const HoldReport r = report();
  EXPECT_FALSE(HoldMap::step(r, std::nullopt, std::nullopt, {}, true));
  EXPECT_FALSE(HoldMap::step(r, ID{"a", 3}, std::string("c"), {"c", "e"}, false));
}

class HoldLines : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
};

HoldReport::Tick tick(HoldReport::Verdict verdict, std::optional<HoldReport::Sale> sale = std::nullopt) {
  HoldReport::Tick t;
  t.held = 10;
  t.mark = 2;
  t.sellNow = 20;  // selling now returns 0 %
  t.sale = sale;
  t.verdict = verdict;
  return t;
}

HoldReport::Read read(double median, double mean, double edge) {
  return HoldReport::Read{30, 24, 5, median, mean, edge};
}

TEST_F(HoldLines, OneSentenceWithoutAReadAndFourOrFiveWithOne) {
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::notEnough(0))),
            std::vector<std::string>{"Vornacle needs 20 earlier trades with a spot like this; only found 0."});
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::notEnough(19))).front(),
            "Vornacle needs 20 earlier trades with a spot like this; only found 19.");

  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::sell(read(-0.2, 0.05, -3.25)))),
            (std::vector<std::string>{"You hit a spot like this in 30 earlier trades.",
                                      "From there, 24 of the 30 did worse than selling then.",
                                      "Their median result was −20%.",
                                      "A few big winners pull their average to +5%.",
                                      "You kept the tokens. The expected cost is $3.25."}));
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::hold(read(0.3, -0.01, 5)))),
            (std::vector<std::string>{"You hit a spot like this in 30 earlier trades.",
                                      "From there, 5 of the 30 did better than selling then.",
                                      "Their median result was +30%.",
                                      "A few big losses drag their average to −1%.",
                                      "You kept the tokens."}));
  // A median equal to selling now: no skew sentence.
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::even(read(0, -0.4, 1)))),
            (std::vector<std::string>{"You hit a spot like this in 30 earlier trades.",
                                      "From there, 24 did worse and 5 did better than selling then.",
                                      "Their median result was 0%.", "You kept the tokens."}));
  // Several look-alike moments from one earlier trade: the first sentence counts the moments
  // and the trades apart, as the chip of those trades counts them; as many trades as moments
  // read as before.
  HoldReport::Read fromFew = read(0.3, -0.01, 5);
  fromFew.trips = 6;
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::hold(fromFew))).front(),
            "You hit a spot like this 30 times in 6 earlier trades.");
  fromFew.trips = 1;
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::hold(fromFew))).front(),
            "You hit a spot like this 30 times in 1 earlier trade.");
  fromFew.trips = 30;
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::hold(fromFew))).front(),
            "You hit a spot like this in 30 earlier trades.");
}

TEST_F(HoldLines, ASaleIsPricedOnlyWhenHoldingWasExpectedToBringMoreThanItsNet) {
  // Holding 4 tokens at $2 with a mean of +50 % was expected to bring $12.
  const HoldReport::Verdict hold = HoldReport::Verdict::hold(read(0.4, 0.5, 10));
  EXPECT_EQ(HoldMap::lines(tick(hold, HoldReport::Sale{4, 9})).back(), "You sold. The expected cost is $3.00.");
  EXPECT_EQ(HoldMap::lines(tick(hold, HoldReport::Sale{4, 12})).back(), "You sold.");
  EXPECT_EQ(HoldMap::lines(tick(HoldReport::Verdict::sell(read(-0.4, -0.5, -10)), HoldReport::Sale{4, 9})).back(),
            "You sold.");
  // With nothing held, selling now counts as a return of 0.
  HoldReport::Tick empty = tick(HoldReport::Verdict::sell(read(-0.1, 0.2, -1)));
  empty.held = 0;
  EXPECT_EQ(HoldMap::lines(empty)[3], "A few big winners pull their average to +20%.");
}

}  // namespace
}  // namespace qx
