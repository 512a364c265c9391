// quarvenix-widgets: the desktop's widget host (see WidgetHost.h).
#include <QApplication>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Foundation/CrashGuard.h"
#include "Foundation/Date.h"
#include "Intents.h"
#include "Theme/Theme.h"
#include "WidgetHost.h"

// The build names the version; compiled on its own, the program names none.
#ifndef QX_VERSION
#define QX_VERSION ""
#endif

namespace {

constexpr const char* kUsage = "usage: quarvenix-widgets [--size small|medium]\n       quarvenix-widgets --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
  // Before anything runs: no crash file holds what the program knows (a key in its environment).
  qx::CrashGuard::install("quarvenix-widgets", QX_VERSION);
  // Answered before the window system is reached, so that they work without a display.
  const std::vector<std::string> given(argv + std::min(argc, 1), argv + argc);
  if (given == std::vector<std::string>{"--help"}) {
    std::cout << kUsage
              << "\nShows Vornacle's standing and record widgets in a small window of their own.\n"
                 "  --size small   the small widgets\n"
                 "  --size medium  the medium widgets, shown without an option\n";
    return 0;
  }
  if (given == std::vector<std::string>{"--version"}) {
    std::cout << "quarvenix-widgets " << QX_VERSION << "\n";
    return 0;
  }
  QApplication application(argc, argv);
  // "--size small" shows the small family of the widgets, "--size medium" (the default) the medium.
  const QStringList arguments = QApplication::arguments().mid(1);
  bool medium = true;
  if (arguments == QStringList{"--size", "small"}) {
    medium = false;
  } else if (!arguments.isEmpty() && arguments != QStringList{"--size", "medium"}) {
    std::cerr << kUsage;
    return 2;
  }
  qx::app::Theme::shared().apply(qx::app::Appearance::system);
  qx::app::WidgetHost host(qx::intents::groupFolder(), [] { return qx::nowDate(); },
                           [] { return qx::intents::applicationRuns(); }, medium);
  host.setWindowFlag(Qt::Tool);
  host.show();
  return QApplication::exec();
}
