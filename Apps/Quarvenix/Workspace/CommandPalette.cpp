/*
 * Shows a search field over the whole window, with the matching entries listed under it and a
 * preview of the current one at their side. An edit, or a change in a watched model value, runs
 * refresh(), which reads the field, asks the bar for entries, rebuilds the row lines and replaces
 * the preview. The row model and the painter read the palette's shown_ in place, so the lines must
 * be rebuilt whenever it is replaced. The field keeps the focus, and its keys reach the palette
 * through an event filter. Choosing an entry clears the workspace's commanding flag first and runs
 * the action after that.
 */
#include "Workspace/CommandPalette.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/StateDot.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"
#include "Workspace/CommandPreview.h"

namespace qx::app {

namespace {

// Rounds to the nearest pixel, where a plain cast would cut: 37.5 becomes 38, not 37.
int whole(double points) { return static_cast<int>(std::lround(points)); }

// Inset of a row's painting at the left and right edge. Only paint() applies it, so the strip
// beside the highlight still belongs to the row and takes clicks.
constexpr int kListPadding = 6;

/// The accessible value of a row: its subtitle and its key, those it has, joined by ", ".
QString rowValue(const CommandBar::Item& item) {
  QStringList parts;
  if (item.subtitle && !item.subtitle->empty()) parts << qtext(*item.subtitle);
  if (item.keys) parts << qtext(item.keys->label());
  return parts.join(QStringLiteral(", "));
}

// Sets the same font that paletteKeycapSize() measures with; change both together, or the label no
// longer fits its box.
void paintPaletteKeycap(QPainter& painter, const QRectF& box, const QString& keys) {
  QPainterPath path;
  path.addRoundedRect(box, 5, 5);
  painter.fillPath(path, Theme::color(PaletteColor::well));
  QPen edge(Theme::color(PaletteColor::buttonEdge), 0.5);
  painter.setPen(edge);
  painter.drawPath(path);
  painter.setFont(Theme::ui(11, QFont::Medium));
  painter.setPen(Theme::color(PaletteColor::muted));
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, keys);
}

// The floor keeps a one-letter key from becoming a sliver. With zoomed(20) at 20, a label 7 wide
// needs 17 and gets 20, while one 14 wide gets 24.
QSizeF paletteKeycapSize(const QString& keys) {
  const QFontMetricsF font(Theme::ui(11, QFont::Medium));
  return {std::max(zoomed(20), font.horizontalAdvance(keys) + 10), std::max(zoomed(18), font.height())};
}

// Plain text is forced because a QLabel otherwise guesses the format and could read a "<" in a
// translation as markup.
ThemedLabel* footerText(const std::string& text, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), 11.5, QFont::Normal, PaletteColor::muted, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// ---- The list's rows ----------------------------------------------------------------------------

class CommandPalette::Rows : public QAbstractListModel {
 public:
  /// One line of the list: a group's heading or an entry. Kept inside the class: a member of
  /// a type with outside linkage may not be of a type local to this file.
  struct Line {
    bool heading{};
    // True for the topmost line of the list only; its heading gets a smaller gap above.
    bool first{};
    CommandBar::Heading group{};
    // Index into the palette's shown_, or -1 on a heading. Test `heading` before using it as an
    // index.
    int entry{-1};
  };

  explicit Rows(CommandPalette& palette) : QAbstractListModel(&palette), palette_(palette) {}

