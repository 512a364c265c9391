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

/// The answers hold the map's asks and no other, each read as the map has its controls.
void expectAnswers(const Controls::Answers& answers, const Controls::Map& map) {
  ASSERT_EQ(answers.size(), map.size());
  Controls::Room room;
  for (const auto& [key, controls] : map) {
    SCOPED_TRACE(key);
    const auto at = answers.find(key);
    ASSERT_TRUE(at);
    const auto read = answers.read(*at, room);
    ASSERT_EQ(read.size(), controls.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].token, controls[i].token.view());
      EXPECT_EQ(read[i].entryPrice, controls[i].entryPrice);
      EXPECT_EQ(read[i].exitPrice, controls[i].exitPrice);
    }
  }
}

TEST(SampleKeptControls, TheSameAsksGetTheControlsMadeForThemAndOtherAsksFreshOnes) {
  const SampleSource source(sample_test::todaysSample());
  Controls::Ask young{.chain = "solana", .entry = 1'749'000'000, .hold = 86'400, .ageLo = 0, .ageHi = 3'600,
                      .minUSD = 100};
  Controls::Ask older = young;
  older.ageLo = 21'600;
  older.ageHi = std::nullopt;

  const auto first = source.madeUpControls({young, older});
  ASSERT_TRUE(first);
  expectAnswers(*first, Sample::controls({young, older}));
  EXPECT_EQ(source.madeUpControls({young, older}), first);  // kept, not made again

  // Another list, even of the same asks in another order, is made afresh and kept instead.
  const auto reordered = source.madeUpControls({older, young});
  EXPECT_NE(reordered, first);
  expectAnswers(*reordered, Sample::controls({young, older}));
  const auto one = source.madeUpControls({young});
  expectAnswers(*one, Sample::controls({young}));
  EXPECT_FALSE(one->find(older.key()));
  EXPECT_EQ(source.madeUpControls({young}), one);
  EXPECT_TRUE(source.madeUpControls({})->empty());
}

TEST(SampleKeptControls, EveryKeptAskIsFoundAtItsPlaceAndNoOtherKey) {
  // Keys in order, as a review adds them, enough that the index of them grows several times
  // on the way: every one must be found at its place, the first and the last included, and
  // nothing before, between or after them.
  KeptControls kept;
  const std::array<KeptControls::Prices, KeptControls::kPerAsk> prices{};
  std::vector<std::string> keys;
  for (int i = 0; i < 700; ++i) keys.push_back("base|" + std::to_string(1'000 + 2 * i) + "|60||||1|100");
  for (std::size_t i = 0; i < keys.size(); ++i) kept.add(keys[i], static_cast<std::uint32_t>(i), prices, 0);
  ASSERT_EQ(kept.size(), keys.size());
  Controls::Room room;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(kept.find(keys[i]), i);
    EXPECT_FALSE(kept.find(keys[i] + "0"));  // between this key and the next
    EXPECT_FALSE(kept.find(keys[i].substr(0, keys[i].size() - 1)));  // just before it
    EXPECT_EQ(kept.read(i, room)[3].token, "SampleControl3-" + std::to_string(i));
  }
  EXPECT_FALSE(kept.find("arbitrum|1|60||||1|100"));
  EXPECT_FALSE(kept.find("solana|1|60||||1|100"));
  EXPECT_FALSE(kept.find(""));
  EXPECT_FALSE(KeptControls().find(keys[0]));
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
  EXPECT_TRUE(KeptControls().empty());

  // Names end in numbers of any width, from one digit to the widest a number has, read one
  // after another into one room: each read's names are its own whole, whatever the read
  // before it left there.
  KeptControls wide;
  const std::vector<std::uint32_t> numbers{4'294'967'295U, 0, 1'234'567, 99'999, 5, 4'294'967'295U};
  for (std::size_t i = 0; i < numbers.size(); ++i)
    wide.add("base|" + std::to_string(10 + i) + "|60||||1|100", numbers[i], prices, 0);
  Controls::Room room;
  for (const std::size_t at : {0, 1, 2, 1, 3, 4, 5, 4}) {
    SCOPED_TRACE(at);
    const auto read = wide.read(at, room);
    ASSERT_EQ(read.size(), KeptControls::kPerAsk);
    for (std::size_t w = 0; w < read.size(); ++w)
      EXPECT_EQ(read[w].token, "SampleControl" + std::to_string(w) + "-" + std::to_string(numbers[at])) << w;
  }
}

}  // namespace sample_kept_controls_tests
}  // namespace
}  // namespace qx
