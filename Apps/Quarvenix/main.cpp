#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Defaults.h"
#include "Harness/SurfaceRender.h"
#include "Shell/MainWindow.h"
#include "Theme/Theme.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornacle"));

  const std::vector<std::string> arguments(argv, argv + argc);
  qx::app::SurfaceRender::configure(arguments);

  const auto folder = qx::Defaults::standardFolder();
  auto settings = folder ? std::make_unique<qx::Defaults>(*folder) : std::make_unique<qx::Defaults>();
  qx::app::TextZoom::shared().load(*settings);
  qx::app::Theme::shared().apply(qx::app::storedAppearance(*settings));

  qx::app::MainWindow window;
  window.show();
  return QApplication::exec();
}
