#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/CrashGuard.h"
#include "Foundation/Defaults.h"
#include "Foundation/Fmt.h"
#include "Model/BuildInfo.h"
#include "Model/Settings/SettingsModel.h"
#include "Platform/CryptoExit.h"
#include "Platform/HeapSetup.h"
#include "Review/ReviewerRecipe.h"
#include "Shell/DesktopCommands.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/SingleInstance.h"
#include "Theme/AppIcon.h"
#include "Theme/ScreenFit.h"
#include "Theme/Theme.h"
#ifdef QX_RENDER_HARNESS
#include "Harness/LiveFigures.h"
#include "Harness/ProfileGuard.h"
#include "Harness/SurfaceRender.h"
#endif

// The build names the version; compiled on its own, the program names none, as Qt's default.
#ifndef QX_VERSION
#define QX_VERSION ""
#endif

int main(int argc, char* argv[]) {
  // "--help" and "--version" are answered before anything starts: no display, no running copy.
  if (const auto text = qx::app::DesktopCommands::printed({argv + std::min(argc, 1), argv + argc}, QX_VERSION)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  // Before any key is read: no crash file holds what the program knows.
  qx::CrashGuard::install("Quarvenix", QX_VERSION);
  qx::keepCryptoThroughExit();
  qx::setUpHeap();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornacle"));
  QApplication::setApplicationVersion(QStringLiteral(QX_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop entry's name, so that the Wayland app id, the notifications' entry and the
  // launcher's entry all name the same program; the window and the tray show its icon.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(qx::app::appIdentifier().data(),
                                                        static_cast<qsizetype>(qx::app::appIdentifier().size())));
  QApplication::setWindowIcon(qx::app::AppIcon::icon());

  // Started under the "C" or "POSIX" locale the process names no language, which ICU reads
  // as "en_US_POSIX" (money as "$ 420"); the application then writes as in "en_US".
  if (qx::Fmt::currentLocale() == "en_US_POSIX") qx::Fmt::setCurrentLocale("en_US");

  // Only a test build reads the render harness's options; any other build starts as usual
  // whatever its arguments.
#ifdef QX_RENDER_HARNESS
  const std::vector<std::string> arguments(argv, argv + argc);
  qx::app::SurfaceRender::configure(arguments);
  const bool rendering = qx::app::SurfaceRender::folder().has_value();
  if (const auto zone = qx::app::SurfaceRender::zone(qx::app::SurfaceRender::options()))
    qx::app::SurfaceRender::useZone(*zone);
  // The harness changes settings, notes and tag keys as the trader would: it never runs in
  // the trader's own profile. Set before anything reads the settings, the records or the
  // caches, and removed when the program ends.
  std::unique_ptr<QTemporaryDir> harnessProfile;
  if (rendering) {
    harnessProfile = qx::app::ProfileGuard::isolate();
    if (harnessProfile && !harnessProfile->isValid()) return 1;
  }
#else
  const bool rendering = false;
#endif

  // One copy per session and settings folder: a later start hands its arguments to the
  // running copy. The render harness draws alone.
  qx::app::SingleInstance single{std::string(qx::app::appIdentifier()), qx::Defaults::standardFolder()};
  if (!rendering && !single.claim(QApplication::arguments())) return 0;

  // One settings domain for the whole program: the model and the theme read the same one.
  // Readers pointed somewhere no one chose are never built: a "QUARVENIX_*_URL" variable
  // that holds no web address ends the program before anything is read.
  std::optional<qx::app::AppSetup> standard;
  try {
    standard = qx::app::AppSetup::standard();
  } catch (const qx::ReviewerRecipe::SettingError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  qx::app::AppSetup setup = std::move(*standard);
  // The harness draws the advisors in fixed states: no tool search, no server probe.
  if (rendering) setup.advisorLookups = false;
#ifdef QX_RENDER_HARNESS
  // A run draws at one instant (or, asked to, at the wall clock), and can be moved on it, so
  // that two runs show which images follow the time.
  if (const qx::Clock* drawn = qx::app::SurfaceRender::clock()) qx::app::SurfaceRender::setClock(setup, *drawn);
#endif
  const std::shared_ptr<qx::Defaults> settings = setup.defaults;
  qx::app::TextZoom::shared().load(*settings);
  qx::app::Theme::shared().apply(qx::app::storedAppearance(*settings));

  // The central model is built once, before any window shows.
  qx::app::QuarvenixApp app(std::move(setup));
  // A later copy's arguments are only ever read as links into the application or the desktop
  // entry's actions: any other argument is dropped, and with no command among them the window
  // just comes forward.
  const auto follow = [&app](const QStringList& arguments) {
    return qx::app::DesktopCommands::follow(arguments, app.model(), app.links());
  };
  QObject::connect(&single, &qx::app::SingleInstance::opened, &app, [follow](const QStringList& arguments) {
    if (!follow(arguments)) qx::app::MainWindow::show({});
  });
  // Closing the main window leaves the application running in the tray, whose tile opens it
  // again; a desktop without a tray at that moment ends it with its last window.
  QObject::connect(&application, &QApplication::lastWindowClosed, &application, [&app] {
    if (!*settingsOf(app.model()).hasTray) QApplication::quit();
  });
  // Every window the trader opens stays inside the screen's free area, whatever its size asks.
  if (!rendering) qx::app::ScreenFit::keepWindowsOnScreen();
  app.start();
  // A link that started the program is followed once the model runs.
  if (!rendering) follow(QApplication::arguments());
#ifdef QX_RENDER_HARNESS
  // The render harness of a test build draws every screen from the event loop and then quits.
  if (rendering) qx::app::SurfaceRender::run(app.model());
  // A test build's window asked to check its figures (the end-to-end runs) keeps, in the file
  // named, each figure the screen shows with two values.
  std::unique_ptr<qx::app::LiveFigures> figures;
  if (const auto file = qx::app::LiveFigures::file(qx::app::isTestBuild()); file && !rendering)
    figures = std::make_unique<qx::app::LiveFigures>(*file);
#endif
  return QApplication::exec();
}
