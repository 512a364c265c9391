// Opening the main window on a finished review of a made-up trader of 10,000 trades, drawn
// offscreen up to its first drawn trades list: the window, its root view, the trades page
// with its list (rows sorted, grouped by day and painted for what is visible) and the first
// image of it. The review and its rule book are made once, before the timing. The first
// opening is timed apart: it works out what later openings find made.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>

#include "AppWindowModel.h"
#include "Guard.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Shell/MainWindow.h"
#include "Shell/RootView.h"
#include "Trades/RowMenus.h"
#include "Trades/TradesView.h"
#include "Workspace/WorkspaceView.h"

namespace {

using namespace qx;
using namespace qx::app;

constexpr std::int64_t kFull = 10'000;
constexpr double kGoalMs = 300;

/// One opening of the window over the model; the rows the list shows.
std::size_t openOnce(benchmark::State& state, app::AppModel& model) {
  std::size_t rows = 0;
  MainWindow window(model);
  window.resize(1440, 900);
  window.show();
  QApplication::processEvents();
  const QImage image = window.grab().toImage();
  if (window.root()->content() != RootView::Content::workspace) state.SkipWithError("the window shows no workspace");
  benchmark::DoNotOptimize(image.constBits());
  if (auto* view = window.root()->workspaceView()) {
    if (auto* list = view->pageView()->findChild<TradesView*>()) rows = list->shown().size();
  }
  return rows;
}

/// The first opening in the process, which works out what the window's parts ask of the
/// review the first time (the lens slices among them): what a trader waits for after a read.
/// Timed once; it must run before any other bench opens a window or a page.
void OpenTradesWindowFirst(benchmark::State& state) {
  auto& r = bench::readyModel(state.range(0));
  std::size_t rows = 0;
  for (auto _ : state) rows = openOnce(state, *r.model);
  state.counters["rows"] = static_cast<double>(rows);
  bench::goal(state, kGoalMs, state.range(0), kFull);
}

void OpenTradesWindow(benchmark::State& state) {
  auto& r = bench::readyModel(state.range(0));
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = openOnce(state, *r.model);
  }
  state.counters["rows"] = static_cast<double>(rows);
  bench::goal(state, kGoalMs, state.range(0), kFull);
}

/// The trades page alone, built over the same review without a window around it.
void BuildTradesPage(benchmark::State& state) {
  auto& r = bench::readyModel(state.range(0));
  for (auto _ : state) {
    TradesView view(publishedOf(*r.model), workspaceOf(*r.model), reviewOf(*r.model), rulesOf(*r.model),
                    notesOf(*r.model), TripMenu::Hooks::live(walletsOf(*r.model), navigatorOf(*r.model)),
                    *publishedOf(*r.model).review, *publishedOf(*r.model).book, {});
    benchmark::DoNotOptimize(view.shown().size());
  }
  bench::goal(state, kGoalMs, state.range(0), kFull);
}

const bool registered = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto trades = bench::sized(kFull, 1'000);
  benchmark::RegisterBenchmark("OpenTradesWindowFirst", OpenTradesWindowFirst)
      ->Arg(trades)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("BuildTradesPage", BuildTradesPage)->Arg(trades)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("OpenTradesWindow", OpenTradesWindow)->Arg(trades)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

}  // namespace
