// The review bench: its stages in their order, one stage for a step reported many times in a
// row, the time before the first report in no step, and a whole bench run of a small
// synthetic trader through the sample's own review object.

#include "Sample/ReviewBench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <thread>

#include "Records/RuleFile.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace review_bench_tests {

using namespace std::chrono_literals;

/// 2025-06-16 09:00 UTC.
constexpr Date kNow = 1'750'064'400;

// The stages a run must end with, in this order, whatever the review reported. Two tests compare
// the tail of the stage list with it, so a follow-up that is added, renamed or moved has to change
// here too.
const std::vector<std::string> kFollowUps{"rule book", "holds", "ev", "check-in", "standing", "written rules",
                                          "shadow books"};

std::vector<std::string> namesOf(const std::vector<ReviewBench::Stage>& stages) {
  std::vector<std::string> names;
  for (const auto& stage : stages) names.push_back(stage.name);
  return names;
}

// Sets the step alone and leaves every other field at its default, since these tests look only at
// which step is reported and when.
ReviewProgress at(ReviewProgress::Step step) {
  ReviewProgress progress;
  progress.step = step;
  return progress;
}

TEST(ReviewBenchTest, StagesComeInTheirOrderWithRepeatsOfAStepMerged) {
  const Sample sample = Sample::synthetic(0, 1, 5, kNow, Calendar::utc());
  test::FakeClock clock{kNow};
  struct Case {
    std::vector<ReviewProgress::Step> reported;
    std::vector<std::string> steps;
  };
  // Only neighbours merge: reading, fees, fees, reading, testing gives four steps, because the
  // second reading comes after fees and opens a stage of its own. With nothing reported, the
  // follow-ups come straight after the whole review.
  const std::vector<Case> cases{
      {{}, {}},
      {{ReviewProgress::Reading{}, ReviewProgress::Reading{}, ReviewProgress::Reading{}}, {"reading"}},
      {{ReviewProgress::Reading{}, ReviewProgress::Fees{}, ReviewProgress::Fees{}, ReviewProgress::Reading{},
        ReviewProgress::Testing{}},
       {"reading", "fees", "reading", "testing"}},
  };
  for (const auto& c : cases) {
    const auto result = ReviewBench::run(
        sample, Calendar::utc(),
        [&](const ReviewProgress::Handler& progress) {
          for (const auto& step : c.reported) progress(at(step));
          return Review{};
        },
        clock);
    std::vector<std::string> expected{"review"};
    expected.insert(expected.end(), c.steps.begin(), c.steps.end());
    expected.insert(expected.end(), kFollowUps.begin(), kFollowUps.end());
    EXPECT_EQ(namesOf(result.stages), expected);
    for (const auto& stage : result.stages) EXPECT_GE(stage.seconds, 0) << stage.name;
  }
}

TEST(ReviewBenchTest, TheLeadBeforeTheFirstReportBelongsToNoStep) {
  const Sample sample = Sample::synthetic(0, 1, 5, kNow, Calendar::utc());
  test::FakeClock clock{kNow};
  const auto result = ReviewBench::run(
      sample, Calendar::utc(),
      [](const ReviewProgress::Handler& progress) {
        // A sleep lasts at least as long as asked, so the lower bounds below hold on a slow
        // machine as well.
        std::this_thread::sleep_for(200ms);
        progress(at(ReviewProgress::Reading{}));
        std::this_thread::sleep_for(50ms);
        progress(at(ReviewProgress::Checking{}));
        return Review{};
      },
      clock);
  // Stops the test here if a stage is missing, as the lines below index the first three: the whole
  // review, then reading, then checking.
  ASSERT_GE(result.stages.size(), 3u);
  const double whole = result.stages[0].seconds;
  const double steps = result.stages[1].seconds + result.stages[2].seconds;
  // The whole holds the 200 ms lead and the steps do not, so the difference is about 0.2 s; 0.19
  // leaves 10 ms of slack. Reading runs until checking is reported, about 50 ms, and is held to
  // 0.045 in the same way.
  EXPECT_GE(whole - steps, 0.19) << "the lead of 200 ms";
  EXPECT_GE(result.stages[1].seconds, 0.045);
  EXPECT_LT(steps, whole);
}

// The exception must pass through the bench to the caller, so no half-filled result is ever
// returned.
TEST(ReviewBenchTest, AReviewThatFailsGivesNoStages) {
  const Sample sample = Sample::synthetic(0, 1, 5, kNow, Calendar::utc());
  EXPECT_THROW(ReviewBench::run(sample, Calendar::utc(),
                                [](const ReviewProgress::Handler&) -> Review { throw std::runtime_error("offline"); }),
               std::runtime_error);
}

TEST(ReviewBenchTest, ASmallTraderRunsWholeAndStillTimesTheShadowBooks) {
  test::FakeClock clock{kNow};
  auto sample = std::make_shared<const Sample>(Sample::synthetic(6, 0x5eed, 20, kNow, Calendar::utc()));
  const auto result = ReviewBench::run(sample, Calendar::utc(), clock);
  EXPECT_LT(result.review.trips.size(), 10u);
  const auto names = namesOf(result.stages);
  // More names than the review and the follow-ups means at least one step was reported. It also
  // keeps the step back from the end, two lines below, inside the list.
  ASSERT_GT(names.size(), kFollowUps.size() + 1);
  EXPECT_EQ(names.front(), "review");
  EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(kFollowUps.size()), names.end()), kFollowUps);
  // The review reported its steps, and no step follows itself.
  for (std::size_t i = 2; i + kFollowUps.size() < names.size(); ++i) EXPECT_NE(names[i], names[i - 1]);
  EXPECT_NE(std::find(names.begin(), names.end(), "reading"), names.end());
}

TEST(ReviewBenchTest, TheWrittenRulesAllRead) {
  // The length and the rule count pin the built-in text: an edit to it has to update both, and a
  // rule that no longer reads shows up as a count below ten.
  EXPECT_EQ(ReviewBench::writtenRules.size(), 596u);
  const RuleFile file = RuleFile::read(ReviewBench::writtenRules);
  EXPECT_EQ(file.rules.size(), 10u);
}

}  // namespace review_bench_tests
}  // namespace
}  // namespace qx
