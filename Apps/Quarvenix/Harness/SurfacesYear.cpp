// The year card's sheet over the sample trader's latest year of trades, the year cards' own
// (CatalogueValues::sampleYear; the cards are the catalogue's, Catalogue.cpp).
#include <QWidget>

#include "Charts/YearSheet.h"
#include "Harness/CatalogueValues.h"
#include "Harness/SurfaceRender.h"

namespace qx::app {

void addYearSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  surfaces.push_back({"year-sheet", std::nullopt, [] {}, [&model]() -> std::unique_ptr<QWidget> {
                        const auto year = CatalogueValues::sampleYear(model);
                        if (!year) return nullptr;
                        return std::make_unique<YearSheet>(year->first, year->second);
                      }});
}

}  // namespace qx::app