  // Must run after each replacement of shown_, since the lines hold indices into it. The begin and
  // end calls make the view drop what it knew of the old rows.
  void reset() {
    beginResetModel();
    lines_.clear();
    const auto& shown = palette_.shown_;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // A heading goes in wherever the group differs from the entry before. Groups rules, rules,
      // charts give heading, 0, 1, heading, 2, so entry 2 sits in model row 4. Entries of one
      // group must be adjacent, or its heading appears twice.
      if (i == 0 || shown[i].group != shown[i - 1].group) lines_.push_back({true, i == 0, shown[i].group, -1});
      lines_.push_back({false, false, shown[i].group, static_cast<int>(i)});
    }
    endResetModel();
  }
  // Does no range check: the row must come from a valid index of this model.
  const Line& line(int row) const { return lines_[static_cast<std::size_t>(row)]; }
  /// The model row of a shown entry.
  int rowOf(int entry) const {
    // Entry 0 is found in row 1, because a heading always stands before it. Pass only indices of
    // zero or more: -1 would match the first heading.
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].entry == entry) return static_cast<int>(i);
    return -1;
  }

  int rowCount(const QModelIndex& parent) const override {
    // A flat list: rows exist only under the invalid root index, and no row has children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const Line& at = line(index.row());
    if (at.heading) {
      if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qtext(CommandBar::title(at.group));
      // A heading must leave here for the other roles too, as its entry of -1 can't index shown_.
      return {};
    }
    const auto& item = palette_.shown_[static_cast<std::size_t>(at.entry)];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole: return qtext(item.title);
      case Qt::AccessibleDescriptionRole: return rowValue(item);
      default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Without flags a heading is neither enabled nor selectable. Entries are enabled but not
    // selectable, since the current row is the palette's own cursor and not a view selection.
    if (!index.isValid() || line(index.row()).heading) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
  }

 private:
  CommandPalette& palette_;
  std::vector<Line> lines_;
};

/// Paints the headings and rows; only the rows in view are ever drawn.
class CommandPalette::RowPainter : public QStyledItemDelegate {
 public:
  explicit RowPainter(CommandPalette& palette) : QStyledItemDelegate(&palette), palette_(palette) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const Rows::Line& at = palette_.rows_->line(index.row());
    if (at.heading) {
      const double text = QFontMetricsF(Theme::ui(11, QFont::DemiBold)).height();
      // The 6 or 10 above and the 3 below are the same insets paint() takes off the row. With text
      // 14 high, the first heading is 23 high and a later one 27; changing one place alone would
      // clip or shift the text. The width of 10 is nominal, as the list view stretches its rows to
      // the viewport.
      return {10, whole(text + (at.first ? 6 : 10) + 3)};
    }
    const auto& item = palette_.shown_[static_cast<std::size_t>(at.entry)];
    return {10, whole(zoomed(item.subtitle ? 38 : 32))};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const Rows::Line& at = palette_.rows_->line(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(kListPadding, 0, -kListPadding, 0);
    if (at.heading) {
      painter->setFont(Theme::ui(11, QFont::DemiBold));
      painter->setPen(Theme::color(PaletteColor::muted));
      const QRectF text = row.adjusted(10, at.first ? 6 : 10, -10, -3);
      painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                        QFontMetricsF(painter->font()).elidedText(qtext(CommandBar::title(at.group)), Qt::ElideRight,
                                                                  text.width()));
      painter->restore();
      return;
    }
    const auto& item = palette_.shown_[static_cast<std::size_t>(at.entry)];
    // Compares entry indices, not model rows, which also count the headings.
    const bool on = at.entry == palette_.currentRow();
    if (on) {
      QPainterPath path;
      path.addRoundedRect(row, 8, 8);
      painter->fillPath(path, Theme::color(PaletteColor::selectedRow));
    }
    double x = row.left() + 10;
    const double right = row.right() - 10;
    // The leading mark: the rule's state, or the entry's symbol.
    const QRectF mark(x, row.top(), zoomed(18), row.height());
    // A rule state wins over the icon. An icon without a glyph paints nothing, but x still moves
    // past the mark's box below, so the titles of all rows stay aligned.
    if (item.state) {
      const double side = zoomed(14);
      StateDot::paint(*painter, QRectF(mark.center().x() - side / 2, mark.center().y() - side / 2, side, side),
                      *item.state, false);
    } else if (const auto glyph = symbolGlyph(item.icon)) {
      painter->setFont(Theme::ui(14, QFont::Medium));
      painter->setPen(Theme::color(item.tint ? *item.tint : (on ? PaletteColor::ink : PaletteColor::muted)));
      painter->drawText(mark, Qt::AlignCenter, *glyph);
    }
    x = mark.right() + 10;

