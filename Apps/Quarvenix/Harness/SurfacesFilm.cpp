// The film room over the sample trader's last trading day: as a new window shows it (the
// whole day) and with the playhead put midway through the span.
#include <QWidget>

#include <algorithm>

#include "FilmRoom/FilmRoomView.h"
#include "Foundation/Calendar.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Records/DayLog.h"

namespace qx::app {

namespace {

std::optional<std::string> lastDay(const AppModel& model) {
  const auto review = *model.review;
  if (!review) return std::nullopt;
  std::optional<Date> last;
  for (const RoundTrip& trip : review->trips)
    if (trip.closedAt && (!last || trip.openedAt > *last)) last = trip.openedAt;
  if (!last) return std::nullopt;
  return DayLog::key(*last, Calendar::current());
}

}  // namespace

void addFilmSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  for (const bool midway : {false, true}) {
    surfaces.push_back({midway ? "film-midway" : "film-day", QSizeF(980, 720), [] {},
                        [&model, midway]() -> std::unique_ptr<QWidget> {
                          const auto day = lastDay(model);
                          if (!day) return nullptr;
                          auto view = std::make_unique<FilmRoomView>(model, *day);
                          if (const auto reel = view->reel(); reel && midway) view->scrub(reel->span.duration() / 2);
                          return view;
                        }});
  }
}

}  // namespace qx::app
