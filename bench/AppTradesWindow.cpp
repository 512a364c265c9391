// Opening the main window on a finished review of a made-up trader of 10,000 trades, drawn
// offscreen up to its first drawn trades list: the window, its root view, the trades page
// with its list (rows sorted, grouped by day and painted for what is visible) and the first
// image of it. The review and its rule book are made once, before the timing.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "BenchAssets.h"
#include "Foundation/Calendar.h"
#include "Foundation/Defaults.h"
#include "Foundation/Keychain.h"
#include "Theme/RenderMode.h"
#include "Model/AppModel.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"
#include "Shell/MainWindow.h"
#include "Shell/RootView.h"
#include "Trades/TradesView.h"
#include "Workspace/WorkspaceView.h"

namespace {

using namespace qx;
using namespace qx::app;

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_AppTradesWindow";
  static char* argv[] = {name, nullptr};
  // Made once and never destroyed: the process ends without tearing down Qt before the
  // model that still holds widgets' subscriptions.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

/// The model over temporary folders, holding the finished review of the made-up trader.
struct Ready {
  std::filesystem::path folder;
  SecretStoreMemory secrets;
  SystemLogMemory log;
  std::unique_ptr<Keychain> keychain;
  std::unique_ptr<AppModel> model;
};

Ready& ready(std::int64_t trades) {
  static Ready* made = nullptr;
  if (made) return *made;
  made = new Ready();
  made->folder = std::filesystem::temp_directory_path() / "quarvenix-bench-window";
  for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    const auto folder = made->folder / name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  made->keychain = std::make_unique<Keychain>(made->secrets, "app.quarvenix.bench");
  // As the render harness does: the shown window starts no read of its own, so the timing
  // covers the window over the finished review alone.
  RenderMode::setDrawingImages(true);
  AppSetup setup;
  setup.defaults = std::make_shared<Defaults>();
  setup.keychain = made->keychain.get();
  setup.log = &made->log;
  setup.calendar = Calendar::utc();
  made->model = std::make_unique<AppModel>(std::move(setup));
  auto reviewer = SampleReviewer::make(std::make_shared<const Sample>(bench::madeUpTrader(trades)));
  Review review = reviewer.reviewer->review(Sample::wallets(), bench::reviewRequest());
  made->model->wallets.initialise(Sample::wallets());
  made->model->review = std::make_shared<const Review>(std::move(review));  // builds the rule book
  made->model->workspace.go(Workspace::Page::trades());
  return *made;
}

void OpenTradesWindow(benchmark::State& state) {
  application();
  auto& r = ready(state.range(0));
  std::size_t rows = 0;
  for (auto _ : state) {
    MainWindow window(*r.model);
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    if (window.root()->content() != RootView::Content::workspace) state.SkipWithError("the window shows no workspace");
    benchmark::DoNotOptimize(image.constBits());
    if (auto* view = window.root()->workspaceView()) {
      if (auto* list = view->pageView()->findChild<TradesView*>()) rows = list->shown().size();
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}

/// The trades page alone, built over the same review without a window around it.
void BuildTradesPage(benchmark::State& state) {
  application();
  auto& r = ready(state.range(0));
  for (auto _ : state) {
    TradesView view(*r.model, *r.model->review, *r.model->book, {});
    benchmark::DoNotOptimize(view.shown().size());
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BuildTradesPage", BuildTradesPage)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::RegisterBenchmark("OpenTradesWindow", OpenTradesWindow)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

}  // namespace