    // The trailing mark: the trust meter, else the key.
    double trailing = right;
    // An entry with both a trust grade and a key shows only the meter. `trailing` ends 8 left of
    // whatever was drawn, or stays at the right edge when there is nothing, and so bounds the
    // title.
    if (item.trust) {
      const auto metrics = TrustMeter::metrics(false);
      trailing = right - metrics.width();
      TrustMeter::paint(*painter, QPointF(trailing, row.center().y() - metrics.height / 2), item.trust, false);
      trailing -= 8;
    } else if (item.keys) {
      const QString keys = qtext(item.keys->label());
      const QSizeF size = paletteKeycapSize(keys);
      trailing = right - size.width();
      paintPaletteKeycap(*painter, QRectF(QPointF(trailing, row.center().y() - size.height() / 2), size), keys);
      trailing -= 8;
    }
    // Held at zero, because a wide key in a narrow row could otherwise give a negative width.
    const double width = std::max(0.0, trailing - x);

    // The title with the typed words marked, and the subtitle under it.
    const QFont titleFont = Theme::ui(13, on ? QFont::DemiBold : QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    const QFont subFont = Theme::ui(11);
    const QFontMetricsF subMetrics(subFont);
    // Title and subtitle are centred as one block, with 1 between them; without a subtitle the
    // title alone is centred.
    const double block = titleMetrics.height() + (item.subtitle ? 1 + subMetrics.height() : 0);
    double y = row.center().y() - block / 2;
    QString title = qtext(item.title);
    // Offsets count UTF-16 units of the full title. QString and QTextLayout count the same way, so
    // they can be used below without conversion.
    auto marks = CommandBar::highlights(item.title, palette_.text_);
    // Marked words are drawn bold: the title is measured as if all of it were.
    const QFontMetricsF fitMetrics(marks.empty() ? titleFont : Theme::ui(13, QFont::Bold));
    if (fitMetrics.horizontalAdvance(title) > width) {
      title = fitMetrics.elidedText(title, Qt::ElideRight, width);
      // The last unit of the shortened title is the ellipsis, which is no part of the original.
      // With 12 units left, kept is 11: a mark [8, 11) stays, while [9, 12) is dropped whole, as
      // it would underline the ellipsis or run past the end.
      const int kept = std::max(0, static_cast<int>(title.size()) - 1);
      std::erase_if(marks, [kept](const auto& run) { return run.second > kept; });
    }
    QTextLayout layout(title, titleFont);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, end] : marks) {
      QTextLayout::FormatRange range;
      range.start = start;
      range.length = end - start;
      range.format.setFontWeight(QFont::Bold);
      range.format.setFontUnderline(true);
      range.format.setUnderlineColor(Theme::color(PaletteColor::accent));
      formats << range;
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One very wide line, so the title never wraps; its length was already limited by the elision
    // above.
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    painter->setPen(Theme::color(PaletteColor::ink));
    layout.draw(painter, QPointF(x, y));
    if (item.subtitle) {
      y += titleMetrics.height() + 1;
      painter->setFont(subFont);
      painter->setPen(Theme::color(PaletteColor::muted));
      painter->drawText(QRectF(x, y, width, subMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
                        subMetrics.elidedText(qtext(*item.subtitle), Qt::ElideRight, width));
    }
    painter->restore();
  }

 private:
  CommandPalette& palette_;
};

// ---- The palette --------------------------------------------------------------------------------

