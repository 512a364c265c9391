// The film room: over the sample trader's busiest day as a new window shows it (the whole
// day), and over the last trading day with the playhead put midway through the span.
#include <QWidget>

#include "FilmRoom/FilmRoomView.h"
#include "Foundation/Calendar.h"
#include "Harness/SamplePicks.h"
#include "Harness/SurfaceRender.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Records/DayLog.h"

namespace qx::app {

namespace {

std::optional<std::string> lastDay(const AppModel& model) {
  const auto review = *publishedOf(model).review;
  if (!review) return std::nullopt;
  std::optional<Date> last;
  for (const RoundTrip& trip : review->trips)
    if (trip.closedAt && (!last || trip.openedAt > *last)) last = trip.openedAt;
  if (!last) return std::nullopt;
  return DayLog::key(*last, Calendar::current());
}

/// The day with the most closed trips by the day they were opened; of days with as many, the
/// earliest.
std::optional<std::string> busiestDay(const AppModel& model) {
  const auto review = *publishedOf(model).review;
  if (!review) return std::nullopt;
  const Calendar calendar = Calendar::current();
  const auto busiest = SamplePicks::busiestDay(review->trips, calendar);
  if (!busiest) return std::nullopt;
  return DayLog::key(busiest->start, calendar);
}

}  // namespace

void addFilmSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  for (const bool midway : {false, true}) {
    surfaces.push_back({midway ? "film-midway" : "film-room", QSizeF(980, 720), [] {},
                        [&model, midway]() -> std::unique_ptr<QWidget> {
                          const auto day = midway ? lastDay(model) : busiestDay(model);
                          if (!day) return nullptr;
                          auto view = std::make_unique<FilmRoomView>(publishedOf(model), rulesOf(model), *day);
                          if (const auto reel = view->reel(); reel && midway) view->scrub(reel->span.duration() / 2);
                          return view;
                        }});
  }
}

}  // namespace qx::app
