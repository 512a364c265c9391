// The trip pane's surfaces: the inspector over a sample trade with a price path and graded
// moments, one without a path and an open position; the evaluation strip, the price path
// chart and the plan block on their own.
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "Charts/EvalStrip.h"
#include "Charts/PricePathChart.h"
#include "Harness/SurfaceRender.h"
#include "Inspector/TripInspector.h"
#include "Inspector/TripPlanBlock.h"
#include "Model/AppSetup.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Positions/PositionCard.h"
#include "Theme/Theme.h"
#include "Trades/RowMenus.h"

namespace qx::app {

namespace {

// The content is laid out 36 narrower than the width asked for: 380 gives 344.
std::unique_ptr<QWidget> framed(QWidget* view, int width) {
  return backdrop({view}, {.colour = PaletteColor::surface, .width = width - 36});
}

/// A made-up path: up to +38 % after an hour, down to −12 %, out at +6 % after three hours.
PricePath samplePath(Date opened) {
  // The two lists match index for index: step 3 is a sample of 1.38 and a return of 0.38.
  std::vector<PricePath::Sample> samples;
  std::vector<double> returns;
  const double shape[] = {0, 0.08, 0.2, 0.38, 0.25, 0.1, -0.05, -0.12, -0.04, 0.02, 0.06};
  for (int i = 0; i < 11; ++i) {
    // Eleven samples 1'080 seconds apart put the last at 10'800 seconds, the closing time the
    // chart surface gives its trade.
    samples.push_back({opened + i * 1080.0, 1 + shape[i]});
    returns.push_back(shape[i]);
  }
  return PricePath::fromSamples(std::move(samples), std::move(returns));
}

// Ten moments, the first after ten minutes and the rest 18 minutes apart, so the last falls at
// 10'320 seconds, before a close at 10'800. The returns and falls are straight lines in the index,
// not read from samplePath.
std::vector<HoldReport::Tick> sampleTicks(Date opened) {
  using V = HoldReport::Verdict;
  // The loop reads one verdict per moment, so this array and the count of ten must change
  // together.
  const V verdicts[] = {V::notEnough(4), V::even({}), V::hold({}), V::hold({}), V::sell({}),
                        V::sell({}),     V::even({}), V::sell({}), V::notEnough(8), V::even({})};
  std::vector<HoldReport::Tick> ticks;
  for (int i = 0; i < 10; ++i) {
    HoldReport::Tick tick;
    tick.at = opened + 600 + i * 1080.0;
    tick.ret = 0.04 * i - 0.1;
    tick.fall = -0.02 * i;
    tick.verdict = verdicts[i];
    if (i == 9) tick.sale = HoldReport::Sale{100, 106};
    ticks.push_back(tick);
  }
  return ticks;
}

}  // namespace

void addInspectorSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  // The builders copy this lambda and run after the function has returned: review and book are
  // captured by value, while the model is held by reference and must outlive the surfaces.
  const auto pane = [&model, review, book](const RoundTrip& trip, bool withBook) {
    auto* inspector = new TripInspector(trip, publishedOf(model), workspaceOf(model), rulesOf(model), sealsOf(model),
                                        notesOf(model), TripMenu::Hooks::live(walletsOf(model), navigatorOf(model)),
                                        review, withBook ? book : nullptr, {}, [] {});
    inspector->setFixedSize(420, 1100);
    return std::unique_ptr<QWidget>(inspector);
  };

