/*
 * Edits a filter list and a search text that live outside the widget, and floats the matching
 * offered filters over the window. Typing writes the text; the subscription to it then syncs the
 * entry, swaps the widget at the end of the row and rebuilds the list, while a change of the
 * filters only rebuilds the list. Return and a click on a suggestion both end in the same step,
 * which appends the filter and empties the text. The list is torn down and made anew at each
 * refresh, so code that runs inside one of its buttons has to defer its work.
 */
#include "Trades/FilterField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Foundation/Network.h"
#include "Foundation/TextTrim.h"
#include "Model/Shortcut.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace filter_field {

/// Lower case in the Unicode way, whatever the process locale.
std::string lowered(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString(); }

// Both arguments must be lower-cased already. Only a space splits words: in "not followed", "fo"
// starts a word and "ol" does not. A `q` with a space inside matches no single piece, so such a
// title falls to the second group of suggestions.
bool wordStarts(const std::string& title, const std::string& q) {
  for (const auto word : splitPieces(title, ' ')) {
    if (word.starts_with(q)) return true;
  }
  return false;
}

/// One row of the floating list: the title, and on the first row the Return hint.
class SuggestionTile : public QWidget {
 public:
  // The fixed height is the row height refreshList() computes, so tile and button cover each other
  // exactly.
  SuggestionTile(const QString& title, bool first, QWidget* parent) : QWidget(parent), first_(first) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    auto* text = new ThemedLabel(title, 13, QFont::Normal, PaletteColor::ink, this);
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text);
    row->addSpacing(12);
    row->addStretch(1);
    if (first) row->addWidget(new ThemedLabel(QStringLiteral("↩"), 13, QFont::Normal, PaletteColor::muted, this));
    setFixedHeight(static_cast<int>(zoomed(28)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The tinted ground marks the row that Return takes; the others leave the glass bare.
    if (!first_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::selectedRow));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }

 private:
  bool first_;
};

}  // namespace filter_field
}  // namespace

std::vector<TradeFilter> FilterField::suggestions(std::string_view text, const std::vector<TradeFilter>& filters,
                                                  const std::vector<TradeFilter>& offered, const Title& title) {
  const std::string q = filter_field::lowered(trimmingSpaces(text));
  // An empty `q` is found in every title, so without this return a blank text would suggest
  // everything offered.
  if (q.empty()) return {};
  std::vector<TradeFilter> words, inside;
  for (const auto& filter : offered) {
    // Leaving out active filters here is what keeps add() from appending one twice, as it makes no
    // check itself.
    if (std::find(filters.begin(), filters.end(), filter) != filters.end()) continue;
    const std::string name = filter_field::lowered(title(filter));
    if (name.find(q) == std::string::npos) continue;
    (filter_field::wordStarts(name, q) ? words : inside).push_back(filter);
  }
  // With "win" typed and "Rewind", "Winners", "Big wins" offered, `words` holds the last two and
  // "Rewind" is put behind them. The cut to maxSuggestions comes after the merge, so matches
  // inside a word are dropped first.
  for (auto& filter : inside) {
    if (std::find(words.begin(), words.end(), filter) == words.end()) words.push_back(std::move(filter));
  }
  if (words.size() > maxSuggestions) words.resize(maxSuggestions);
  return words;
}

