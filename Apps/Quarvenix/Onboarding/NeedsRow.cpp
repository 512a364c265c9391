/*
 * Builds one row of the attention list from an item that the row takes by value. The constructor
 * lays out an icon tile and then the widgets from makeWords, makeMiddle and makeControls; these
 * also fill the member pointers behind the accessors and leave null whatever the item lacks. The
 * widgets belong to their Qt parents, so the members only point at them. Nothing updates a row in
 * place: a changed item or a switch between wide and narrow needs a new row.
 */
#include "Onboarding/NeedsRow.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

#include "Charts/GapFigures.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LimitTrack.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The range every position track of the list is drawn on.
constexpr GaugeRange kNeedsTrackRange{-0.8, 0.25};

/// A figure no wider than the middle column allows, centred in it.
QWidget* capped(QWidget* figure, QWidget* parent) {
  // The figure becomes a child of the holder and takes the whole stretch, so it grows with the
  // column until it meets its maximum width. The fixed vertical policy keeps it at the height it
  // asks for.
  auto* holder = new QWidget(parent);
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  figure->setParent(holder);
  figure->setMaximumWidth(static_cast<int>(zoomed(280)));
  figure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  line->addWidget(figure, 1, Qt::AlignVCenter);
  return holder;
}

}  // namespace

// The bound is strict: 0.004 and -0.004 are muted, while exactly 0.005 already counts as a gain
// and -0.01 as a loss.
PaletteColor NeedsRow::amountTint(double amount) {
  if (std::abs(amount) < 0.005) return PaletteColor::muted;
  return amount > 0 ? PaletteColor::gain : PaletteColor::loss;
}

// The parameter has been moved from once the initialisers are done, so the body and the make
// methods read item_ and not item.
NeedsRow::NeedsRow(NeedsItem item, bool wide, QWidget* parent) : QWidget(parent), item_(std::move(item)), wide_(wide) {
  // The id in the object name lets a single row be found among its siblings.
  setObjectName(QString::fromStdString("needs-row-" + item_.id));
  setMinimumHeight(static_cast<int>(zoomed(58)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 12, 10);
  row->setSpacing(14);
  row->addWidget(new IconTile(item_.icon, item_.tone, 32, this), 0, Qt::AlignVCenter);

  words_ = makeWords();
  middle_ = makeMiddle();
  if (wide_) {
    // With the words at a fixed width and the middle taking all the stretch, the middle column
    // starts at the same place in row after row.
    words_->setFixedWidth(static_cast<int>(zoomed(250)));
    row->addWidget(words_, 0, Qt::AlignVCenter);
    row->addWidget(middle_, 1, Qt::AlignVCenter);
  } else {
    auto* stack = new QWidget(this);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Both widgets were made as children of the row, so they move under the stack whose layout now
    // places them.
    words_->setParent(stack);
    middle_->setParent(stack);
    column->addWidget(words_);
    column->addWidget(middle_);
    row->addWidget(stack, 1, Qt::AlignVCenter);
  }
  // An item without amount, action and dismiss gives null here, and the row then ends at its
  // middle column without an empty widget taking up spacing.
  if (auto* controls = makeControls()) row->addWidget(controls, 0, Qt::AlignVCenter);

  if (item_.copy) {
    copy_ = new QAction(qtext(L10n("Copy Address")), this);
    // The text is captured by value, so the handler doesn't depend on item_. The action exists
    // only when there is a text to copy, and contextMenuEvent relies on that.
    connect(copy_, &QAction::triggered, this, [text = *item_.copy] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(qtext(text));
    });
  }
}

QWidget* NeedsRow::makeWords() {
  auto* words = new QWidget(this);
  auto* column = new QVBoxLayout(words);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // The title wraps rather than end in an ellipsis: a failure's title ends in its time.
  title_ = new ThemedLabel(qtext(item_.title), 13, QFont::DemiBold, PaletteColor::ink, words);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // Where there is a text to copy, the tooltip shows that text in place of the title.
  title_->setToolTip(plainToolTip(item_.copy.value_or(item_.title)));
  column->addWidget(title_);
  if (item_.detail) {
    // The detail wraps too: "You sent it 2 positions ($140) without a sale" lost its last
    // words, and with them what the row asks, at every size up to 1.3.
    detail_ = new ThemedLabel(qtext(*item_.detail), 12, QFont::Normal, PaletteColor::muted, words);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    detail_->setToolTip(plainToolTip(*item_.detail));
    column->addWidget(detail_);
  }
  return words;
}

