// The year card's sheet over the sample trader's latest year of trades (the model itself
// offers no year in review while it shows the sample). The year cards are the catalogue's
// (Catalogue.cpp).
#include <QWidget>

#include <algorithm>

#include "Charts/YearSheet.h"
#include "Coaching/YearInReview.h"
#include "Harness/SurfaceRender.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Rules/RulesModel.h"

namespace qx::app {

namespace {
namespace surfaces_year {

std::optional<std::pair<YearInReview, Date>> sampleYear(const AppModel& model) {
  const auto review = *groundOf(model).review;
  const auto book = *groundOf(model).book;
  if (!review || !book || book->closed.empty()) return std::nullopt;
  Date last = 0;
  for (const RoundTrip& trip : book->closed) last = std::max(last, trip.openedAt);
  const Calendar calendar = Calendar::current();
  const auto parts = calendar.dayParts(last);
  if (!parts) return std::nullopt;
  const Date now = last + 86'400;
  auto year = YearInReview::make(parts->year, *book, review->insights, *rulesOf(model).adopted, *notesOf(model).notes, calendar, now);
  if (!year) return std::nullopt;
  return std::pair{*year, now};
}

}  // namespace surfaces_year
}  // namespace

void addYearSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  surfaces.push_back({"year-sheet", std::nullopt, [] {}, [&model]() -> std::unique_ptr<QWidget> {
                        const auto year = surfaces_year::sampleYear(model);
                        if (!year) return nullptr;
                        return std::make_unique<YearSheet>(year->first, year->second);
                      }});
}

}  // namespace qx::app
