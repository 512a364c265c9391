#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Shortcut.h"
#include "Shell/KeyboardShortcuts.h"

// The ui suite runs without a display: widgets are drawn offscreen, with the fonts
// scripts/setup installs. Texts are the English keys, numbers and dates written as in en_US.
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qx::l10n::install(std::make_shared<qx::L10nCatalog>());
  qx::Fmt::setCurrentLocale("en_US");
  QApplication application(argc, argv);
  // As the application sets it when it starts: "?" on a list opens the keys window.
  qx::app::KeysHelpKey::opener() = [] { qx::app::KeysWindow::open(); };
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
