#pragma once

// What the window benches share: one application, and one model over temporary folders
// holding the finished review of a made-up trader and its rule book, made once before any
// timing. A window shown over it is drawn offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "BenchAssets.h"
#include "Foundation/Calendar.h"
#include "Foundation/Defaults.h"
#include "Foundation/Keychain.h"
#include "Model/AppModelMaker.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"
#include "Shell/MainWindow.h"
#include "Theme/RenderMode.h"

namespace qx::bench {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_App";
  static char* argv[] = {name, nullptr};
  // Made once and never destroyed: the process ends without tearing down Qt before the
  // model that still holds widgets' subscriptions.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

/// The model over temporary folders, holding the finished review of the made-up trader.
struct ReadyModel {
  std::filesystem::path folder;
  SecretStoreMemory secrets;
  SystemLogMemory log;
  std::unique_ptr<Keychain> keychain;
  app::AppModelPtr model;
};

/// Lets the results that follow a change of the model (the own rules' result, the shadow
/// report, the drifts) finish and reach the model, as the running program's event loop lets
/// them while the trader looks at the window: a timing that starts before would count that
/// work, on the same core, in whatever change it happens to overlap.
inline void settle(app::AppModel& model) {
  for (int turn = 0; turn < 60'000; ++turn) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    if (app::followUpsOf(model).running() == 0) break;
    QThread::msleep(1);
  }
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Made on the first call with `trades` trades and kept for the process; its folders (one
/// per process, so that benches run side by side never share one) go when the process ends.
inline ReadyModel& readyModel(std::int64_t trades) {
  static ReadyModel* made = nullptr;
  if (made) return *made;
  application();
  made = new ReadyModel();
  std::string pattern = (std::filesystem::temp_directory_path() / "quarvenix-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  made->folder = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made->folder, ignored);
  });
  for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    const auto folder = made->folder / name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  made->keychain = std::make_unique<Keychain>(made->secrets, "app.quarvenix.bench");
  // As the render harness does: the shown window starts no read of its own, so the timing
  // covers the window over the finished review alone.
  app::RenderMode::setDrawingImages(true);
  app::AppSetup setup;
  setup.defaults = std::make_shared<Defaults>();
  setup.keychain = made->keychain.get();
  setup.log = &made->log;
  setup.calendar = Calendar::utc();
  made->model = app::makeAppModel(std::move(setup));
  auto reviewer = SampleReviewer::make(std::make_shared<const Sample>(madeUpTrader(trades)));
  Review review = reviewer.reviewer->review(Sample::wallets(), reviewRequest());
  app::publishedOf(*made->model).wallets.initialise(Sample::wallets());
  app::publishedOf(*made->model).review = std::make_shared<const Review>(std::move(review));  // builds the rule book
  app::workspaceOf(*made->model).go(app::Workspace::Page::trades());
  settle(*made->model);
  return *made;
}

/// Lets the window take in what changed and draws it whole, as the screen would show it.
/// The views replaced meanwhile go as the running program's event loop lets them go: no
/// loop runs here, and without this each page left would stay, still redrawing on every
/// change of the model, so that a change costs more with every page opened before it.
inline void draw(QWidget& window) {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QImage image = window.grab().toImage();
  benchmark::DoNotOptimize(image.constBits());
}

/// One main window over the model, shown at a desktop size and drawn once; kept for the
/// process, so that each timing covers a change inside a window already open.
inline app::MainWindow& openWindow(ReadyModel& ready) {
  static app::MainWindow* window = nullptr;
  if (window) return *window;
  window = new app::MainWindow(*ready.model);
  window->resize(1440, 900);
  window->show();
  draw(*window);
  return *window;
}

}  // namespace qx::bench
