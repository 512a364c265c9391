#include <gtest/gtest.h>

#include <vector>

#include "Reports/Controls.h"
#include "Sample/Sample.h"
#include "Sample/SampleSource.h"
#include "SampleTrips.h"

namespace qx {
namespace {
namespace sample_kept_controls_tests {

TEST(SampleKeptControls, TheSameAsksGetTheControlsMadeForThemAndOtherAsksFreshOnes) {
  const SampleSource source(sample_test::todaysSample());
  Controls::Ask young{.chain = "solana", .entry = 1'749'000'000, .hold = 86'400, .ageLo = 0, .ageHi = 3'600,
                      .minUSD = 100};
  Controls::Ask older = young;
  older.ageLo = 21'600;
  older.ageHi = std::nullopt;

  const auto first = source.madeUpControls({young, older});
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, Sample::controls({young, older}));
  EXPECT_EQ(source.madeUpControls({young, older}), first);  // kept, not made again

  // Another list, even of the same asks in another order, is made afresh and kept instead.
  const auto reordered = source.madeUpControls({older, young});
  EXPECT_NE(reordered, first);
  EXPECT_EQ(*reordered, *first);
  const auto one = source.madeUpControls({young});
  EXPECT_EQ(*one, Sample::controls({young}));
  EXPECT_EQ(source.madeUpControls({young}), one);
  EXPECT_TRUE(source.madeUpControls({})->empty());
}

}  // namespace sample_kept_controls_tests
}  // namespace
}  // namespace qx
