/*
 * Checks how a review's readings are put together from its market regimes and its open book,
 * either of which may be missing. Each part keeps its own time: regimes carry the review's, book
 * values the book's.
 */
#include "Records/BookReport.h"
#include "Records/Review.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// With neither part there are no readings at all, rather than an empty set.
TEST(ReviewReadings, RegimesAtTheReviewTimeUnderTheOpenBooksOwnReadings) {
  const Date generated = 1'700'000'000;
  const std::map<MarketFamily, Regime> regimes{{MarketFamily::solana, Regime::riskOff}, {MarketFamily::evm, Regime::chop}};
  BookReport book;
  book.at = generated - 60;  // an empty book reads zero bets, haircut and overlap
  const Fact bets = Fact::plain(Fact::Case::bookEffectiveBets);

  Review neither;
  neither.generatedAt = generated;
  EXPECT_FALSE(neither.readings().has_value());

  Review regimesOnly = neither;
  regimesOnly.regimes = regimes;
  const auto fromRegimes = regimesOnly.readings();
  ASSERT_TRUE(fromRegimes.has_value());
  EXPECT_TRUE(fromRegimes->values.empty());
  EXPECT_EQ(fromRegimes->regimes, regimes);
  EXPECT_EQ(fromRegimes->regimesAt, generated);

  Review bookOnly = neither;
  bookOnly.book = book;
  EXPECT_EQ(bookOnly.readings(), book.readings());

  Review both = regimesOnly;
  both.book = book;
  const auto merged = both.readings();
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->freshValue(bets, generated), 0.0);
  // Merging must not restamp the book's values: they stay 60 seconds older than the regimes beside
  // them.
  EXPECT_EQ(merged->times.at(bets), book.at);
  EXPECT_EQ(merged->regimes, regimes);
  EXPECT_EQ(merged->regimesAt, generated);
}

}  // namespace
}  // namespace qx