CommandPalette::CommandPalette(Workspace& workspace, RulesModel& rulesModel, NotesModel& notesModel,
                               std::unique_ptr<CommandBar> bar, QWidget* parent)
    : QWidget(parent), workspace_(workspace), rulesModel_(rulesModel), notesModel_(notesModel), bar_(std::move(bar)) {
  setObjectName(QStringLiteral("commandBar"));
  // Over its siblings on purpose, as the palette of the whole window.
  TextFit::markOverlay(this);
  // Keeps mouse events on the dim layer from passing on to the window underneath.
  setAttribute(Qt::WA_NoMousePropagation);

  auto* card = new Card(16, 0, this);
  card_ = card;
  card_->setObjectName(QStringLiteral("commandCard"));
  auto* column = card->body();
  column->setSpacing(0);

  // The search row.
  auto* search = new QWidget(card_);
  // This row, the middle and the footer all have fixed heights, so the card stays the same size
  // however many results there are.
  search->setFixedHeight(whole(zoomed(54)));
  auto* row = new QHBoxLayout(search);
  row->setContentsMargins(16, 0, 14, 0);
  row->setSpacing(10);
  auto* lens = new ThemedLabel(symbolGlyph("magnifyingglass").value_or(QString()), 18, QFont::Normal,
                               PaletteColor::muted, search);
  lens->setAccessibleName({});
  row->addWidget(lens);
  field_ = new QLineEdit(search);
  field_->setObjectName(QStringLiteral("commandField"));
  field_->setFrame(false);
  field_->setFont(Theme::ui(18));
  // The prompt in the command bar's empty search field
  field_->setPlaceholderText(qtext(L10n("Search")));
  field_->setAccessibleName(qtext(L10n("Search")));
  {
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::color(PaletteColor::ink));
    colours.setColor(QPalette::PlaceholderText, Theme::color(PaletteColor::muted));
    field_->setPalette(colours);
  }
  // The field has the focus, so the arrow keys, Enter and Esc have to be caught before QLineEdit
  // handles them.
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::textChanged, this, [this] {
    // Any edit makes the first row current again.
    cursor_ = 0;
    refresh();
  });
  row->addWidget(field_, 1);
  count_ = new ThemedLabel(QString(), 12, QFont::Normal, PaletteColor::muted, search);
  count_->setObjectName(QStringLiteral("commandCount"));
  count_->setTextFormat(Qt::PlainText);
  row->addWidget(count_);
  row->addWidget(new Keycap(QStringLiteral("Esc"), search));
  column->addWidget(search);
  column->addWidget(new HairlineRule(Qt::Horizontal, card_));

  // The middle: the list, a hairline, the preview.
  auto* middle = new QWidget(card_);
  middle->setFixedHeight(whole(zoomed(400)));
  auto* sides = new QHBoxLayout(middle);
  sides->setContentsMargins(0, 0, 0, 0);
  sides->setSpacing(0);
  auto* listArea = new QStackedWidget(middle);
  // The list keeps its width; the preview has the stretch and gives way when the card gets narrow.
  listArea->setFixedWidth(whole(zoomed(420)));
  list_ = new QListView(listArea);
  list_->setObjectName(QStringLiteral("commandList"));
  // The field's matches, as a screen reader names the list under it.
  list_->setAccessibleName(qtext(L10n("Results")));
  list_->setFrameShape(QFrame::NoFrame);
  // The focus must stay in the field, or typing and the filtered keys would stop working after a
  // click on the list.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list's own current index never scrolls it: the palette's cursor does.
  list_->setAutoScroll(false);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  rows_ = new Rows(*this);
  // A view takes ownership of neither its model nor its delegate; both are children of the palette
  // instead.
  list_->setModel(rows_);
  list_->setItemDelegate(new RowPainter(*this));
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    const Rows::Line& at = rows_->line(index.row());
    // A heading has entry -1, so this return has to come before the lookup in shown_.
    if (at.heading) return;
    // A click runs the row clicked, whichever row is current.
    runAfterClosing(shown_[static_cast<std::size_t>(at.entry)].run);
  });
  listArea->addWidget(list_);
  empty_ = new QWidget(listArea);
  {
    auto* stack = new QVBoxLayout(empty_);
    stack->addStretch(1);
    auto* symbol = new ThemedLabel(symbolGlyph("magnifyingglass").value_or(QString()), 28, QFont::Normal,
                                   PaletteColor::muted, empty_);
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    // The command bar's list when nothing matches the typed text
    auto* title = new ThemedLabel(qtext(L10n("No result")), 15, QFont::DemiBold, PaletteColor::ink, empty_);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    auto* detail = new ThemedLabel(qtext(L10n("No matching results.")), 12, QFont::Normal, PaletteColor::muted, empty_);
    detail->setAlignment(Qt::AlignCenter);
    stack->addWidget(detail);
    stack->addStretch(1);
  }
  listArea->addWidget(empty_);
  sides->addWidget(listArea);
  sides->addWidget(new HairlineRule(Qt::Vertical, middle));
  previewArea_ = new FilledBox(PaletteColor::ground, 0, middle);
  previewArea_->setObjectName(QStringLiteral("commandPreviewArea"));
  auto* previewColumn = new QVBoxLayout(previewArea_);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  sides->addWidget(previewArea_, 1);
  column->addWidget(middle);
  column->addWidget(new HairlineRule(Qt::Horizontal, card_));
  column->addWidget(buildFooter());

  // Unlike an edit, a model change leaves cursor_ alone: the current row keeps its number, and
  // currentRow() limits it if the list got shorter.
  const auto again = [this] { refresh(); };
  watches_.push_back(rulesModel_.ruleChoices.subscribe(again));
  watches_.push_back(rulesModel_.adopted.subscribe(again));
  watches_.push_back(notesModel_.notes.subscribe(again));
  // The palette covers its parent, so it follows the parent's resize events through eventFilter().
  if (parent) parent->installEventFilter(this);
  // Has to come after buildFooter(), since refresh() ends in showCurrent(), which writes to the
  // hint's keycap and label.
  refresh();
  place();
}

