/*
 * Checks the five HalfCent comparisons against one table, where each row gives an amount and the
 * answer expected from each comparison.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Foundation/HalfCent.h"

namespace qx {
namespace {
namespace half_cent_tests {  // the file's own names, apart from its folder's in the unity build

TEST(HalfCent, EachTestCountsHalfACentAlikeWhicheverSideTheFloatsCarryIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double amount;
    // The first three include half a cent itself, on the plus side, the minus side or either; the
    // last two need clearly more than half a cent.
    bool atLeast, atMostMinus, away, above, belowMinus;
  };
  // Subtraction leaves 10.005 − 10 slightly over 0.005 and 100.005 − 100 slightly under, yet both
  // must answer as exactly 0.005 does. The tolerance has to stay well below 0.0001, since 0.0049
  // and 0.0051 must still fall on their own sides. Not a number answers false throughout.
  const Row rows[] = {
      {"exactly half a cent", 0.005, true, false, true, false, false},
      {"10.005 − 10, a hair over", 10.005 - 10, true, false, true, false, false},
      {"100.005 − 100, a hair under", 100.005 - 100, true, false, true, false, false},
      {"half a cent lost", -0.005, false, true, true, false, false},
      {"10.00 − 10.005, a hair more lost", 10.00 - 10.005, false, true, true, false, false},
      {"100 − 100.005, a hair less lost", 100 - 100.005, false, true, true, false, false},
      {"under half a cent", 0.0049, false, false, false, false, false},
      {"over half a cent", 0.0051, true, false, true, true, false},
      {"more than half a cent lost", -0.0051, false, true, true, false, true},
      {"zero", 0, false, false, false, false, false},
      {"not a number", nan, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HalfCent::atLeast(row.amount), row.atLeast);
    EXPECT_EQ(HalfCent::atMostMinus(row.amount), row.atMostMinus);
    EXPECT_EQ(HalfCent::away(row.amount), row.away);
    EXPECT_EQ(HalfCent::above(row.amount), row.above);
    EXPECT_EQ(HalfCent::belowMinus(row.amount), row.belowMinus);
  }
}

}  // namespace half_cent_tests
}  // namespace
}  // namespace qx
