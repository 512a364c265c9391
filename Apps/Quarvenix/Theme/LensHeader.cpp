#include "Theme/LensHeader.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

LensHeader::LensHeader(const QString& title, const QString& caption, std::optional<QString> about, QWidget* parent)
    : QWidget(parent) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);

  group_ = new QWidget(this);
  auto* group = new QHBoxLayout(group_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(4);
  title_ = new ThemedLabel(title, 15, QFont::DemiBold, PaletteColor::ink, group_);
  markAsHeading(title_);
  group->addWidget(title_, 0, Qt::AlignTop);

  caption_ = new ThemedLabel(caption, 12, QFont::Normal, PaletteColor::muted, this);
  caption_->setWordWrap(true);
  caption_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

  if (about) {
    // The button stands in a holder whose top margin lowers it to the row's baseline.
    button_ = new QWidget(this);
    auto* holder = new QVBoxLayout(button_);
    holder->setContentsMargins(0, 0, 0, 0);
    about_ = new AboutButton(*about, nullptr, button_);
    about_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    holder->addWidget(about_);
  }
  connect(&Theme::shared(), &Theme::changed, this, &LensHeader::alignBaselines);
  refresh();
}

bool LensHeader::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) refresh();
  return QWidget::event(event);
}

// The row is rebuilt for its form: own form [title, button] ≥16 [caption]; panel form
// [caption] 4 [button]. The button follows whichever text leads.
void LensHeader::refresh() {
  const bool inPanel = environmentFlag(parentWidget(), "qxInPanel");
  if (inPanel == inPanel_ && row_->count() > 0) return;
  inPanel_ = inPanel;
  while (row_->count() > 0) delete row_->takeAt(0);
  auto* group = static_cast<QHBoxLayout*>(group_->layout());
  if (button_) group->removeWidget(button_);
  group_->setVisible(!inPanel_);
  caption_->setFontSize(inPanel_ ? 12.5 : 12);
  if (inPanel_) {
    row_->setSpacing(4);
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The caption grows up to its one-line width and wraps beyond it; the button follows
    // its text, not the panel's edge.
    row_->addWidget(caption_, 1000, Qt::AlignTop);
    if (button_) row_->addWidget(button_, 0, Qt::AlignTop);
    row_->addStretch(1);
  } else {
    row_->setSpacing(0);
    if (button_) group->addWidget(button_, 0, Qt::AlignTop);
    row_->addWidget(group_, 0, Qt::AlignTop);
    row_->addSpacing(16);
    // The caption takes the rest of the row flush right, so a long one wraps there.
    caption_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row_->addWidget(caption_, 1, Qt::AlignTop);
  }
  alignBaselines();
}

// Box layouts do not align baselines: each item is lowered so that the texts stand on one
// first baseline and the button's centre sits 5 points above it.
void LensHeader::alignBaselines() {
  const int titleAscent = inPanel_ ? 0 : QFontMetrics(title_->font()).ascent();
  const int captionAscent = QFontMetrics(caption_->font()).ascent();
  const int buttonRise = about_ ? static_cast<int>(zoomed(5)) + about_->sizeHint().height() / 2 : 0;
  const int baseline = std::max({titleAscent, captionAscent, buttonRise});
  if (!inPanel_) title_->setContentsMargins(0, baseline - titleAscent, 0, 0);
  caption_->setContentsMargins(0, baseline - captionAscent, 0, 0);
  caption_->setMaximumWidth(
      inPanel_ ? static_cast<int>(std::ceil(QFontMetricsF(caption_->font()).horizontalAdvance(caption_->text()))) + 2
               : QWIDGETSIZE_MAX);
  if (button_) button_->layout()->setContentsMargins(0, baseline - buttonRise, 0, 0);
  row_->invalidate();
}

LensHeader* lensHeader(const std::string& title, const std::string& caption, const std::optional<std::string>& about,
                       QWidget* parent) {
  return new LensHeader(qtext(title), qtext(caption), about ? std::optional<QString>(qtext(*about)) : std::nullopt,
                        parent);
}

}  // namespace qx::app
