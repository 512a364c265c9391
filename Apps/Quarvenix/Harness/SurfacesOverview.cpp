/*
 * Adds surfaces for the replay hero, the headline figures, the replay chart and the gap chart. Two
 * of them need other settings in the model, so their prepare step changes the rules or the period
 * and first puts the old values into a shared store. The other surfaces have a prepare step that
 * puts those values back. The views read the model when they are built, so a surface's prepare
 * step has to run before its view.
 */
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "Charts/GapChart.h"
#include "Harness/SurfaceRender.h"
#include "LensViews/Hero.h"
#include "LensViews/ReplayChart.h"
#include "LensViews/ReplayHero.h"
#include "Model/AppSetup.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Records/Review.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// A padded column of views on the ground colour, `width` wide when given.
std::unique_ptr<QWidget> ground(const std::vector<QWidget*>& views, int width = 0) {
  return backdrop(views, {.width = width});
}

/// The rule choices and adoptions before the harness turned every rule off.
struct Saved {
  // An empty slot means that there is nothing to put back.
  std::optional<std::map<std::string, bool>> choices;
  std::optional<std::vector<AdoptedRule>> adopted;
  // Two levels are needed: the outer one tells whether a period was saved, the inner one whether
  // the saved setting held a period at all.
  std::optional<std::optional<TradePeriod>> period;
};

}  // namespace

void addOverviewSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  if (!review || !book) return;
  // Shared, because the prepare steps outlive this function and must all see the same slots.
  auto saved = std::make_shared<Saved>();
  const auto restore = [&model, saved] {
    // The exchange empties the slot as it hands over the value, so running restore again does
    // nothing and cannot overwrite a later setting.
    if (saved->choices) rulesOf(model).ruleChoices.set(*std::exchange(saved->choices, std::nullopt));
    if (saved->adopted) rulesOf(model).adopted.set(*std::exchange(saved->adopted, std::nullopt));
    if (saved->period) workspaceOf(model).period.set(*std::exchange(saved->period, std::nullopt));
  };
  const auto add = [&surfaces, restore](std::string name, std::function<std::unique_ptr<QWidget>()> view,
                                        std::function<void()> prepare = {}) {
    // A surface that brings no step of its own gets restore, so it is drawn with the user's
    // settings whichever surface came before it.
    surfaces.push_back({std::move(name), std::nullopt, prepare ? std::move(prepare) : restore, std::move(view)});
  };
  const std::vector<RoundTrip> closed = book->closed;

  // The hero with no rule in the replay: every rule of the sample turned off.
  add(
      "hero-none-on",
      [&model, closed] {
        return ground({new ReplayHero(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                      walletsOf(model), closed, std::nullopt)},
                      1000);
      },
      [&model, saved] {
        // Saved only into an empty slot. If this step ran twice with no restore between, the
        // second run would otherwise store the turned-off rules as the originals.
        if (!saved->choices) saved->choices = *rulesOf(model).ruleChoices;
        if (!saved->adopted) saved->adopted = *rulesOf(model).adopted;
        std::map<std::string, bool> off;
        if (const auto current = *publishedOf(model).book)
          for (const auto& rule : current->rules) off[rule.id()] = false;
        // Adoptions are cleared as well as choices, so that neither setting keeps a rule on.
        rulesOf(model).adopted.set({});
        rulesOf(model).ruleChoices.set(off);
      });
  add("hero", [&model, closed] {
    return ground({new ReplayHero(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                  walletsOf(model), closed, std::nullopt)},
                  1000);
  });
  add("hero-narrow", [&model, closed] {
    return ground({new ReplayHero(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                  walletsOf(model), closed, std::nullopt)},
                  720);
  });
  // A period: the last 30 days against the 30 before, with the grey figures of the stretch before.
  add(
      "hero-period",
      [&model] {
        // Read as the view is built, after the prepare step has set the period.
        const auto current = *publishedOf(model).book;
        const Date now = groundOf(model).setup().clock ? publishedOf(model).now() : nowDate();
        const auto windows = TradeSpan(TradePeriod::last30Days).windows(now, publishedOf(model).calendar());
        std::vector<RoundTrip> rows, before;
        for (const auto& trip : current->closed) {
          // A trade without a closing time belongs to neither stretch. One closed 10 days ago goes
          // into rows, one closed 45 days ago into before.
          if (!trip.closedAt) continue;
          if (windows.current.contains(*trip.closedAt)) rows.push_back(trip);
          if (windows.previous.contains(*trip.closedAt)) before.push_back(trip);
        }
        return ground({new ReplayHero(publishedOf(model), workspaceOf(model), reviewOf(model), rulesOf(model),
                                      walletsOf(model), rows, before)},
                      1000);
      },
      [&model, saved, restore] {
        // Restoring first brings back rules that "hero-none-on" turned off. It also empties the
        // period slot, so a second run saves the original period and not the 30 days set by the
        // first.
        restore();
        saved->period = *workspaceOf(model).period;
        workspaceOf(model).period.set(TradePeriod::last30Days);
      });
  add("headline-figures", [review] {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    stack->addWidget(new ThemedLabel(QStringLiteral("All your trades"), 14, QFont::DemiBold, PaletteColor::ink));
    stack->addWidget(
        new MoreFigures(review->stats, review->benchmarks ? *review->benchmarks : std::vector<CoinBenchmark>{}));
    // The width is fixed on the content itself, scaled by the zoom, so ground is called without
    // one.
    content->setFixedWidth(static_cast<int>(zoomed(480)));
    return ground({content});
  });
  add("replay-chart", [&model, closed] {
    // Half the number of closed trades, rounded down: 31 trades give 15.
    return ground(
        {new ReplayChart(publishedOf(model), rulesOf(model), static_cast<std::int64_t>(closed.size() / 2), 230)}, 640);
  });
  add("gap-chart-hover", [&model, book] {
    // The rules are asked for at drawing time, once restore has put them back.
    auto* chart = new GapChart(book->series(rulesOf(model).rulesOn()));
    chart->setFixedSize(600, 230);
    // The size is fixed before the hover is placed; 300 is half the width of 600.
    chart->hoverAt(300);
    return ground({chart});
  });
  add("gap-chart-empty", [] {
    auto* chart = new GapChart({});
    chart->setFixedSize(400, 160);
    return ground({chart});
  });
}

}  // namespace qx::app
