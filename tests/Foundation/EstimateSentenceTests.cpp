// The sentences of an estimate: its range, and the day its effect becomes known.

#include <string>

#include <gtest/gtest.h>

#include "Foundation/Estimate.h"
#include "support/Fakes.h"

namespace qx {
namespace {

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kDay = 86400;

TEST(EstimateSentences, RangeAndKnownDay) {
  test::LocaleScope english;
  struct Case {
    double low;
    double high;
    std::string sentence;
  };
  // Half a cent earns the sign though the amount shows no cent.
  for (const Case& c : {Case{-12.5, 40, "The range is −$12.50 to +$40.00."},
                        Case{0.004, 0.005, "The range is $0.00 to +$0.00."},
                        Case{0, 250, "The range is $0.00 to +$250."}})
    EXPECT_EQ(Estimate(1, c.low, c.high, 2, false).rangeSentence(), c.sentence);

  Estimate estimate(3, -1, 5, 4, false);
  EXPECT_EQ(estimate.knownSentence(Calendar::utc()), std::nullopt);
  estimate.known = Known::notWithinYear();
  EXPECT_EQ(estimate.knownSentence(Calendar::utc()), std::nullopt);
  estimate.known = Known::by(kMonday + kDay);
  EXPECT_EQ(estimate.knownSentence(Calendar::utc()), "On Nov 14, the entire range sits above $0.");
  estimate.value = -0.5;
  EXPECT_EQ(estimate.knownSentence(Calendar::utc()), "On Nov 14, the entire range sits below $0.");
  EXPECT_EQ(estimate.knownSentence(Calendar("America/Los_Angeles")), "On Nov 13, the entire range sits below $0.");
}

}  // namespace
}  // namespace qx
