#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"

// The scenario suite runs the real window: offscreen unless the run names a display of its
// own (the fixture's X server, where a tray host can take the tray item). Texts are the
// English keys, numbers and dates written as in en_US.
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qx::l10n::install(std::make_shared<qx::L10nCatalog>());
  qx::Fmt::setCurrentLocale("en_US");
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