// Both observed values are held by reference and must outlive the field. A given `lead` is
// reparented by the layout and from then on goes with the field.
FilterField::FilterField(Observed<std::vector<TradeFilter>>& filters, Observed<std::string>& text, Title title,
                         QWidget* lead, QWidget* parent)
    : QWidget(parent), filters_(filters), text_(text), title_(std::move(title)) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  row_ = new QHBoxLayout(inner);
  row_->setContentsMargins(4, 0, 0, 0);
  row_->setSpacing(6);
  auto* glass = new ThemedLabel(symbolGlyph("magnifyingglass").value_or(QStringLiteral("⌕")), 12.5, QFont::Normal,
                                PaletteColor::muted, inner);
  row_->addWidget(glass);
  if (lead) row_->addWidget(lead);
  entry_ = new QLineEdit(inner);
  entry_->setObjectName("filterEntry");
  entry_->setPlaceholderText(qtext(L10n("Filter by token, tag or rule")));
  entry_->setAccessibleName(qtext(L10n("Filter by token, tag or rule")));
  entry_->setFont(Theme::ui(12.5));
  entry_->setMinimumWidth(static_cast<int>(zoomed(80)));
  entry_->setText(qtext(*text_));
  entry_->installEventFilter(this);
  // The chrome draws the field's ground and border; the entry draws only its text.
  entry_->setFrame(false);
  QPalette colours = entry_->palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  entry_->setPalette(colours);
  row_->addWidget(entry_, 1);
  chrome_ = new FieldChrome(inner, 8, false, this);
  chrome_->setFixedHeight(static_cast<int>(zoomed(30)) + 2 * FieldChrome::kRing);
  outer->addWidget(chrome_);

  // textEdited fires for the user's edits and not for setText(), so the sync in textChanged() does
  // not write back to the text.
  connect(entry_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    text_ = typed.toStdString();
  });
  // Return asks for the suggestions afresh and does not depend on the floating list being up. With
  // no match it does nothing, and the text stays as the narrowing.
  connect(entry_, &QLineEdit::returnPressed, this, [this] {
    const auto listed = suggestions(*text_, *filters_, offered_, title_);
    if (!listed.empty()) add(listed.front());
  });
  watches_.push_back(text_.subscribe([this] { textChanged(); }));
  watches_.push_back(filters_.subscribe([this] { refreshList(); }));
  rebuildTrailing();
}

// The subscriptions go first, so no callback reaches a half-destroyed field. The list is a child
// of the window and needs deleting by hand; if the window took it already, the guarded pointer is
// null and the delete does nothing.
FilterField::~FilterField() {
  watches_.clear();
  delete list_.data();
}

void FilterField::setOffered(std::vector<TradeFilter> offered) {
  offered_ = std::move(offered);
  refreshList();
}