CommandPalette::~CommandPalette() {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
}

QWidget* CommandPalette::buildFooter() {
  auto* footer = new QWidget(card_);
  footer->setFixedHeight(whole(zoomed(38)));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(16);
  // With several keys, `cap` receives the last keycap made. Only the Ctrl+Enter pair asks for its
  // widgets, because showCurrent() changes them with the current entry.
  const auto pair = [footer](std::vector<QString> keys, const std::string& text, Keycap** cap = nullptr,
                             ThemedLabel** label = nullptr) {
    auto* group = new QHBoxLayout();
    group->setSpacing(4);
    for (const auto& key : keys) {
      auto* keycap = new Keycap(key, footer);
      if (cap) *cap = keycap;
      group->addWidget(keycap);
    }
    auto* words = footerText(text, footer);
    if (label) *label = words;
    group->addWidget(words);
    return group;
  };
  // The hint of the command bar's arrow keys
  row->addLayout(pair({QStringLiteral("↑"), QStringLiteral("↓")}, L10n("Move")));
  // The hint of the command bar's Enter key
  row->addLayout(pair({QStringLiteral("Enter")}, L10n("Open")));
  row->addLayout(pair({QStringLiteral("Ctrl+Enter")}, std::string(), &hintCap_, &hintText_));
  row->addStretch(1);
  row->addWidget(footerText(L10n("Search rules, tokens, tags, charts or commands"), footer));
  return footer;
}

int CommandPalette::currentRow() const {
  const int count = static_cast<int>(shown_.size());
  // The cursor may point past a list that has shrunk: cursor 7 with 3 entries gives 2. An empty
  // list gives 0, which is no valid entry, so check shown_ before indexing.
  return std::min(cursor_, std::max(count - 1, 0));
}

