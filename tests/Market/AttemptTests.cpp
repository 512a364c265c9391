/*
 * Checks what an Attempt derives from its list of tries and its outcome: the id, the start and
 * end, the duration, the two raises and equality. The attempts are built by hand from tries that
 * differ only in time, signature, priority and limit price, so no node or file takes part. The
 * first and last tries supply the values, and a landed outcome replaces the last try's time as the
 * end.
 */
#include "Records/Attempt.h"

#include <gtest/gtest.h>

#include "Foundation/Boxed.h"

namespace qx {
namespace {

// Priority and limit are optional because a raise must be absent when either end lacks its value.
Try tryAt(Date at, std::string txID, std::optional<double> priority, std::optional<double> limit) {
  Try one;
  one.network = Network::solana();
  one.txID = std::move(txID);
  one.at = at;
  one.wallet = "Wallet1";
  one.intent.side = OrderIntent::Side::buy;
  one.intent.token = "Mint111";
  one.intent.limitPrice = limit;
  one.fee = 0.000005;
  one.priority = priority;
  return one;
}

Attempt attemptOf(std::vector<Boxed<Try>> tries, Attempt::Outcome outcome) {
  return Attempt{.asset = AssetID::token(Network::solana(), "Mint111"), .tries = std::move(tries), .outcome = outcome};
}

TEST(Attempt, IdAndTimesFollowTheFirstTryAndTheOutcome) {
  const std::vector<Boxed<Try>> tries{tryAt(1000, "sigA", 0.001, 50), tryAt(1030, "sigB", 0.003, 60)};
  const Attempt gaveUp = attemptOf(tries, Attempt::GaveUp{});
  // The id joins the network's name and the first try's signature, so a later try added to the
  // attempt would not change it.
  EXPECT_EQ(gaveUp.id(), "solana:sigA");
  EXPECT_FALSE(gaveUp.landed());
  EXPECT_EQ(gaveUp.start(), 1000);
  EXPECT_EQ(gaveUp.end(), 1030);
  EXPECT_EQ(gaveUp.seconds(), 30);

  // A landed attempt ends at the buy, which may come after the last try.
  const Attempt landed = attemptOf(tries, Attempt::Landed{"solana:Mint111:1100.0", 1100});
  EXPECT_TRUE(landed.landed());
  EXPECT_EQ(landed.end(), 1100);
  EXPECT_EQ(landed.seconds(), 100);
}

TEST(Attempt, RaisesNeedTwoTriesBothValuesAndAPositiveFirst) {
  const Attempt twoTries = attemptOf({tryAt(0, "a", 0.001, 50), tryAt(10, "b", 0.003, 60)}, Attempt::GaveUp{});
  ASSERT_TRUE(twoTries.feeRaise());
  // The two raises use different scales. The fee raise is a ratio, 0.003 / 0.001 = 3, while the
  // limit raise is the share added, (60 − 50) / 50 = 0.2.
  EXPECT_DOUBLE_EQ(*twoTries.feeRaise(), 3.0);
  ASSERT_TRUE(twoTries.limitRaise());
  EXPECT_DOUBLE_EQ(*twoTries.limitRaise(), 0.2);

  struct Case {
    const char* name;
    std::vector<Boxed<Try>> tries;
  };
  // In each case the priority and the limit have the same defect, so both raises must be missing.
  // A first value of zero is refused because it would be the divisor.
  const Case cases[] = {
      {"one try", {tryAt(0, "a", 0.001, 50)}},
      {"first without values", {tryAt(0, "a", std::nullopt, std::nullopt), tryAt(10, "b", 0.003, 60)}},
      {"last without values", {tryAt(0, "a", 0.001, 50), tryAt(10, "b", std::nullopt, std::nullopt)}},
      {"first at zero", {tryAt(0, "a", 0, 0), tryAt(10, "b", 0.003, 60)}},
  };
  for (const auto& c : cases) {
    const Attempt attempt = attemptOf(c.tries, Attempt::GaveUp{});
    EXPECT_FALSE(attempt.feeRaise()) << c.name;
    EXPECT_FALSE(attempt.limitRaise()) << c.name;
  }
  // With a single try the start and the end are the same moment, so the duration is zero.
  EXPECT_EQ(attemptOf({tryAt(5, "a", 0.001, 50)}, Attempt::GaveUp{}).seconds(), 0);
}

TEST(Attempt, OutcomesAreEqualOnlyWithTheSameTripAndTime) {
  const std::vector<Boxed<Try>> tries{tryAt(0, "a", 0.001, 50)};
  EXPECT_EQ(attemptOf(tries, Attempt::GaveUp{}), attemptOf(tries, Attempt::GaveUp{}));
  EXPECT_EQ(attemptOf(tries, Attempt::Landed{"t", 5}), attemptOf(tries, Attempt::Landed{"t", 5}));
  // Here only the time differs and in the next line only the trip, so an equality that left out
  // either field would fail one of the two.
  EXPECT_NE(attemptOf(tries, Attempt::Landed{"t", 5}), attemptOf(tries, Attempt::Landed{"t", 6}));
  EXPECT_NE(attemptOf(tries, Attempt::Landed{"t", 5}), attemptOf(tries, Attempt::Landed{"u", 5}));
  EXPECT_NE(attemptOf(tries, Attempt::Landed{"t", 5}), attemptOf(tries, Attempt::GaveUp{}));
}

}  // namespace
}  // namespace qx
