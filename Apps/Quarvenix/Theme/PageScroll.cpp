#include "Theme/PageScroll.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

PageScroll::PageScroll(double spacing, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setProperty("qxFlatPanels", true);
  page_ = new QWidget;
  page_->setProperty("qxFlatPanels", true);
  auto* row = new QHBoxLayout(page_);
  row->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget(page_);
  sections_ = new QVBoxLayout(column_);
  sections_->setContentsMargins(24, 16, 24, 32);
  sections_->setSpacing(static_cast<int>(spacing));
  sections_->addStretch(1);
  row->addStretch(1);
  row->addWidget(column_);
  row->addStretch(1);
  setWidget(page_);
  viewport()->setAutoFillBackground(false);
  page_->setAutoFillBackground(false);
  connect(&Theme::shared(), &Theme::changed, this, &PageScroll::fit);
  fit();
}

void PageScroll::addSection(QWidget* section, int stretch) {
  section->setParent(column_);
  sections_->insertWidget(sections_->count() - 1, section, stretch);
  // A section that takes the height takes all of it.
  if (stretch > 0) sections_->setStretch(sections_->count() - 1, 0);
}

void PageScroll::reveal(QWidget* section) {
  if (!section || !page_->isAncestorOf(section)) return;
  // Each layout passes its new size to the one around it only when it is asked, so the
  // layouts are settled from the section outwards; the request to the scroll area last
  // fits the page to them and sets the scroll range.
  for (QWidget* holder = section->parentWidget(); holder; holder = holder->parentWidget()) {
    if (QLayout* layout = holder->layout()) layout->activate();
    if (holder == page_) break;
  }
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &request);
  ensureWidgetVisible(section, 0, 0);
}

void PageScroll::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fit();
}

void PageScroll::fit() {
  const int widest = static_cast<int>(zoomed(1240));
  column_->setFixedWidth(std::min(widest, std::max(0, viewport()->width())));
}

}  // namespace qx::app
