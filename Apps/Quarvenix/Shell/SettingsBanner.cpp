/*
 * Shows one notice about the settings file as a wrapped text beside a close button, over a soft
 * loss-coloured fill. `setNotice` alone decides both the text and whether the strip is visible. A
 * click on the button only runs the callback given to the constructor.
 */
#include "Shell/SettingsBanner.h"

#include <QHBoxLayout>
#include <QPainter>

#include "Foundation/L10n.h"
#include "Model/Settings/SettingsModel.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

SettingsBanner::SettingsBanner(std::function<void()> closed, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsBanner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(8);
  auto* text = new ThemedLabel(QString(), 13, QFont::Normal, PaletteColor::ink, this);
  // Holds a path of the trader's folders: shown as written, never as markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_ = text;
  row->addWidget(text_, 1, Qt::AlignVCenter);
  // The close button of the notice about the settings file
  close_ = new IconButton(symbolGlyph("xmark").value_or(QStringLiteral("x")), QString::fromStdString(L10n("Close")), 24,
                          10.5, this);
  row->addWidget(close_, 0, Qt::AlignTop);
  // The strip does not hide itself here: it stays until its owner calls `setNotice` with nothing.
  // An empty callback makes the click do nothing.
  connect(close_, &QAbstractButton::clicked, this, [closed = std::move(closed)] {
    if (closed) closed();
  });
  // Starts the strip hidden and without text.
  setNotice(std::nullopt);
}

QString SettingsBanner::text() const { return text_->text(); }

void SettingsBanner::setNotice(const std::optional<SettingsModel::SettingsNotice>& notice) {
  text_->setText(notice ? QString::fromStdString(notice->text) : QString());
  setVisible(notice.has_value());
}

void SettingsBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::color(PaletteColor::lossSoft));
  // Drawn after the fill, which would otherwise cover this line along the bottom edge.
  painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::color(PaletteColor::hairline));
}

}  // namespace qx::app