const CommandBar::Item* CommandPalette::selected() const {
  // The pointer leads into shown_ and is good only until the next refresh().
  if (shown_.empty()) return nullptr;
  return &shown_[static_cast<std::size_t>(currentRow())];
}

std::optional<std::string> CommandPalette::hint() const {
  const auto* item = selected();
  // What Ctrl+Enter does: follow the entry's rule
  if (bar_->followable(item)) return L10n("Follow");
  // What Ctrl+Enter does: open the token's latest trade
  if (item && item->newest) return L10n("Newest Trade");
  return std::nullopt;
}

QRect CommandPalette::rowRect(int index) const {
  const int row = rows_->rowOf(index);
  // An index that isn't listed gives an empty rectangle; otherwise the result is in the
  // coordinates of the list's viewport.
  if (row < 0) return {};
  return list_->visualRect(rows_->index(row));
}

// Goes through textChanged, so a new text resets the cursor and refreshes the list, while setting
// the same text again does neither.
void CommandPalette::setText(const QString& text) { field_->setText(text); }

void CommandPalette::refresh() {
  // The text is stored before the rows are rebuilt, because the painter marks titles against text_
  // and must see the text that produced shown_.
  text_ = field_->text().toStdString();
  shown_ = bar_->listed(text_);
  rows_->reset();
  // The cast holds because QStackedWidget is the direct parent of its pages. Putting the list
  // inside another widget would break it.
  auto* stack = static_cast<QStackedWidget*>(list_->parentWidget());
  stack->setCurrentWidget(shown_.empty() ? empty_ : static_cast<QWidget*>(list_));
  // The count as soon as the text holds more than blanks.
  const bool blanks = std::all_of(text_.begin(), text_.end(), [](char c) { return c == ' ' || c == '\t'; });
  count_->setVisible(!blanks);
  count_->setText(qtext(Display::inflected("^[%lld result](inflect: true)", {static_cast<long long>(shown_.size())})));
  showCurrent();
}

void CommandPalette::showCurrent() {
  list_->viewport()->update();
  scrollToCurrent();
  if (preview_) {
    // Deletion waits for the event loop, so a preview that is still handling an event isn't
    // destroyed under its own call. Hiding it first takes it out of sight and out of the layout at
    // once.
    preview_->hide();
    preview_->deleteLater();
    preview_ = nullptr;
  }
  if (const auto* item = selected()) {
    preview_ = new CommandPreview(
        *bar_, *item, [this](std::function<void()> action) { runAfterClosing(std::move(action)); }, previewArea_);
    previewArea_->layout()->addWidget(preview_);
    preview_->show();
  }
  const auto word = hint();
  hintCap_->setVisible(word.has_value());
  hintText_->setVisible(word.has_value());
  hintText_->setText(qtext(word.value_or("")));
}

void CommandPalette::scrollToCurrent() {
  // The first row shows its group's heading above it; any other the least scroll shows.
  if (currentRow() == 0) {
    list_->scrollToTop();
  } else if (const int row = rows_->rowOf(currentRow()); row >= 0) {
    list_->scrollTo(rows_->index(row), QAbstractItemView::EnsureVisible);
  }
}

void CommandPalette::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scrollToCurrent();
}

void CommandPalette::move(int step) {
  const int count = static_cast<int>(shown_.size());
  if (count == 0) return;
  // Adding count keeps the sum from going negative when stepping up. With 5 entries, row 0 and
  // step -1 give 4, and row 4 and step 1 give 0. Starting from currentRow() instead of cursor_
  // avoids counting from a row that is gone.
  cursor_ = (currentRow() + step + count) % count;
  showCurrent();
}

void CommandPalette::close() {
  // Only clears the flag and hides nothing here. The test spares a second write when the palette
  // is already closing.
  if (*workspace_.commanding) workspace_.commanding = false;
}

void CommandPalette::runAfterClosing(std::function<void()> action) {
  // The palette may be gone once it is closed: the action is the caller's copy.
  close();
  // Uses only the parameter: no member may be touched after close(). An empty action just closes.
  if (action) action();
}

