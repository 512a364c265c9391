/*
 * Turns the sync model's queue of held phone changes into one question at a time. `first` takes a
 * snapshot of the queue's front, `setAsk` puts it on screen or hides the strip, and a click on
 * either button hands the snapshot's key to the callback. The banner does not change the queue or
 * hide itself after an answer; both follow only when the owner calls `setAsk` again.
 */
#include "Shell/PhoneAskBanner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Model/Sync/SyncModel.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

PhoneAskBanner::PhoneAskBanner(Answer answer, QWidget* parent) : QWidget(parent), answer_(std::move(answer)) {
  setObjectName(QStringLiteral("phoneAskBanner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(12);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  title_ = new ThemedLabel(QString(), 13, QFont::DemiBold, PaletteColor::ink, this);
  title_->setTextFormat(Qt::PlainText);
  words->addWidget(title_);
  // Holds what the phone sent: shown as written, never as markup.
  text_ = new ThemedLabel(QString(), 13, QFont::Normal, PaletteColor::ink, this);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  words->addWidget(text_);
  row->addLayout(words, 1);
  // The answer that keeps this computer as it is
  refuse_ = new AppButton(qtext(L10n("Don't Allow")), ButtonKind::edged, ControlSize::regular, this);
  refuse_->setObjectName(QStringLiteral("refusePhoneChange"));
  row->addWidget(refuse_, 0, Qt::AlignVCenter);
  allow_ = new AppButton(qtext(L10n("Allow")), ButtonKind::ink, ControlSize::regular, this);
  allow_->setObjectName(QStringLiteral("allowPhoneChange"));
  row->addWidget(allow_, 0, Qt::AlignVCenter);
  // Reads `ask_` at the time of the click, so the answer goes to the change shown then. With no
  // ask or no callback a click does nothing.
  const auto answered = [this](bool accept) {
    if (!ask_ || !answer_) return;
    // Copied because the callback may lead back to `setAsk`, which replaces `ask_` while the key
    // is still in use.
    const std::string key = ask_->key;
    answer_(key, accept);
  };
  connect(refuse_, &QAbstractButton::clicked, this, [answered] { answered(false); });
  connect(allow_, &QAbstractButton::clicked, this, [answered] { answered(true); });
  setAsk(std::nullopt);
}

std::optional<PhoneAskBanner::Ask> PhoneAskBanner::first(const SyncModel& syncModel) {
  if (syncModel.phoneAsks->empty()) return std::nullopt;
  const SyncItem& item = syncModel.phoneAsks->front();
  return Ask{item.key, syncModel.phoneAskText(item), syncModel.phoneAsks->size()};
}

QString PhoneAskBanner::text() const { return text_->text(); }

// Without an ask the labels keep their last texts, so `text()` still returns the old words while
// the banner is hidden.
void PhoneAskBanner::setAsk(const std::optional<Ask>& ask) {
  ask_ = ask;
  if (ask) {
    // With `waiting` at 3 the title names 3 settings, though the text below describes only the
    // first.
    title_->setText(qtext(ask->waiting > 1
                              ? L10n("Your phone wants to change %lld settings on this computer",
                                     {static_cast<long long>(ask->waiting)})
                              : L10n("Your phone wants to change a setting on this computer")));
    text_->setText(qtext(ask->text + " " + L10n("Allow it only if you made this change on your phone.")));
  }
  setVisible(ask.has_value());
}

void PhoneAskBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::color(PaletteColor::lossSoft));
  // A one-pixel line on the bottom row, drawn over the fill.
  painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::color(PaletteColor::hairline));
}

}  // namespace qx::app
