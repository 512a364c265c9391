/*
 * Keeps the attention list in step with the model and draws it as a header above a card of rows. A
 * change in a watched field goes through queue to rebuild, which gets the items, and on to fill,
 * which replaces the rows. The expand button and a switch between narrow and wide call fill alone,
 * because the items stay the same. When fixed_ is set, rebuild takes its items from there and not
 * from the context. The header, the card and rowsLayout_ must exist before the first rebuild,
 * which is why it ends the constructor.
 */
#include "Onboarding/NeedsYouList.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsRow.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The hairline between two rows, indented past the icon tiles.
class NeedsDivider : public QWidget {
 public:
  explicit NeedsDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The floor of zero covers a widget narrower than the indent: a width of 400 gives a line of
    // 340, a width of 50 gives none.
    painter.fillRect(QRectF(60, 0, std::max(0.0, width() - 60.0), 1), Theme::color(PaletteColor::hairline));
  }
};

/// The expand button: its title and a chevron that turns over while expanded.
QString toggleLabel(const std::string& title, bool all) {
  const QString chevron = all ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE");  // ▴ ▾
  return qtext(title) + QStringLiteral(" ") + chevron;
}

}  // namespace

// The count is tested first, so the unsigned subtraction below can't wrap around. With kCollapsed
// at 4, four items give no title and seven give "3 More", or "Show Less" once expanded.
std::optional<std::string> NeedsYouList::toggleTitle(std::size_t count, bool all) {
  if (count <= NeedsYou::kCollapsed) return std::nullopt;
  if (all) return L10n("Show Less");
  return L10n("%lld More", {static_cast<long long>(count - NeedsYou::kCollapsed)});
}

NeedsYouList::NeedsYouList(NeedsYou::Context context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
  setObjectName("needs-you");
  setAccessibleName(qtext(L10n("Needs you")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  header_ = new QWidget(this);
  auto* header = new QHBoxLayout(header_);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  auto* title = new ThemedLabel(qtext(L10n("Needs you")), 13, QFont::DemiBold, PaletteColor::ink, header_);
  markAsHeading(title);
  count_ = new ThemedLabel(QString(), 12, QFont::Normal, PaletteColor::muted, header_);
  count_->setAccessibleName(QString());
  toggle_ = new AppButton(QString(), ButtonKind::quiet, shifted(ControlSize::small, zoomStep()), header_);
  // Filling inside the click works because fill replaces only the card's rows and leaves this
  // button in place.
  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    all_ = !all_;
    fill();
  });
  header->addWidget(title);
  header->addWidget(count_);
  header->addStretch(1);
  header->addSpacing(8);
  header->addWidget(toggle_);
  column->addWidget(header_);

  auto* card = new Card(12, 0, this);
  card_ = card;
  auto* inner = new QWidget(card);
  rowsLayout_ = new QVBoxLayout(inner);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  card->body()->addWidget(inner);
  column->addWidget(card);

  // Everything an item reads; several changes at once give one rebuild, after the change that
  // a button of a row made has returned.
  const auto later = [this] { queue(); };
  // A field that NeedsYou::items starts to read needs a line of its own here, or a change to it
  // shows only when something else causes a rebuild.
  watches_.push_back(context_.reviewModel.staleError.subscribe(later));
  watches_.push_back(context_.reviewModel.errorCause.subscribe(later));
  watches_.push_back(context_.reviewModel.progress.subscribe(later));
  watches_.push_back(context_.reviewModel.olderError.subscribe(later));
  watches_.push_back(context_.reviewModel.olderLeft.subscribe(later));
  watches_.push_back(context_.reviewModel.olderOf.subscribe(later));
  watches_.push_back(context_.reviewModel.olderSecondsLeft.subscribe(later));
  watches_.push_back(context_.reviewModel.olderSince.subscribe(later));
  watches_.push_back(context_.published.wallets.subscribe(later));
  watches_.push_back(context_.reviewModel.reviewer.subscribe(later));
  watches_.push_back(context_.published.clock.subscribe(later));
  watches_.push_back(context_.weekModel.weekReviewed.subscribe(later));
  watches_.push_back(context_.weekModel.weekClosed.subscribe(later));
  watches_.push_back(context_.reviewModel.previousMarks.subscribe(later));
  watches_.push_back(context_.reviewModel.readBase.subscribe(later));
  watches_.push_back(context_.reviewModel.growth.subscribe(later));
  watches_.push_back(context_.published.book.subscribe(later));
  watches_.push_back(context_.rulesModel.adopted.subscribe(later));
  watches_.push_back(context_.rulesModel.ruleChoices.subscribe(later));
  watches_.push_back(context_.rulesModel.checkIns.subscribe(later));
  watches_.push_back(context_.rulesModel.readyNoted.subscribe(later));
  watches_.push_back(context_.notesModel.notes.subscribe(later));
  watches_.push_back(context_.walletsModel.notMine.subscribe(later));
  watches_.push_back(context_.dayModel.manualStop.subscribe(later));
  // Called directly and not through the queue, so the items and rows are there when the
  // constructor returns.
  rebuild();
}

