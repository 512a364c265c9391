#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/BatchShuffle.h"
#include "Foundation/LaneWidth.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Sample/SampleDraws.h"

namespace qx {
namespace {

TEST(SampleDraws, FirstShuffledPicksWhatAWholeShuffleWouldAndLeavesTheGeneratorAsItDoes) {
  struct Fit {
    const char* name;
    std::function<bool(std::size_t, std::size_t)> fits;  // position, count
  };
  const std::vector<Fit> fits{
      {"none", [](std::size_t, std::size_t) { return false; }},
      {"any", [](std::size_t, std::size_t) { return true; }},
      {"the middle one", [](std::size_t position, std::size_t count) { return position == count / 2; }},
      {"the last one", [](std::size_t position, std::size_t count) { return position + 1 == count; }},
      {"even ones past a third",
       [](std::size_t position, std::size_t count) { return position % 2 == 0 && 3 * position > count; }},
  };
  // A generator whose k-th draw is 0 redraws there for every bound that is no power of two,
  // so the last two seeds put a redraw early in, and deep into, the draws after the pick.
  constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ULL;  // what each draw adds to the state
  const std::initializer_list<std::uint64_t> seeds{1, 0x4C6F6F6B73, 0 - 5 * kStep, 0 - 300 * kStep};
  for (const std::size_t count : {0, 1, 2, 3, 7, 64, 1000}) {
    // One picker over every seed and fit in turn: each pick starts from an unshuffled table
    // whatever the picks before it swapped.
    sample_draws::FirstShuffled picker(count);
    for (const std::uint64_t seed : seeds) {
      for (const auto& fit : fits) {
        SCOPED_TRACE(testing::Message() << fit.name << ", " << count << " items, seed " << seed);
        SplitMix64 whole(seed);
        std::vector<std::size_t> items(count);
        std::iota(items.begin(), items.end(), std::size_t{0});
        Stats::shuffle(std::span<std::size_t>(items), whole);
        const auto found =
            std::find_if(items.begin(), items.end(), [&](std::size_t item) { return fit.fits(item, count); });
        const std::optional<std::size_t> expected =
            found == items.end() ? std::nullopt : std::optional<std::size_t>(*found);

        SplitMix64 lazy(seed);
        EXPECT_EQ(sample_draws::firstShuffled(count, lazy, [&](std::size_t item) { return fit.fits(item, count); }),
                  expected);
        SplitMix64 reused(seed);
        EXPECT_EQ(picker(reused, [&](std::size_t item) { return fit.fits(item, count); }), expected);
        EXPECT_EQ(reused, whole);
        // Started a few draws before the seed, as a picker made before other draws is.
        SplitMix64 moved(seed);
        sample_draws::FirstShuffled skipping(count, SplitMix64(seed - 3 * kStep));
        EXPECT_EQ(skipping(moved, [&](std::size_t item) { return fit.fits(item, count); }), expected);
        EXPECT_EQ(moved, whole);

        EXPECT_EQ(lazy, whole);
        EXPECT_EQ(lazy.next(), whole.next());
      }
    }
  }
}

TEST(SampleDraws, AShuffleTailEndsWhereItsDrawsOneByOneDoEitherWay) {
  // Draws of 0 redraw for every bound that is no power of two: these seeds put one in the
  // first stretch, in a stretch deep in a long tail, in the last whole stretch of a short
  // one, and in the few draws past the last whole stretch.
  constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ULL;
  struct Case {
    std::uint64_t seed;
    std::uint64_t from;
  };
  const std::initializer_list<Case> cases{
      {1, 0},          {1, 1},           {1, 2},           {7, 8},           {7, 9},
      {7, 40},         {0x4C6F6F6B73, 5'000}, {0 - 3 * kStep, 5'000}, {0 - 2'001 * kStep, 5'000},
      {0 - 30 * kStep, 40}, {0 - 36 * kStep, 40}, {0 - 34 * kStep, 41},
  };
  for (const auto& [seed, from] : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", from " << from);
    SplitMix64 oneByOne(seed);
    for (std::uint64_t bound = from; bound >= 2; --bound) oneByOne.nextBelow(bound);
    for (const bool wide : {false, true}) {
      SplitMix64 tail(seed);
      Stats::drawShuffle(from, tail, wide ? LaneWidth::widest : LaneWidth::one);
      EXPECT_EQ(tail, oneByOne) << (wide ? "wide" : "narrow");
    }
  }
}

TEST(SampleDraws, RedrawsUndoTheMixing) {
  for (const std::uint64_t state : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x4C6F6F6B73},
                                    ~std::uint64_t{0}, std::uint64_t{1} << 63, std::uint64_t{0x9E3779B97F4A7C15}}) {
    EXPECT_EQ(sample_draws::Redraws::unmixed(SplitMix64::mixed(state)), state) << state;
  }
}

