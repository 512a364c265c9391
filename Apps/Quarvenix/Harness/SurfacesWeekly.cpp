// The weekly review sheet at its steps, over the last week of the sample trader's trades
// with the stretch before it to compare, as the week's note would hold it.
#include <QWidget>

#include <algorithm>

#include "Coaching/Weekly.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Weekly/WeeklyReview.h"

namespace qx::app {

namespace {

std::optional<WeekSummary> sampleWeek(const AppModel& model) {
  const auto review = *model.review;
  if (!review || review->trips.empty()) return std::nullopt;
  Date last = 0;
  for (const RoundTrip& trip : review->trips) last = std::max(last, trip.openedAt);
  const Calendar calendar = Calendar::current();
  const Date start = Weekly::week(last, calendar).start;
  const Date now = last + 86'400;
  WeekSummary week = Weekly::summary(start, 1, review->trips, *model.adopted, calendar, now);
  if (const auto before = calendar.addingDays(start, -7)) {
    const WeekSummary previous = Weekly::summary(*before, 1, review->trips, *model.adopted, calendar, now);
    if (!previous.rules.empty()) week.before = previous.counts();
  }
  return week;
}

}  // namespace

void addWeeklySurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  using Step = WeeklyReview::Step;
  const std::vector<std::pair<std::string, Step>> steps{
      {"week-tags", Step::tags}, {"week-rules", Step::rules}, {"week-changes", Step::changes},
      {"week-next", Step::next}, {"week-done", Step::done}};
  for (const auto& entry : steps) {
    const Step step = entry.second;
    surfaces.push_back({entry.first, std::nullopt, [] {}, [&model, step]() -> std::unique_ptr<QWidget> {
                          const auto week = sampleWeek(model);
                          if (!week) return nullptr;
                          // The harness draws one step per surface: the step's index in this
                          // week's steps, or the closing step when the week has no such step.
                          WeeklyReview probe(model, *week, 0);
                          const auto& list = probe.steps();
                          const auto found = std::find(list.begin(), list.end(), step);
                          const int at = static_cast<int>(found - list.begin());
                          auto sheet = std::make_unique<WeeklyReview>(model, *week, at);
                          sheet->setReduceMotion(true);
                          // Never offered more trades to tag than the week holds.
                          if (WeeklyReview::untagged(model, *week).size() > static_cast<std::size_t>(week->trades))
                            return nullptr;
                          if (step != Step::done || list.size() > 1) sheet->appear();
                          return sheet;
                        }});
  }
}

}  // namespace qx::app