// A figure wins over the explanation, which then becomes its tooltip and leaves info_ null. With
// neither, the empty widget is still returned, since the constructor adds the middle without a
// test.
QWidget* NeedsRow::makeMiddle() {
  auto* middle = new QWidget(this);
  auto* column = new QVBoxLayout(middle);
  column->setContentsMargins(0, 0, 0, 0);
  const std::string info = item_.info ? Display::prose(*item_.info) : std::string();
  const QString tip = plainToolTip(info);
  if (!item_.figure) {
    if (item_.info) {
      info_ = new ThemedLabel(qtext(info), 12.5, QFont::Normal, PaletteColor::body, middle);
      info_->setWordWrap(true);
      column->addWidget(info_);
    }
    return middle;
  }
  if (const auto* track = std::get_if<NeedsItem::Track>(&*item_.figure)) {
    figure_ = new LimitTrack(track->value, track->lines, kNeedsTrackRange, false, middle);
  } else if (const auto* split = std::get_if<NeedsItem::Split>(&*item_.figure)) {
    figure_ = new SplitBar(static_cast<double>(split->followed), static_cast<double>(split->broken),
                           PaletteColor::chart, PaletteColor::loss, 6, middle);
    figure_->setAccessibleDescription(qtext(info));
  } else if (const auto* progress = std::get_if<NeedsItem::Progress>(&*item_.figure)) {
    figure_ = new InkProgress(progress->value, 4, middle);
  }
  // figure_ is used here without a check, so each alternative that the item's figure can hold
  // needs a branch above that sets it.
  figure_->setToolTip(tip);
  column->addWidget(capped(figure_, middle));
  return middle;
}

// Places the amount, the action and the dismiss button in that order, each only if the item has
// it.
QWidget* NeedsRow::makeControls() {
  if (!item_.amount && !item_.action && !item_.dismiss) return nullptr;
  auto* controls = new QWidget(this);
  auto* line = new QHBoxLayout(controls);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  if (item_.amount) {
    amount_ = new ThemedLabel(qtext(Display::usd(*item_.amount, true)), 13, QFont::DemiBold,
                              amountTint(*item_.amount), controls);
    if (item_.amountWords) {
      // The words that say what the amount is, small above it, so the row's texts keep their room.
      auto* figure = new QWidget(controls);
      auto* stack = new QVBoxLayout(figure);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(0);
      auto* words = new ThemedLabel(qtext(*item_.amountWords), 11, QFont::Normal, PaletteColor::muted, figure);
      words->setObjectName(QStringLiteral("amountWords"));
      words->setAlignment(Qt::AlignRight);
      // The amount was made as a child of the controls; it moves here so that it and its words
      // form one right-aligned block.
      amount_->setParent(figure);
      amount_->setAlignment(Qt::AlignRight);
      stack->addWidget(words);
      stack->addWidget(amount_);
      line->addWidget(figure, 0, Qt::AlignVCenter);
    } else {
      line->addWidget(amount_, 0, Qt::AlignVCenter);
    }
  }
  if (const auto& action = item_.action) {
    action_ = new AppButton(qtext(action->title), action->kind, shifted(ControlSize::small, zoomStep()), controls);
    action_->setEnabled(!action->disabled);
    action_->setToolTip(plainToolTip(action->help.value_or(std::string())));
    // The handler keeps its own copy of the callback. The callback may be empty, and the click
    // then does nothing.
    connect(action_, &QAbstractButton::clicked, this, [run = action->run] {
      if (run) run();
    });
    line->addWidget(action_, 0, Qt::AlignVCenter);
  }
  if (const auto& dismiss = item_.dismiss) {
    // A plain x stands in when there is no glyph for the symbol's name.
    dismiss_ = new IconButton(symbolGlyph("xmark").value_or(QStringLiteral("x")), qtext(dismiss->title), 24, 11, controls);
    dismiss_->setToolTip(plainToolTip(dismiss->title));
    connect(dismiss_, &QAbstractButton::clicked, this, [run = dismiss->run] {
      if (run) run();
    });
    line->addWidget(dismiss_, 0, Qt::AlignVCenter);
  }
  return controls;
}

void NeedsRow::contextMenuEvent(QContextMenuEvent* event) {
  if (!copy_) {
    // The base handler ignores the event, so Qt offers it to the parent widget.
    QWidget::contextMenuEvent(event);
    return;
  }
  // exec blocks until the menu closes. Adding an action to a menu doesn't hand over ownership, so
  // copy_ outlives this menu and serves the next one.
  QMenu menu(this);
  menu.addAction(copy_);
  menu.exec(event->globalPos());
}

}  // namespace qx::app
