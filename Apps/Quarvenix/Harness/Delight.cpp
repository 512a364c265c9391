// The screens that only appear in particular states of a trader's history: a followed rule on
// its way to a verdict, the record widgets, the draws charts, the report primer's pages, the
// weekly review at each step, a kept and a broken day, and the weekly review over the current
// stretch, and the needs-you list and the replay hero after a longer read. Each state comes
// from the model's own data, so the images show the loaded trader's numbers.
#include "Harness/Delight.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

#include "Charts/RangeDraws.h"
#include "Coaching/Weekly.h"
#include "Harness/SampleSeeding.h"
#include "LensViews/ReplayHero.h"
#include "Model/AppSetup.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsItems.h"
#include "Onboarding/NeedsYouList.h"
#include "Onboarding/ReportPrimer.h"
#include "OwnRules/FollowingCard.h"
#include "OwnRules/WidgetViews.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleRecord.h"
#include "Shell/KeptDayRow.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/DayMark.h"
#include "Weekly/WeeklyReview.h"

namespace qx::app {

namespace {
namespace delight_surfaces {

using Surface = SurfaceRender::Surface;

int zoomedWidth(double width) { return static_cast<int>(std::lround(zoomed(width))); }

QWidget* painted(QWidget* view, PaletteColor colour) {
  view->setAutoFillBackground(true);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, Theme::color(colour));
  view->setPalette(palette);
  return view;
}

/// The following card as the rule's page shows it, at a given progress toward the verdict.
std::unique_ptr<QWidget> followingCard(const CheckIn& checkIn, NextRule::Progress progress, const Calendar& calendar,
                                       Date now) {
  FollowingCard::Inputs inputs;
  inputs.checkIn = checkIn;
  inputs.show = [](const TradeFocus&) {};
  inputs.set = [](RuleState) {};
  inputs.stop = [] {};
  inputs.startTest = [](int) {};
  inputs.stopTest = [] {};
  inputs.followMoved = [] {};
  inputs.progress = progress;
  inputs.calendar = calendar;
  inputs.now = now;
  auto* card = new FollowingCard(inputs);
  const int width = zoomedWidth(760) - 40;
  card->setFixedWidth(width);
  card->layout()->activate();
  card->setFixedHeight(std::max(card->layout()->totalHeightForWidth(width), card->sizeHint().height()));
  return backdrop({card}, {.colour = PaletteColor::well, .side = 20});
}

/// One record widget on its rounded tile at its family's size.
QWidget* recordTile(std::vector<RuleRecord> records, bool small, Date now, const Calendar& calendar) {
  auto* tile = painted(new QWidget, PaletteColor::surface);
  tile->setFixedSize(zoomedWidth(small ? 170 : 364), zoomedWidth(170));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(new RecordWidgetView(std::move(records), small, now, calendar, tile));
  return tile;
}

/// The weekly review opened at each of its first five steps; a week with fewer steps ends on
/// its closing step.
void addWeekly(std::vector<Surface>& surfaces, AppModel& model, const std::string& prefix, const WeekSummary& week) {
  for (int step = 0; step < 5; ++step) {
    surfaces.push_back({prefix + std::to_string(step), std::nullopt, [] {},
                        [&model, week, step] {
                          auto sheet =
                              std::make_unique<WeeklyReview>(publishedOf(model), workspaceOf(model), rulesOf(model),
                                                             notesOf(model), weekOf(model), week, step);
                          sheet->setReduceMotion(true);
                          sheet->appear();
                          return std::unique_ptr<QWidget>(std::move(sheet));
                        }});
  }
}

}  // namespace delight_surfaces
}  // namespace

