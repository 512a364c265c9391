#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Defaults.h"
#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Shell/MainWindow.h"
#include "Theme/Theme.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornacle"));

  const std::vector<std::string> arguments(argv, argv + argc);
  qx::app::SurfaceRender::configure(arguments);

  // One settings domain for the whole program: the model and the theme read the same one.
  qx::app::AppSetup setup = qx::app::AppSetup::standard();
  const std::shared_ptr<qx::Defaults> settings = setup.defaults;
  qx::app::TextZoom::shared().load(*settings);
  qx::app::Theme::shared().apply(qx::app::storedAppearance(*settings));

  // The central model is built once, before any window shows.
  qx::app::AppModel model(std::move(setup));

  qx::app::MainWindow window;
  window.show();
  return QApplication::exec();
}
