// The tray panel's small rows from made-up values: yesterday kept and broken, and the morning
// check-in, at the width of the panel's column.
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/Day/DayModel.h"
#include "Shell/KeptDayRow.h"
#include "Shell/MorningRow.h"

namespace qx::app {

namespace {

/// The panel's column: 340 points less its padding of 16 on either side.
constexpr int kColumn = 340 - 2 * 16;

DayMark madeUpMark(bool kept) {
  DayMark mark;
  mark.day = 1'780'000'000 - 86'400;
  mark.tripIDs = {"a", "b", "c"};
  mark.trades = static_cast<std::int64_t>(mark.tripIDs.size());
  if (!kept) {
    mark.broke = {"b", "c"};
    mark.rules = {"Price stop", "Cooldown after a loss"};
  }
  return mark;
}

}  // namespace

void addRowsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto width = [] { return static_cast<int>(zoomed(kColumn)); };
  surfaces.push_back({"rows-kept", std::nullopt, [] {}, [width] {
                        return backdrop({new KeptDayRow(madeUpMark(true), [] {}), new KeptDayRow(madeUpMark(false), [] {})},
                                        {.colour = PaletteColor::surface, .spacing = 12, .width = width()});
                      }});
  surfaces.push_back({"morning-row", std::nullopt, [] {},
                      [&model, width] {
                        return backdrop({new MorningRow(dayOf(model))},
                                        {.colour = PaletteColor::surface, .spacing = 12, .width = width()});
                      }});
}

}  // namespace qx::app
