#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Reports/Controls.h"
#include "Sample/Sample.h"
#include "Sample/SampleKept.h"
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

TEST(SampleKeptControls, ControlsLetGoAreMadeWholeAgainFromTheKeptForm) {
  const SampleSource source(sample_test::todaysSample());
  Controls::Ask young{.chain = "solana", .entry = 1'749'000'000, .hold = 86'400, .ageLo = 0, .ageHi = 3'600,
                      .minUSD = 100};
  Controls::Ask older = young;
  older.ageLo = 3'600;
  older.ageHi = 21'600;
  const Controls::Map made = Sample::controls({young, older});
  auto first = source.madeUpControls({young, older});
  first.reset();
  // No caller holds them now: the same asks get the same controls, made whole anew.
  const auto again = source.madeUpControls({young, older});
  EXPECT_EQ(*again, made);
  EXPECT_EQ(source.madeUpControls({young, older}), again);  // held, and so handed out as it is
}

TEST(SampleKeptControls, TheKeptFormGivesBackEachAsksPricesQuietControlsAndNames) {
  KeptControls kept;
  kept.reserve(2);
  std::array<KeptControls::Prices, KeptControls::kPerAsk> prices{};
  for (std::size_t w = 0; w < prices.size(); ++w) prices[w] = {0.001 * static_cast<double>(w + 1), 0.5 + static_cast<double>(w)};
  // Keys in order; the first ask's controls 0 and 29 are quiet, none of the second's.
  kept.add("base|1|60||||1|100", 7, prices, (std::uint32_t{1} << 29) | 1U);
  kept.add("solana|2|60||||1|100", 99'999, prices, 0);
  const Controls::Map map = kept.controls();
  ASSERT_EQ(map.size(), 2u);
  const auto& first = map.at("base|1|60||||1|100");
  const auto& second = map.at("solana|2|60||||1|100");
  ASSERT_EQ(first.size(), KeptControls::kPerAsk);
  ASSERT_EQ(second.size(), KeptControls::kPerAsk);
  for (std::size_t w = 0; w < KeptControls::kPerAsk; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(first[w].entryPrice, prices[w].entry);
    EXPECT_EQ(first[w].exitPrice, w == 0 || w == 29 ? std::nullopt : std::optional<double>(prices[w].exit));
    EXPECT_EQ(second[w].exitPrice, std::optional<double>(prices[w].exit));
    EXPECT_EQ(first[w].token, "SampleControl" + std::to_string(w) + "-7");
    EXPECT_EQ(second[w].token, "SampleControl" + std::to_string(w) + "-99999");
  }
  EXPECT_TRUE(KeptControls().controls().empty());
}

}  // namespace sample_kept_controls_tests
}  // namespace
}  // namespace qx
