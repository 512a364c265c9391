// quarvenix-widgets: the desktop's widget host (see WidgetHost.h).
#include <QApplication>

#include <iostream>

#include "Foundation/CrashGuard.h"
#include "Foundation/Date.h"
#include "Intents.h"
#include "Theme/Theme.h"
#include "WidgetHost.h"

// The build names the version; compiled on its own, the program names none.
#ifndef QX_VERSION
#define QX_VERSION ""
#endif

int main(int argc, char** argv) {
  // Before anything runs: no crash file holds what the program knows (a key in its environment).
  qx::CrashGuard::install("quarvenix-widgets", QX_VERSION);
  QApplication application(argc, argv);
  // "--size small" shows the small family of the widgets, "--size medium" (the default) the medium.
  const QStringList arguments = QApplication::arguments().mid(1);
  bool medium = true;
  if (arguments == QStringList{"--size", "small"}) {
    medium = false;
  } else if (!arguments.isEmpty() && arguments != QStringList{"--size", "medium"}) {
    std::cerr << "usage: quarvenix-widgets [--size small|medium]\n";
    return 2;
  }
  qx::app::Theme::shared().apply(qx::app::Appearance::system);
  qx::app::WidgetHost host(qx::intents::groupFolder(), [] { return qx::nowDate(); },
                           [] { return qx::intents::applicationRuns(); }, medium);
  host.setWindowFlag(Qt::Tool);
  host.show();
  return QApplication::exec();
}
