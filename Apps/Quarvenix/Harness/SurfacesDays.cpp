// The days grid, the outlook card and the high-and-low panel on their own: the grid over a made-up
// month that shows every mark (the sample trader keeps no day logs and no stops), the card and
// the panel with the run's review, each at the widths and in the settings where they change.
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <limits>

#include "Charts/ExcursionsPanel.h"
#include "Evaluation/Outlook.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Overview/DaysGrid.h"
#include "Overview/OutlookCard.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kDay = 86'400;

/// Midnight UTC of a day.
Date utcDay(int year, unsigned month, unsigned day) {
  return static_cast<Date>(daysFromCivil(year, month, day)) * kDay;
}

/// A month of made-up results, from 20 February to 20 March 2026: a large gain that sets the
/// scale, a loss a quarter of it, figures within half a cent of zero, a day whose figure is no
/// number, days without closes; kept and broken days, two stops and three day logs.
DaysGrid::Inputs madeUpMonth(int firstWeekday) {
  DaysGrid::Inputs in;
  in.calendar = Calendar::utc();
  in.firstWeekday = firstWeekday;
  const Date from = utcDay(2026, 2, 20);
  const double results[] = {40, 0, -12, 0, 8.5, 0, 0,   -60, 420, -105, 0.004, -0.005, 55, 0, 0, -230,
                            std::numeric_limits<double>::quiet_NaN(), 18, 3, 0, -0.004, 75, 0, -40, 12, 0, 1200.5, 0, -9};
  for (std::size_t i = 0; i < std::size(results); ++i) {
    const double pnl = results[i];
    const std::int64_t trades = pnl == 0 ? 0 : (std::abs(pnl) > 100 ? 3 : 1);
    in.days.push_back({from + static_cast<double>(i) * kDay, pnl, trades});
  }
  in.kept = {{utcDay(2026, 3, 2), true},  {utcDay(2026, 3, 3), true}, {utcDay(2026, 3, 4), false},
             {utcDay(2026, 3, 8), true},  {utcDay(2026, 3, 11), true}};
  in.stops = {utcDay(2026, 3, 3), utcDay(2026, 3, 16)};
  in.log = [](Date day) -> std::optional<DayLog> {
    if (day == utcDay(2026, 3, 3)) return DayLog{7.5, 4};
    if (day == utcDay(2026, 3, 9)) return DayLog{std::nullopt, 2};
    if (day == utcDay(2026, 3, 12)) return DayLog{6, std::nullopt};
    return std::nullopt;
  };
  in.picked = DayRange{utcDay(2026, 3, 10), utcDay(2026, 3, 12)};
  in.pick = [](Date, Date) {};
  in.now = utcDay(2026, 3, 20);
  return in;
}

}  // namespace

void addDaysSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };

  // Monday first: March 2026 starts on a Sunday, the week's last day, and takes six weeks.
  add("days-grid", [] { return backdrop({new DaysGrid(madeUpMonth(2))}, {.width = 900}); });
  // Sunday first, February: four weeks, and losses marked by shape as well as colour.
  add("days-grid-no-color", [] {
    // The run's own setting is written on the surface's outer view; this one sits inside it.
    auto* setting = new QWidget;
    setting->setProperty("qxWithoutColor", true);
    auto* column = new QVBoxLayout(setting);
    column->setContentsMargins(0, 0, 0, 0);
    auto in = madeUpMonth(1);
    in.picked = DayRange{utcDay(2026, 2, 24), utcDay(2026, 2, 24)};
    column->addWidget(new DaysGrid(std::move(in), setting));
    return backdrop({setting}, {.width = 700});
  });

  // A made-up set with the book's price stop at 20% drawn through it, and a dot beyond each edge.
  add("excursions-panel-stop", [] {
    Excursions set;
    const double points[][2] = {{-0.35, 0.03}, {-0.2, 0.12}, {-0.1, 0.25}, {-0.05, 0.4}, {-0.02, 0.8},
                                {-0.6, 0.01},  {-0.16, 0.07}, {-0.08, 0.18}, {-0.03, 0.06}, {-0.12, 0.31}};
    for (std::size_t i = 0; i < std::size(points); ++i) {
      const bool won = points[i][1] > 0.1;
      set.points.push_back({"t" + std::to_string(i), points[i][0], points[i][1], won});
      ++(won ? set.winners : set.losers);
    }
    set.trades = static_cast<std::int64_t>(set.points.size());
    set.of = set.trades + 3;
    set.winnerPeak = 0.31;
    set.winnerKept = 0.42;
    set.winnerLow = -0.08;
    set.loserLow = -0.18;
    set.losersUpFirst = 3;
    RuleBook book;
    RuleBook::Rule stop;
    stop.insight.id = "price-stop";
    stop.insight.spec = RuleSpec{RuleSpec::PriceStop{0.2}};
    stop.name = "Price stop";
    book.rules.push_back(stop);
    auto* panel = new ExcursionsPanel({set}, std::make_shared<const RuleBook>(std::move(book)));
    panel->setPanelWidth(1000);
    return backdrop({panel}, {.width = 1000});
  });

  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  if (review) {
    // The catalogue's outlook: the review's own book (not the model's), an account of $5,000
    // the trader entered and no size from the wallets, at the width of the tray panel's column.
    const RuleBook reviewBook(*review, publishedOf(model).calendar());
    if (const auto outlook = Outlook::make(review->trips, reviewBook.replays(rulesOf(model).rulesOn()), 5'000,
                                           publishedOf(model).calendar(), "outlook")) {
      const Outlook shown = *outlook;
      const int width = static_cast<int>(zoomed(360));
      add("outlook", [shown, width] {
        return backdrop({new OutlookCard(shown, 5'000, {}, std::nullopt)}, {.side = 16, .width = width});
      });
    }
  }
  if (review && book) {
    // With an account of $12,000 from the wallets: the chance of losing half of it, and the
    // wallets' size in the empty field; beside the chart, as inside a panel.
    const auto sized = Outlook::make(review->trips, book->replays(rulesOf(model).rulesOn()), 12'000,
                                     publishedOf(model).calendar(), "outlook");
    if (sized) {
      const Outlook shown = *sized;
      add("outlook-card-panel", [shown] { return backdrop({panelHolder(new OutlookCard(shown, std::nullopt, {}, 12'000))},
                                                          {.width = 1000}); });
    }
    // A size the trader entered wins over the wallets' in the sentence, and makes its own outlook.
    const auto entered = Outlook::make(review->trips, book->replays(rulesOf(model).rulesOn()), 20'000,
                                       publishedOf(model).calendar(), "outlook");
    if (entered) {
      const Outlook shown = *entered;
      add("outlook-card-entered", [shown] {
        return backdrop({new OutlookCard(shown, 20'000, {}, 12'000)}, {.width = 640});
      });
    }
    if (!review->excursions.empty()) {
      const auto sets = review->excursions;
      for (const int width : {1000, 600}) {
        add("excursions-panel-" + std::to_string(width), [sets, book, width] {
          auto* panel = new ExcursionsPanel(sets, book);
          panel->setPanelWidth(width);
          return backdrop({panel}, {.width = width});
        });
      }
      // The last network picked, as a click on its tab picks it.
      if (sets.size() >= 2) {
        add("excursions-panel-picked", [sets, book] {
          auto* panel = new ExcursionsPanel(sets, book);
          panel->setPanelWidth(1000);
          const auto& last = sets.back();
          panel->picker()->setSelection(last.network ? std::string(last.network->id()) : std::string());
          return backdrop({panel}, {.width = 1000});
        });
      }
    }
  }
}

}  // namespace qx::app