std::vector<SurfaceRender::Surface> delightSurfaces(AppModel& model, const Review& review, const RuleBook& book) {
  using namespace delight_surfaces;
  std::vector<Surface> surfaces;
  const Date now = *publishedOf(model).clock;
  const Calendar calendar = publishedOf(model).calendar();
  const std::vector<RoundTrip>& trips = review.trips;
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };

  // 1. The first followed rule on its way to a verdict, and ready for it.
  const std::vector<AdoptedRule> adopted = *rulesOf(model).adopted;
  if (!adopted.empty()) {
    const CheckIn checkIn = Adoption::checkIn(adopted.front(), trips, calendar, now);
    for (const auto& stage : {std::pair{"toward", NextRule::Progress{9, 4, 3}},
                              std::pair{"ready", NextRule::Progress{21, 8, 7}}}) {
      const NextRule::Progress progress = stage.second;
      add(std::string("delight-following-") + stage.first, [checkIn, progress, calendar, now] {
        return followingCard(checkIn, progress, calendar, now);
      });
    }
  }

  // 2. The record widgets: small and medium with the records of every followed rule, and a
  //    small one without any.
  std::vector<RuleRecord> records;
  for (const CheckIn& each : Adoption::checkIns(adopted, trips, calendar, now).each) records.emplace_back(each);
  add("delight-widget-record", [records, now, calendar] {
    return backdrop({recordTile(records, true, now, calendar), recordTile(records, false, now, calendar),
                     recordTile({}, true, now, calendar)},
                    {.side = 20, .spacing = 16, .row = true, .natural = true});
  });

  // 3.–4. The draws of the rules that are on, and of the first proposed rule whose range
  //    reaches below zero.
  if (const auto estimate = book.estimate(rulesOf(model).rulesOn(), calendar, now); estimate && estimate->draws) {
    add("delight-draws", [range = *estimate] {
      return backdrop({new DrawsChart(range, *range.draws, false)}, {.colour = PaletteColor::surface, .natural = true});
    });
  }
  for (const auto& rule : book.rules) {
    if (!rule.range || !rule.range->draws || !(rule.range->low < 0)) continue;
    add("delight-draws-rule", [range = *rule.range] {
      return backdrop({new DrawsChart(range, *range.draws, true)}, {.colour = PaletteColor::surface, .natural = true});
    });
    break;
  }

  // 5. The report primer's pages.
  for (int page = 0; page < ReportPrimer::kPages; ++page) {
    add("delight-primer-" + std::to_string(page), [page] {
      auto* primer = new ReportPrimer(page);
      primer->setFixedWidth(zoomedWidth(560));
      return backdrop({primer}, {.colour = PaletteColor::surface, .side = 24, .natural = true});
    });
  }

  // 6. The weekly review of the week of the latest close.
  std::optional<Date> latest;
  for (const RoundTrip& trip : book.closed)
    if (trip.closedAt) latest = std::max(latest.value_or(*trip.closedAt), *trip.closedAt);
  if (latest) {
    const Date start = Weekly::week(*latest, calendar).start;
    addWeekly(surfaces, model, "delight-weekly-", Weekly::summary(start, 1, trips, adopted, calendar, now));
  }

  // 7. A kept day and a broken one of the last 60 days, newest first.
  const std::vector<CheckIn> checkIns = *rulesOf(model).checkIns ? (*rulesOf(model).checkIns)->each : std::vector<CheckIn>{};
  std::optional<DayMark> kept, broken;
  const Date today = calendar.startOfDay(now);
  for (int back = 0; back < 60 && !(kept && broken); ++back) {
    const auto day = calendar.addingDays(today, -back);
    if (!day) continue;
    const auto mark = DayMark::yesterday(checkIns, trips, calendar, *day + 3'600);
    if (!mark) continue;
    auto& slot = mark->broke.empty() ? kept : broken;
    if (!slot) slot = mark;
  }
  if (kept || broken) {
    std::vector<DayMark> days;
    for (const auto& mark : {kept, broken})
      if (mark) days.push_back(*mark);
    add("round3-kept-day", [days] {
      std::vector<QWidget*> rows;
      for (const DayMark& day : days) rows.push_back(new KeptDayRow(day, [] {}));
      return backdrop(rows, {.colour = PaletteColor::surface, .side = 16, .spacing = 10,
                             .width = zoomedWidth(340) - 32});
    });
  }

  // 8. The weekly review of the current stretch, against the stretch before it.
  const Date thisWeek = Weekly::week(now, calendar).start;
  const auto reviewed = calendar.addingDays(thisWeek, -28);
  const Weekly::Stretch stretch = Weekly::stretch(now, reviewed, calendar);
  WeekSummary current = Weekly::summary(stretch.start, stretch.weeks, trips, adopted, calendar, now);
  if (const auto before = calendar.addingDays(stretch.start, -7 * static_cast<int>(stretch.weeks))) {
    const WeekSummary previous = Weekly::summary(*before, stretch.weeks, trips, adopted, calendar, now);
    current.before = previous.rules.empty() ? std::nullopt : std::optional(previous.counts());
  }
  addWeekly(surfaces, model, "round3-weekly-", current);

  // 9. What a longer read changed: set on the model before each image, and kept after.
  const Clock& clock = publishedOf(model).wallClock();
  const ReadGrowth growth = SampleSeeding::grown(review, book, clock, calendar);
  const auto grow = [&model, growth] { reviewOf(model).growth = growth; };
  const auto shared = std::make_shared<const Review>(review);
  const std::vector<RoundTrip> closed = book.closed;
  surfaces.push_back({"delight-needs-growth", std::nullopt, grow, [&model, shared] {
                        return backdrop({new NeedsYouList(NeedsYou::Context{
                                            publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                            dayOf(model), positionsOf(model), walletsOf(model), notesOf(model),
                                            weekOf(model), problemsOf(model), shared})},
                                        {.side = 24, .width = zoomedWidth(1000) - 48});
                      }});
  surfaces.push_back({"delight-hero-moved", std::nullopt, grow, [&model, closed] {
                        return backdrop({new ReplayHero(publishedOf(model), workspaceOf(model), reviewOf(model),
                                                        rulesOf(model), walletsOf(model), closed, std::nullopt)},
                                        {.side = 24, .width = zoomedWidth(1000) - 48});
                      }});
  return surfaces;
}

}  // namespace qx::app