void CommandPalette::runSelected() {
  if (const auto* item = selected()) runAfterClosing(item->run);
}

bool CommandPalette::runHint() {
  const auto* item = selected();
  // Following a rule takes precedence over opening a newest trade.
  if (const auto rule = bar_->followable(item)) {
    RulesModel& rulesModel = rulesModel_;
    // The rule is copied, because the pointer leads into the bar's book and the bar may go with
    // the palette. The model is captured by reference through a local, so that the action doesn't
    // hold `this`.
    runAfterClosing([&rulesModel, rule = *rule] { rulesModel.set(rule, RuleState::following); });
    return true;
  }
  if (item && item->newest) {
    Workspace& w = workspace_;
    // The symbol and trip id are copied out of the entry for the same reason; the token is opened
    // before its trade.
    runAfterClosing([&w, newest = *item->newest] {
      w.openToken(newest.symbol, true);
      w.open(newest.trip);
    });
    return true;
  }
  // False leaves the key to the field.
  return false;
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts and doesn't consume: the parent still gets its resize event.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys on the number pad carry this modifier, and without the mask its arrows would fail the
    // test for no modifiers.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
      case Qt::Key_Down:
      case Qt::Key_Up:
        // Arrows with Shift, Ctrl or Alt, or over an empty list, stay with the text field.
        if (modifiers != Qt::NoModifier || shown_.empty()) return false;
        move(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (modifiers & Qt::ControlModifier) return runHint();
        // Enter on an empty list leaves the palette open with its text.
        runSelected();
        return true;
      case Qt::Key_Escape:
        close();
        return true;
      default: break;
    }
  }
  if (watched == field_ && event->type() == QEvent::ShortcutOverride) {
    // Esc and Enter belong to the palette while it is open, whatever the window binds.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      // Accepting the override makes Qt deliver Esc as an ordinary key press, which the case above
      // turns into close(), instead of firing a window shortcut.
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CommandPalette::mousePressEvent(QMouseEvent* event) {
  // The dim layer: a click anywhere off the card closes without running anything.
  if (!card_->geometry().contains(event->position().toPoint())) close();
  // Presses on the card that its children left unhandled end here as well, without closing.
  event->accept();
}

void CommandPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Theme::color(PaletteColor::dim));
  // The card's shadow: black at 24 %, spread 32 points and 16 points down.
  const QRectF card = QRectF(card_->geometry()).translated(0, 16);
  constexpr int steps = 8;
  // Eight nested shapes, largest first, growing by 16 on each side for the outermost and 2 for the
  // innermost. Each has alpha 7 (0.24 × 255 / 8 = 7.65, cut to 7). The middle lies under all eight
  // and the rim under one, which gives the soft edge. The card is a child and paints over them.
  for (int i = steps; i >= 1; --i) {
    const double spread = 32.0 * i / steps;
    QPainterPath path;
    path.addRoundedRect(card.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), 16 + spread / 2,
                        16 + spread / 2);
    painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(0.24 * 255 / steps)));
  }
}

void CommandPalette::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placed again on showing, before the field takes the focus, so typing can start at once.
  place();
  field_->setFocus(Qt::OtherFocusReason);
}

void CommandPalette::place() {
  // Comes first because the lines below read the palette's own new width.
  if (auto* parent = parentWidget()) setGeometry(parent->rect());
  // Leaves 12 free on each side in a narrow window. With zoomed(760) at 760, a window 1000 wide
  // gives a card of 760 at x 120, and one 600 wide gives 576 at x 12. Below 24 the width stops at
  // 0.
  const int width = std::min(whole(zoomed(760)), std::max(0, this->width() - 24));
  const int height = card_->sizeHint().height();
  card_->setGeometry((this->width() - width) / 2, 72, width, height);
}

}  // namespace qx::app