TEST(SampleDraws, RedrawsMoveOnAsADrawnShuffleDoes) {
  __extension__ using Wide = unsigned __int128;
  constexpr std::uint64_t kStep = SplitMix64::kStep;
  // Draws that `nextBelow` draws again, found apart from `Redraws`: for each q below the
  // bound, the least z with z·bound ≥ q·2⁶⁴ leaves z·bound − q·2⁶⁴ below the bound, and
  // draws again where that is below 2⁶⁴ mod bound. The first two and the last two of them
  // by that remainder, the order `Redraws` goes through them in (so that they come at
  // either end of its lanes), for odd bounds and bounds of a few twos and of many.
  const auto redrawn = [](std::uint64_t bound) {
    std::vector<std::uint64_t> all;
    const std::uint64_t threshold = (0 - bound) % bound;
    for (std::uint64_t q = 0; q < bound; ++q) {
      const Wide floor = (static_cast<Wide>(q) << 64) / bound;
      const Wide z = floor * bound == static_cast<Wide>(q) << 64 ? floor : floor + 1;
      if (static_cast<std::uint64_t>(z * bound) < threshold) all.push_back(static_cast<std::uint64_t>(z));
    }
    std::sort(all.begin(), all.end(), [&](std::uint64_t a, std::uint64_t b) { return a * bound < b * bound; });
    if (all.size() > 4) all.erase(all.begin() + 2, all.end() - 2);
    return all;
  };
  struct Case {
    std::size_t count;    // the shuffle's items
    std::uint64_t bound;  // the bound of the draw that draws again
  };
  // Bounds 107 and 94 (two lifts) have 92 and 36 such draws, a whole number of eights and a
  // four: their last ones are found four at a time after the eights. Bounds 29 and 114 (two
  // lifts) have 24 and 56 a lift, sixteens and an eight: in eight lanes their last ones are
  // found eight at a time after the sixteens.
  const std::initializer_list<Case> cases{{3, 3},     {40, 40},   {40, 3},    {40, 39},   {1'000, 999},
                                          {100, 96},  {1'000, 7}, {700, 640}, {997, 997}, {120, 107},
                                          {100, 94},  {100, 29},  {120, 114}};
  for (const auto& [count, bound] : cases) {
    const auto values = redrawn(bound);
    ASSERT_FALSE(values.empty()) << bound;
    for (const std::uint64_t z : values) {
      SCOPED_TRACE(testing::Message() << count << " items, bound " << bound << ", draw " << z);
      // The draw against `bound` is the shuffle's (count − bound + 1)-th.
      const std::uint64_t state = sample_draws::Redraws::unmixed(z) - (count - bound + 1) * kStep;
      SplitMix64 check(state + (count - bound) * kStep);
      const auto low = static_cast<std::uint64_t>(static_cast<Wide>(check.next()) * bound);
      ASSERT_LT(low, (0 - bound) % bound) << "the planted draw is drawn again";
      SplitMix64 drawn(state);
      Stats::drawShuffle(count, drawn);
      ASSERT_NE(drawn.state, state + (count - 1) * kStep) << "one draw more";
      for (const std::uint64_t before : {std::uint64_t{17}, std::uint64_t{1} << 40}) {
        for (const LaneWidth width : {LaneWidth::widest, LaneWidth::four, LaneWidth::one}) {
          const sample_draws::Redraws redraws(state - before * kStep, count, width);
          SplitMix64 moved(state);
          redraws.drawShuffle(count, moved);
          EXPECT_EQ(moved, drawn) << before << " draws after the start, " << lanesOf(width) << " lanes";
        }
      }
    }
  }
  // Without a draw that draws again, and for shuffles the places do not reach: longer than
  // the bounds looked at, or past the draws kept.
  const std::initializer_list<std::pair<std::size_t, std::uint64_t>> plain{
      {0, 0}, {1, 0}, {2, 0}, {500, 0}, {500, 1'000}, {800, 0}, {500, std::uint64_t{1} << 48}};
  for (const auto& [count, before] : plain) {
    SCOPED_TRACE(testing::Message() << count << " items, " << before << " draws after the start");
    const SplitMix64 start(0x4C6F6F6B73);
    SplitMix64 drawn = start;
    Stats::drawShuffle(count, drawn);
    for (const LaneWidth width : {LaneWidth::widest, LaneWidth::four, LaneWidth::one}) {
      const sample_draws::Redraws redraws(start.state - before * kStep, 600, width);
      SplitMix64 moved = start;
      redraws.drawShuffle(count, moved);
      EXPECT_EQ(moved, drawn) << lanesOf(width) << " lanes";
    }
  }
}

TEST(SampleDraws, TimeOrderIsTheStableSortByTime) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double t = 1'750'032'000.25;
  // Months of times with fractions, many of them repeated: every low digit differs, the
  // high ones are shared.
  std::vector<Date> months;
  SplitMix64 generator(7);
  for (int k = 0; k < 5'000; ++k) months.push_back(t - Stats::unit(generator) * 6'500'000);
  for (int k = 0; k < 2'000; ++k) months.push_back(months[static_cast<std::size_t>(k) * 2]);
  // Whole seconds shared by many times with fractions, in runs short and long.
  std::vector<Date> crowded;
  for (int k = 0; k < 3'000; ++k) {
    const double second = std::floor(Stats::unit(generator) * (k < 2'000 ? 900 : 40));
    crowded.push_back(t + second + (k % 3 == 0 ? 0.0 : Stats::unit(generator)));
  }
  // With a few times decades earlier, the times' bits and places no longer fit one number.
  std::vector<Date> decades = months;
  for (std::size_t k = 0; k < decades.size(); k += 500) decades[k] = 1e6 + static_cast<double>(k);
  // Times of every size and sign, too many of them to sort but by `<`.
  std::vector<Date> everything;
  for (int k = 0; k < 3'000; ++k) {
    everything.push_back(std::ldexp(Stats::unit(generator) - 0.5, static_cast<int>(generator.next() % 2'000) - 1'000));
  }
  everything.push_back(kInf);
  everything.push_back(-kInf);
  struct Case {
    const char* name;
    std::vector<Date> times;
  };
  const std::vector<Case> cases{
      {"none", {}},
      {"one", {t}},
      {"ties keep their order", {t, t - 1, t, t - 1, t}},
      {"minus zero ties with zero", {0.0, -0.0, 5e-324, -0.0, 0.0, -5e-324}},
      {"minus zero ties with zero, far from others", {0.0, -0.0, 1, -0.0, 0.0, -1}},
      {"either sign and the infinities",
       {-t, kInf, t, -kInf, -1e-300, 1e-300, -t, 5e-324, -5e-324}},
      {"either sign, near zero", {-1e-300, 1e-300, 5e-324, -5e-324, 0.0, -5e-324}},
      {"a last bit apart", {std::nextafter(t, kInf), t, std::nextafter(t, 0.0), t}},
      {"with a time that is not a number", {t, kNaN, t - 1, t - 2, kNaN, t}},
      {"whole seconds crowded with times", crowded},
      {"months", months},
      {"months and a few decades before", decades},
      {"every size and sign", everything},
  };
  for (const auto& [name, times] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::pair<Date, std::size_t>> keyed;
    for (std::size_t k = 0; k < times.size(); ++k) keyed.emplace_back(times[k], k);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::size_t> expected;
    for (const auto& [at, k] : keyed) expected.push_back(k);
    EXPECT_EQ(sample_draws::timeOrder(times), expected);
  }
}

TEST(SampleDraws, JoinedTextsKeepOnlyTheRoomTheirLettersNeed) {
  const std::string number = "123456";
  const std::string signature(40, 'a');
  struct Case {
    std::initializer_list<std::string_view> parts;
    std::string expected;
  };
  // Lengths on either side of the inline room and of twice it, where appending rounds up.
  const std::initializer_list<Case> cases{
      {{}, ""},
      {{"Sample", "", "Neighbor"}, "SampleNeighbor"},
      {{"SampleNeighbor", number}, "SampleNeighbor123456"},
      {{"SampleControl29", "-", "12345"}, "SampleControl29-12345"},
      {{"5xYz", signature, ".in", "12"}, "5xYz" + signature + ".in12"},
  };
  for (const auto& [parts, expected] : cases) {
    const std::string text = sample_draws::joined(parts);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.capacity(), std::max(text.size(), std::string().capacity())) << text;
  }
}

}  // namespace
}  // namespace qx
