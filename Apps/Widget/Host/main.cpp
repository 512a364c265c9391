// quarvenix-widgets: the desktop's widget host (see WidgetHost.h).
#include <QApplication>

#include <iostream>

#include "Foundation/Date.h"
#include "Intents.h"
#include "Theme/Theme.h"
#include "WidgetHost.h"

int main(int argc, char** argv) {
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
