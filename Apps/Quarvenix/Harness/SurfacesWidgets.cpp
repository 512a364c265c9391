// The desktop widgets' faces as the widget host shows them: each state of the standing widget
// in the small and the medium size, and the record widget with none, one and five records.
#include <QVBoxLayout>
#include <QWidget>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Harness/CatalogueValues.h"
#include "Harness/SurfaceRender.h"
#include "Model/Published.h"
#include "OwnRules/WidgetViews.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// A face on the widget's ground at its family's size, as the widget host shows it.
QWidget* tile(QWidget* face, bool medium) {
  auto* ground = new QWidget;
  ground->setAutoFillBackground(true);
  QPalette palette = ground->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
  ground->setPalette(palette);
  ground->setFixedSize(widgetFamilySize(medium));
  auto* column = new QVBoxLayout(ground);
  column->setContentsMargins(16, 16, 16, 16);
  face->setParent(ground);
  column->addWidget(face);
  return ground;
}

WidgetStanding waitingStanding(Date at, Date readAt) {
  using Mark = WidgetStanding::Line::Mark;
  const Date until = at + 600;
  return {WidgetStanding::Wait{until},
          "Wait",
          {{"cool", "Cooldown", Mark::wait, L10n("until %@", {Fmt::time(until, Calendar::current())})},
           {"size", "Size after a loss", Mark::caution, "Limit"},
           {"stop", "Price stop", Mark::clear, "Clear"}},
          readAt};
}

}  // namespace

void addWidgetSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  // The states are made up, but at the run's moment and over its last read: the widgets'
  // read time is the tray's.
  const Date at = *publishedOf(model).clock;
  const Date readAt = CatalogueValues::lastRead(model);
  using Mark = WidgetStanding::Line::Mark;
  const std::vector<std::pair<std::string, WidgetStanding>> states = {
      {"wait", waitingStanding(at, readAt)},
      {"stop", {WidgetStanding::Stop{at + 8 * 3'600}, "Stop for today", {}, readAt}},
      {"act",
       {WidgetStanding::Act{},
        "Decision necessary on BONK",
        {{"time", "Time stop", Mark::act, "BONK, WIF"}, {"tip", "Take profit", Mark::standing, "Reminder"}},
        readAt}},
      {"clear", {WidgetStanding::Clear{}, "You can trade", {{"stop", "Price stop", Mark::clear, "Clear"}}, readAt}},
      {"empty", {WidgetStanding::Empty{}, "Open Vornacle and follow a rule first.", {}, std::nullopt}},
      // A headline past three lines: shrunk, then cut.
      {"long",
       {WidgetStanding::Act{},
        "Decision necessary on SUPERCALIFRAGILISTICEXPIALIDOCIOUS INU COIN OF THE WEEK",
        {{"time", "Time stop on a very long token name", Mark::act, "SUPERCALIFRAGILISTIC, WIF"}},
        readAt}},
  };
  for (const auto& state : states) {
    add("widget-standing-" + state.first, [standing = state.second, at] {
      return backdrop({tile(new StandingWidgetView(standing, at, false), false),
                       tile(new StandingWidgetView(standing, at, true), true)},
                      {.row = true, .natural = true});
    });
  }

  const auto record = [at](std::string id, std::string name, int kept, int broke) {
    std::vector<RuleRecord::Mark> days;
    for (int i = 0; i < 28; ++i) {
      days.push_back(i < 28 - kept - broke ? RuleRecord::Mark::none
                     : i % 7 == 3 && broke-- > 0 ? RuleRecord::Mark::broke
                                                 : RuleRecord::Mark::kept);
    }
    return RuleRecord(std::move(id), std::move(name), at - 27 * 86'400, days, at, 40, at - 5 * 86'400);
  };
  const std::vector<RuleRecord> five = {record("stop", "Price stop", 20, 3), record("cool", "Cooldown", 14, 1),
                                        record("size/after", "Size after a loss", 9, 0), record("d", "Daily stop", 5, 0),
                                        record("e", "Take profit", 3, 0)};
  add("widget-record", [five, at] {
    return backdrop({tile(new RecordWidgetView(five, true, at, Calendar::utc()), false),
                     tile(new RecordWidgetView(five, false, at, Calendar::utc()), true),
                     tile(new RecordWidgetView({}, false, at, Calendar::utc()), true)},
                    {.row = true, .natural = true});
  });
}

}  // namespace qx::app