NeedsYouList::NeedsYouList(NeedsYou::Context context, std::vector<NeedsItem> fixed, bool all, QWidget* parent)
    : NeedsYouList(std::move(context), parent) {
  // The delegated constructor has already subscribed and built a list from the context. Both are
  // undone here: the subscriptions go, and the rebuild after fixed_ is set replaces the rows.
  watches_.clear();
  fixed_ = std::move(fixed);
  all_ = all;
  rebuild();
}

void NeedsYouList::rebuild() {
  if (fixed_) {
    // Copied and not moved, so that a later rebuild finds the given items again.
    items_ = *fixed_;
  } else {
    // Without a review there are no items, and fill then hides the whole widget.
    items_ = context_.review ? NeedsYou::items(context_) : std::vector<NeedsItem>{};
  }
  fill();
}

// Old rows are hidden at once but deleted later: a call that comes from a row's own handler must
// not destroy that row, and until the event loop removes it, it must not be drawn among the new
// ones.
void NeedsYouList::fill() {
  for (auto* row : rows_) row->hide();
  while (auto* entry = rowsLayout_->takeAt(0)) {
    if (auto* widget = entry->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    // takeAt hands the layout item to the caller, so it is freed here, apart from its widget.
    delete entry;
  }
  // Cleared ahead of the early return, so rows() is empty too when there are no items.
  rows_.clear();
  if (items_.empty()) {
    hide();
    return;
  }
  // A list without a parent is shown by whoever holds it, never as a window of its own.
  if (parentWidget()) show();

  // Counts all items, also those that have no row while the list is collapsed.
  count_->setText(QString::number(static_cast<qulonglong>(items_.size())));
  const auto title = toggleTitle(items_.size(), all_);
  toggle_->setVisible(title.has_value());
  if (title) {
    toggle_->setText(toggleLabel(*title, all_));
    toggle_->setToolTip(plainToolTip(all_ ? L10n("Show less") : L10n("Show other items needing your attention")));
  }

  // The threshold has to match the one in resizeEvent, which decides when the rows are built
  // again.
  const bool wide = width_ >= zoomed(720);
  const std::size_t shown = all_ ? items_.size() : std::min(items_.size(), NeedsYou::kCollapsed);
  auto* host = rowsLayout_->parentWidget();
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) rowsLayout_->addWidget(new NeedsDivider(host));
    auto* row = new NeedsRow(items_[i], wide, host);
    rowsLayout_->addWidget(row);
    rows_.push_back(row);
  }
}

// Only crossing the threshold builds rows again: where zoomed(720) is 720, going from 700 to 710
// changes nothing, while 710 to 730 calls fill.
void NeedsYouList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wasWide = width_ >= zoomed(720);
  // Before the card has a width, the list's own new width is used.
  width_ = card_->width() > 0 ? card_->width() : event->size().width();
  // At once, so the first drawing already has the rows of the measured width.
  if ((width_ >= zoomed(720)) != wasWide) fill();
}

void NeedsYouList::queue() {
  if (queued_) return;
  queued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change that arrives during it queues another one and isn't
    // lost. With this as the timer's context, the call is dropped if the list is destroyed first.
    queued_ = false;
    rebuild();
  });
}

}  // namespace qx::app
