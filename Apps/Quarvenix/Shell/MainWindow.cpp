#include "Shell/MainWindow.h"

#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"
#include "Workspace/WindowSheet.h"

namespace qx::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Vornacle"));
  WindowSheet::setMainWindow(this);
  auto* page = new QWidget(this);
  page->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* panel = new Panel(page);
  panel->body()->addWidget(new PanelHeader(qtext(L10n("Your review")),  // Title of the main window's first panel
                                           qtext(L10n("Add a wallet to read your trades.")), panel));
  layout->addWidget(panel);
  layout->addStretch(1);
  setCentralWidget(page);
  resize(1280, 860);
  applyZoom();
  connect(&Theme::shared(), &Theme::changed, this, &MainWindow::applyZoom);
}

void MainWindow::applyZoom() { setMinimumSize(static_cast<int>(zoomed(960)), 640); }

}  // namespace qx::app
