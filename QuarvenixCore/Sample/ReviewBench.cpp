/*
 * Runs one review of a sample with a clock around it, then runs the analyses that follow a review
 * on its outcome, and hands back the review with a list of timed stages. The first `run` wraps a
 * sample's own reviewer in a callback and passes it to the second, which does all the measuring.
 * While the review works, its progress handler collects step marks under a mutex; they become
 * stages once the review has returned. Follow-ups run afterwards one by one, so their order in the
 * list is their order of execution.
 */
#include "Sample/ReviewBench.h"

#include <array>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "Evaluation/ShadowReport.h"
#include "Records/RuleFile.h"
#include "Reports/Controls.h"
#include "Reports/EVReport.h"
#include "Reports/HoldMap.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"
#include "Rules/RuleChecker.h"
#include "Sample/SampleReviewer.h"
#include "Standings/Standing.h"

namespace qx::ReviewBench {
namespace {
namespace review_bench {

/// Seconds on a clock that keeps counting while the machine sleeps.
double benchNow() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The steps the review reported, each with when it began; a step reported again at once
/// is no new mark. Reported from whatever thread the review engine runs on.
class Marks {
 public:
  ReviewProgress::Handler handler() {
    // The handler holds a bare pointer to this object, so the marks must outlive every call the
    // review makes to it.
    return [this](const ReviewProgress& progress) {
      const auto name = stepName(progress.step);
      // Read before the lock is taken, so a wait for the mutex doesn't push the mark later.
      const double now = benchNow();
      std::lock_guard lock(mutex_);
      // Only the last mark is compared: fees, fees, pricing, fees leaves three marks, the second
      // run of fees being a stage of its own.
      if (marks_.empty() || marks_.back().first != name) marks_.emplace_back(std::string(name), now);
    };
  }
  std::vector<std::pair<std::string, double>> taken() const {
    std::lock_guard lock(mutex_);
    return marks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, double>> marks_;
};

/// Times one call as a stage; its result is dropped.
template <typename Work>
void timed(std::vector<Stage>& stages, std::string name, Work&& work) {
  const double start = benchNow();
  [[maybe_unused]] auto result = work();
  // The span ends here while `result` is still alive, so destroying it is not counted.
  stages.push_back(Stage{std::move(name), benchNow() - start});
}

}  // namespace review_bench
}  // namespace

using namespace review_bench;

std::string_view stepName(const ReviewProgress::Step& step) {
  static constexpr std::array<std::string_view, 12> names = {"fees",    "pricing", "naming",    "paths",
                                                             "linking", "reading", "matching",  "context",
                                                             "tokenAges", "market", "checking", "testing"};
  // This checks the count only; the names must also stand in the order of the variant's
  // alternatives, since the index picks them.
  static_assert(std::variant_size_v<ReviewProgress::Step> == names.size());
  return names.at(step.index());
}

Result run(std::shared_ptr<const Sample> sample, const Calendar& calendar, const Clock& clock) {
  const Sample& given = *sample;
  return run(
      given, calendar,
      [sample, &clock](const ReviewProgress::Handler& progress) {
        // Made inside the callback, so building the reviewer counts towards "review", though it
        // comes before any step is reported.
        auto made = SampleReviewer::make(sample, std::nullopt, {}, clock);
        Reviewer::Request request;
        request.pathBudget = 90;
        request.now = clock.now();
        return made.reviewer->review(Sample::wallets(), request, progress);
      },
      clock);
}

Result run(const Sample& sample, const Calendar& calendar, const Reviewing& review, const Clock& clock) {
  // 1.–4. The review, its steps marked as it reports them.
  Marks marks;
  const double start = benchNow();
  Result result;
  result.review = review(marks.handler());
  const double end = benchNow();

  // 5. One stage per mark, up to the next mark or the end of the review.
  const auto taken = marks.taken();
  result.stages.push_back(Stage{"review", end - start});
  // With the start at 0 s, marks at 2 s and 5 s and the end at 9 s, "review" is 9 s and the steps
  // 3 s and 4 s; the first 2 s belong to no step.
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const double until = i + 1 < taken.size() ? taken[i + 1].second : end;
    result.stages.push_back(Stage{taken[i].first, until - taken[i].second});
  }

  // 6. The follow-ups, each span holding only its one call.
  const auto& trips = result.review.trips;
  timed(result.stages, "rule book", [&] { return RuleBook(result.review, calendar); });
  timed(result.stages, "holds", [&] { return HoldMap::make(trips); });
  // The asks and controls are prepared outside any stage, so "ev" times the report alone.
  std::vector<Controls::Ask> asks;
  for (const auto& trip : trips)
    if (auto ask = Controls::ask(trip)) asks.push_back(std::move(*ask));
  const Controls::Map controls = Sample::controls(asks);
  timed(result.stages, "ev", [&] { return EVReport::make(trips, controls); });
  timed(result.stages, "check-in", [&] { return Adoption::checkIns(sample.adopted, trips, calendar, sample.day); });
  timed(result.stages, "standing",
        [&] { return Standings::now(sample.adopted, trips, sample.day, calendar, sample.day, std::nullopt); });

  const RuleFile file = RuleFile::read(writtenRules);
  timed(result.stages, "written rules", [&] {
    std::size_t replayed = 0;
    for (const auto& entry : file.rules)
      replayed += RuleChecker::replay(RuleSpec{entry.program}, trips, calendar, clock.now()).has_value();
    // `timed` stores what the work returns, so the lambda must return a value.
    return replayed;
  });

  // A copy, so the written rules added below never reach the sample's own list.
  std::vector<AdoptedRule> policies = sample.adopted;
  for (std::size_t i = 0; i < file.rules.size() && i < 3; ++i) {
    const RuleProgram& program = file.rules[i].program;
    policies.push_back(AdoptedRule::make("own." + program.name(), RuleSpec{program}, std::nullopt, program.name(),
                                         Advice{program.text(), "", ""}, std::floor(sample.day)));
  }
  const std::optional<CapitalFlows> capital =
      result.review.capital ? std::optional<CapitalFlows>(*result.review.capital) : std::nullopt;
  timed(result.stages, "shadow books", [&] {
    return ShadowReport::make(policies, {}, trips, capital, result.review.regimes, calendar, sample.day);
  });
  return result;
}

}  // namespace qx::ReviewBench
