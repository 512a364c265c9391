// quarvenix-widgets: the desktop's widget host (see WidgetHost.h).
#include <QApplication>

#include "Foundation/Date.h"
#include "Intents.h"
#include "Theme/Theme.h"
#include "WidgetHost.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  qx::app::Theme::shared().apply(qx::app::Appearance::system);
  qx::app::WidgetHost host(qx::intents::groupFolder(), [] { return qx::nowDate(); },
                           [] { return qx::intents::applicationRuns(); });
  host.setWindowFlag(Qt::Tool);
  host.show();
  return QApplication::exec();
}