void FilterField::setFixedFieldWidth(std::optional<int> width) {
  if (width) {
    setFixedWidth(*width);
  } else {
    // setFixedWidth() pins the minimum and the maximum alike, so both have to be released.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void FilterField::focusEntry() {
  entry_->setFocus(Qt::ShortcutFocusReason);
  // The refresh that follows a focus change is queued; this one brings the list up at once.
  refreshList();
}

void FilterField::drawFocused(bool on) {
  drawFocused_ = on;
  // Switching the forced look off falls back to the entry's real focus, not to unfocused.
  chrome_->setFocused(on ? std::optional(true) : std::optional(entry_->hasFocus()));
  refreshList();
}

// `listed_` can hold entries while the list is not visible, for instance in a window not shown
// yet, so visibility decides here.
std::vector<TradeFilter> FilterField::shownSuggestions() const { return list_ && list_->isVisible() ? listed_ : std::vector<TradeFilter>{}; }

QWidget* FilterField::suggestionList() const { return list_ && list_->isVisible() ? list_ : nullptr; }

void FilterField::add(const TradeFilter& filter) {
  // The new list is built on a copy and assigned whole, so subscribers see one change. Emptying
  // the text afterwards takes the list down.
  auto next = *filters_;
  next.push_back(filter);
  filters_ = std::move(next);
  text_ = std::string();
}

void FilterField::textChanged() {
  const QString wanted = qtext(*text_);
  // setText() moves the cursor to the end. Without the comparison, typing in the middle of a word
  // would throw the cursor out of place at each key.
  if (entry_->text() != wanted) entry_->setText(wanted);
  rebuildTrailing();
  refreshList();
}

void FilterField::rebuildTrailing() {
  const bool typed = !text_->empty();
  // `clear_` doubles as the record of which widget stands here. Going from "a" to "ab" keeps the
  // button; only a step between empty and typed swaps it.
  if (trailing_ && (clear_ != nullptr) == typed) return;
  if (trailing_) {
    row_->removeWidget(trailing_);
    trailing_->hide();
    // The clear button's own click can lead here, so it must live until its signal has returned.
    trailing_->deleteLater();
  }
  clear_ = nullptr;
  if (typed) {
    auto* mark = new ThemedLabel(symbolGlyph("xmark.circle.fill").value_or(QStringLiteral("✕")), 12.5, QFont::Normal,
                                 PaletteColor::muted);
    auto* button = new BareButton(mark);
    button->setObjectName("clearFilterText");
    // The field keeps the focus, so typing goes on after a clear.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(qtext(L10n("Remove the filters")));
    button->setAccessibleName(qtext(L10n("Remove the filters")));
    connect(button, &QAbstractButton::clicked, this, [this] { text_ = std::string(); });
    clear_ = button;
    trailing_ = button;
  } else {
    auto* cap = new Keycap(qtext(Shortcut::findToken.label()));
    cap->setAccessibleName(QString());
    cap->setProperty("qxAccessibleHidden", true);
    trailing_ = cap;
  }
  row_->addWidget(trailing_);
  trailing_->show();
}

bool FilterField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      chrome_->setFocused(event->type() == QEvent::FocusIn || drawFocused_);
      // Leaving the field hides the list; the text stays.
      QMetaObject::invokeMethod(this, [this] { refreshList(); }, Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FilterField::refreshList() {
  const bool focused = entry_->hasFocus() || drawFocused_;
  listed_ = focused ? suggestions(*text_, *filters_, offered_, title_) : std::vector<TradeFilter>{};
  // Never called from inside the list: a click on a suggestion is handled after it returns.
  delete list_.data();
  list_ = nullptr;
  if (listed_.empty() || !window()) return;
  list_ = new FloatingGlass(12.0, window());
  list_->setObjectName("filterSuggestions");
  TextFit::markOverlay(list_);
  // The rows are placed by hand: the list floats over the page and is laid out at once,
  // shown or not.
  const QMargins shadow = FloatingGlass::shadowMargins();
  // Five points are left free on each side: at text size 1 the rows are 290 wide in a glass of
  // 300, and three rows make it 3 * 28 + 10 = 94 high, the shadow margins not counted.
  const int rowWidth = static_cast<int>(zoomed(300)) - 10;
  const int rowHeight = static_cast<int>(zoomed(28));
  for (std::size_t index = 0; index < listed_.size(); ++index) {
    // Copied, because the next refresh replaces `listed_` while a queued click may still need its
    // filter.
    const TradeFilter filter = listed_[index];
    auto* tile = new filter_field::SuggestionTile(qtext(title_(filter)), index == 0, nullptr);
    auto* button = new TileButton(tile, 6, list_);
    button->setAccessibleName(qtext(title_(filter)));
    button->setGeometry(shadow.left() + 5, shadow.top() + 5 + static_cast<int>(index) * rowHeight, rowWidth, rowHeight);
    tile->setGeometry(0, 0, rowWidth, rowHeight);
    connect(button, &QAbstractButton::clicked, this, [this, filter] {
      // The list goes with the text: the click finishes before it is taken down.
      QMetaObject::invokeMethod(this, [this, filter] { add(filter); }, Qt::QueuedConnection);
    });
  }
  list_->setFixedSize(rowWidth + 10 + shadow.left() + shadow.right(),
                      static_cast<int>(listed_.size()) * rowHeight + 10 + shadow.top() + shadow.bottom());
  placeList();
  list_->show();
  list_->raise();
}

void FilterField::placeList() {
  if (!list_ || !list_->parentWidget()) return;
  const QMargins shadow = FloatingGlass::shadowMargins();
  const QPoint corner = mapTo(list_->parentWidget(), QPoint(24, 34));
  // The point is meant for the visible glass, and the widget is larger by its shadow, so it moves
  // up and left by that margin.
  list_->move(corner - QPoint(shadow.left(), shadow.top()));
}

// The list hangs on the window and does not follow the field by itself.
void FilterField::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeList();
}

void FilterField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeList();
}

}  // namespace qx::app
