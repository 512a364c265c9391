#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Habits/LineCuts.h"

namespace qx {
namespace {

using Checks::LinePlace;

TEST(LineCuts, LowerBoundsAreLateFromTheirCountAndNeverEarly) {
  const std::vector<LinePlace> places{{3000, true}, {80, true}, {80, false}, {2999, false}, {50, false}};
  const auto cuts = Checks::lineCuts(places);
  ASSERT_EQ(cuts.size(), 5u);

  struct Row {
    std::int64_t cut;
    std::vector<std::size_t> late;
    std::vector<std::size_t> early;
  };
  const std::vector<Row> expected{
      {3000, {0}, {2, 3, 4}},
      {1000, {0, 3}, {2, 4}},
      {300, {0, 3}, {2, 4}},
      {100, {0, 3}, {2, 4}},
      {50, {0, 1, 2, 3, 4}, {}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].cut);
    EXPECT_EQ(cuts[i].cut, expected[i].cut);
    EXPECT_EQ(cuts[i].late, expected[i].late);
    EXPECT_EQ(cuts[i].early, expected[i].early);
  }
}

// `late` trades at place 5,000 with result `lateEach` and `early` trades at place 10 with
// result `earlyEach`.
struct Line {
  std::vector<LinePlace> places;
  std::vector<double> results;
  void add(int count, std::int64_t place, double result, bool atLeast = false) {
    for (int i = 0; i < count; ++i) {
      places.push_back({place, atLeast});
      results.push_back(result);
    }
  }
};

TEST(LineCuts, TheLateTradesThatLoseMostWinAndTheLargerCutKeepsATie) {
  Line line;
  line.add(5, 5000, -20);
  line.add(6, 10, 5);
  // Nothing lies between 1,000 and 2,999, so 3,000 and 1,000 split alike: 3,000 is kept.
  EXPECT_EQ(Checks::lineThreshold(line.places, line.results), (Checks::LateLoss{3000, -100}));

  // Trades at place 500 that lose too make 300 the worst cut.
  line.add(5, 500, -10);
  EXPECT_EQ(Checks::lineThreshold(line.places, line.results), (Checks::LateLoss{300, -150}));
}

TEST(LineCuts, ACutNeedsFiveOnEachSideAndEarlyTradesThatDoBetter) {
  Line fourLate;  // the only losing trades are four, too few to stand for a cut
  fourLate.add(4, 5000, -100);
  fourLate.add(8, 10, 5);
  EXPECT_EQ(Checks::lineThreshold(fourLate.places, fourLate.results), std::nullopt);

  Line worseEarly;  // the late trades lose, the early ones more per trade
  worseEarly.add(5, 5000, -10);
  worseEarly.add(5, 10, -11);
  EXPECT_EQ(Checks::lineThreshold(worseEarly.places, worseEarly.results), std::nullopt);

  Line bounded;  // lower bounds below every cut but 50 sit on neither side of the others
  bounded.add(5, 5000, -10);
  bounded.add(5, 80, 30, true);
  EXPECT_EQ(Checks::lineThreshold(bounded.places, bounded.results), std::nullopt);
}

}  // namespace
}  // namespace qx
