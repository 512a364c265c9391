// Each view a trader opens in the main window over a finished review of a made-up trader of
// 10,000 trades, drawn offscreen inside a window already open: every page (each chart page
// among them), the trip and rule panes and the command bar with its index of entries; then
// the redraw after a change on a page: a filter on the trades list, Test and Follow on the
// rules page, a note on the open trip. The review, its rule book and the window are made
// once, before the timing; each timing covers the change and one whole image of the window.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppWindowModel.h"
#include "Guard.h"
#include "Model/Band.h"
#include "Model/BandReads.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Published.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Records/TripNote.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFilter.h"
#include "Workspace/Sidebar.h"

namespace {

using namespace qx;
using namespace qx::app;

constexpr std::int64_t kFull = 10'000;
constexpr double kOpenGoalMs = 300;
constexpr double kRedrawGoalMs = 100;

std::int64_t trades() { return bench::sized(kFull, 1'000); }

bench::ReadyModel& ready() { return bench::readyModel(trades()); }

Workspace& workspace() { return workspaceOf(*ready().model); }

const RuleBook& book() { return **publishedOf(*ready().model).book; }

/// The timing of one change: `before` puts the window back where the change starts from and
/// the model settles, untimed; `change` is timed together with the whole image drawn after it.
void timeChange(benchmark::State& state, double goalMs, const std::function<void()>& before,
                const std::function<void()>& change) {
  auto& window = bench::openWindow(ready());
  for (auto _ : state) {
    state.PauseTiming();
    before();
    bench::settle(*ready().model);
    bench::draw(window);
    state.ResumeTiming();
    change();
    bench::draw(window);
  }
  bench::goal(state, goalMs, trades(), kFull);
}

/// A page opened from another one, with no pane open.
void openPage(benchmark::State& state, Workspace::Page page) {
  const auto from = page == Workspace::Page::overview() ? Workspace::Page::trades() : Workspace::Page::overview();
  timeChange(
      state, kOpenGoalMs,
      [from] {
        workspace().go(from);
        workspace().pane = std::nullopt;
      },
      [page] { workspace().go(page); });
}

/// The trip with the most rules broken, so that its pane has the most to show.
std::string busiestTrip() {
  std::string best = book().closed.back().id();
  std::size_t most = 0;
  for (const auto& [id, positions] : book().brokenIndex) {
    if (positions.size() > most) {
      most = positions.size();
      best = id;
    }
  }
  return best;
}

void openTripPane(benchmark::State& state) {
  const std::string trip = busiestTrip();
  const std::string other = book().closed.front().id();
  timeChange(
      state, kOpenGoalMs,
      [other] {
        workspace().go(Workspace::Page::trades());
        workspace().open(other);
      },
      [trip] { workspace().open(trip); });
}

void openRulePane(benchmark::State& state) {
  if (book().rules.size() < 2) {
    state.SkipWithError("the book holds fewer than two rules");
    return;
  }
  const std::string rule = book().rules.front().id();
  const std::string other = book().rules.back().id();
  timeChange(
      state, kOpenGoalMs,
      [other] { workspace().openRule(other); }, [rule] { workspace().openRule(rule); });
}

void openCommandBar(benchmark::State& state) {
  timeChange(
      state, kOpenGoalMs,
      [] {
        workspace().commanding = false;
        workspace().go(Workspace::Page::trades());
      },
      [] { workspace().commanding = true; });
  workspace().commanding = false;
}

void filterTrades(benchmark::State& state) {
  timeChange(
      state, kRedrawGoalMs,
      [] {
        workspace().go(Workspace::Page::trades());
        workspace().pane = std::nullopt;
        workspace().filters = std::vector<TradeFilter>{};
      },
      [] { workspace().filters = std::vector<TradeFilter>{TradeFilter::lost()}; });
  workspace().filters = std::vector<TradeFilter>{};
}

/// The first rule with a kind (one that can be followed), in book order.
const RuleBook::Rule* followable() {
  for (const auto& rule : book().rules)
    if (rule.insight.spec && rule.insight.replay) return &rule;
  return nullptr;
}

void stateChange(benchmark::State& state, RuleState from, RuleState to) {
  const auto* rule = followable();
  if (!rule) {
    state.SkipWithError("the book holds no rule to follow");
    return;
  }
  auto& model = *ready().model;
  timeChange(
      state, kRedrawGoalMs,
      [&model, rule, from] {
        workspace().go(Workspace::Page::rules());
        workspace().pane = std::nullopt;
        rulesOf(model).set(*rule, from);
      },
      [&model, rule, to] { rulesOf(model).set(*rule, to); });
  rulesOf(model).set(*rule, RuleState::trying);
}

void noteTrip(benchmark::State& state) {
  const std::string trip = busiestTrip();
  auto& model = *ready().model;
  timeChange(
      state, kRedrawGoalMs,
      [&model, trip] {
        workspace().go(Workspace::Page::trades());
        workspace().open(trip);
        notesOf(model).setNote(TripNote{}, trip);
      },
      [&model, trip] {
        notesOf(model).setNote(TripNote::make({"fomo"}, ""), trip);
      });
  notesOf(model).setNote(TripNote{}, trip);
}

void registerAll() {
  const auto add = [](const std::string& name, auto run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Arg(trades())->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  std::vector<std::pair<std::string, Workspace::Page>> pages = {
      {"overview", Workspace::Page::overview()},   {"trades", Workspace::Page::trades()},
      {"positions", Workspace::Page::positions()}, {"rules", Workspace::Page::rules()},
      {"moreCharts", Workspace::Page::moreCharts()}};
  // Every chart page this review has, each under its tab's id.
  for (auto& m = *ready().model; const auto& tab : Sidebar::tabs(publishedOf(m), bandReadsOf(m), positionsOf(m),
                                                                 lensesOf(m), **publishedOf(m).review, book()))
    pages.emplace_back("chart." + tab.id(), Workspace::Page::chart(tab));
  for (const auto& [name, page] : pages)
    add("OpenPage/" + name, [page = page](benchmark::State& state) { openPage(state, page); });
  add("OpenTripPane", openTripPane);
  add("OpenRulePane", openRulePane);
  add("OpenCommandBar", openCommandBar);
  add("Redraw/filter", filterTrades);
  add("Redraw/test", [](benchmark::State& state) { stateChange(state, RuleState::off, RuleState::trying); });
  add("Redraw/follow", [](benchmark::State& state) { stateChange(state, RuleState::trying, RuleState::following); });
  add("Redraw/note", noteTrip);
}

}  // namespace

// Its own main: the chart pages to time are those the review has, known only once it is made.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