  if (review) {
    const HoldReport* holds = review->holds.get();
    // The trade with the most graded moments, else any with a path.
    const RoundTrip* graded = nullptr;
    std::size_t most = 0;
    const RoundTrip* plain = nullptr;
    const RoundTrip* open = nullptr;
    // One pass picks three trades. Open trips leave the loop first, then closed ones without a
    // path, so what reaches the count is closed and has a path. For the open and the pathless
    // trade the first one found stays.
    for (const auto& trip : review->trips) {
      if (!trip.isClosed()) {
        if (!open) open = &trip;
        continue;
      }
      if (!trip.path) {
        if (!plain) plain = &trip;
        continue;
      }
      const std::size_t count = TripView::momentsOf(holds, trip.id()).size();
      // The first trade with a path is taken even if it has no graded moments, and a later one
      // must beat it outright: counts of 0, 3 and 3 pick the second.
      if (!graded || count > most) {
        graded = &trip;
        most = count;
      }
    }
    if (graded) {
      // The builder gets its own copy of the trade, so it does not depend on a pointer into the
      // review's list.
      const RoundTrip trip = *graded;
      add("inspector-trade", [pane, trip] { return pane(trip, true); });
    }
    if (plain) {
      const RoundTrip trip = *plain;
      add("inspector-no-path", [pane, trip] { return pane(trip, true); });
    }
    if (open) {
      const RoundTrip trip = *open;
      // Built here and not through pane, because the position card has to be put in while the view
      // is still known as a TripInspector.
      add("inspector-open", [&model, review, book, trip] {
        auto* inspector = new TripInspector(
            trip, publishedOf(model), workspaceOf(model), rulesOf(model), sealsOf(model), notesOf(model),
            TripMenu::Hooks::live(walletsOf(model), navigatorOf(model)), review, book, {}, [] {});
        inspector->showPosition(PositionCard::inPane(publishedOf(model), workspaceOf(model), rulesOf(model),
                                                     positionsOf(model), notesOf(model), trip.id()));
        inspector->setFixedSize(420, 1100);
        return std::unique_ptr<QWidget>(inspector);
      });
    }
  }

  add("eval-strip", [] {
    const Date opened = 1'750'000'000;
    auto ticks = sampleTicks(opened);
    // Getter and setter share this one value, so a pick written by one is what the other returns
    // next, and it outlives the builder's own scope.
    auto selected = std::make_shared<std::optional<int>>(3);
    auto* strip = new EvalStrip(ticks, {2, 4}, opened, 11'000,
                                TickBinding{[selected] { return *selected; },
                                            [selected](std::optional<int> v) { *selected = v; }});
    return framed(strip, 380);
  });
  add("price-path-chart", [] {
    const Date opened = 1'750'000'000;
    RoundTrip trip;
    trip.openedAt = opened;
    trip.closedAt = opened + 10'800;
    auto selected = std::make_shared<std::optional<int>>(4);
    PathChart::Strip strip{sampleTicks(opened), {2, 4}};
    // The path's low of −12 % stays above this stop at −20 %. The label is a literal and has to be
    // kept in step with 0.2.
    auto* chart = new PricePathChart(trip, samplePath(opened), PathChart::Stop{0.2, "Price stop −20% · Follow"},
                                     strip,
                                     TickBinding{[selected] { return *selected; },
                                                 [selected](std::optional<int> v) { *selected = v; }});
    return framed(chart, 420);
  });
  // The plan block: a closed trade under a sealed plan it partly kept, and an open one under a
  // plan that was never sealed.
  const Calendar& calendar = publishedOf(model).calendar();
  add("inspector-plan-sealed", [&calendar] {
    const Date opened = 1'750'000'000;
    // Partly kept by its numbers: 150 invested is within the planned 200, but the trade was held
    // 10'800 seconds against a longest hold of 3'600.
    RoundTrip trip;
    trip.openedAt = opened;
    trip.closedAt = opened + 10'800;
    trip.invested = 150;
    trip.costOfSold = 150;
    trip.proceeds = 141;
    TradePlan plan;
    // The order in time is plan, seal, buy: the plan is made 25 minutes before the opening and the
    // seal 24 minutes before.
    plan.madeAt = opened - 1'500;
    plan.maxHold = 3'600;
    plan.size = 200;
    plan.why = "Volume came back after the dip and the deployer sold nothing.";
    Seal seal;
    seal.kind = Seal::Kind::plan;
    seal.madeAt = opened - 1'440;
    seal.state = Seal::State::pending();
    seal.proof = std::vector<std::uint8_t>{0};
    // The report is dated one day after the opening, not by the clock, so the trade is long closed
    // and the lines do not change between runs.
    const auto lines = Plans::report(plan, trip, calendar, opened + 86'400);
    return framed(new TripPlanBlock(trip, plan, lines, seal, calendar), 380);
  });
  add("inspector-plan-open", [&calendar] {
    const Date opened = 1'750'000'000;
    RoundTrip trip;
    // With no closing time set the trade counts as open; it gets no report lines and no seal.
    trip.openedAt = opened;
    trip.invested = 80;
    TradePlan plan;
    plan.madeAt = opened - 300;
    plan.size = 100;
    return framed(new TripPlanBlock(trip, plan, {}, std::nullopt, calendar), 380);
  });
}

}  // namespace qx::app
