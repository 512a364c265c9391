/*
 * Lets the trader add or remove a tag on all selected rows of a list at once, from a floating bar
 * with a popover for adding and a menu for removing. The static functions work out texts,
 * suggestions and the notes to write without touching a widget; the view part feeds them the
 * current selection and hands the result to the notes model. Changes in the selection, page,
 * notes, review, tag slots or theme lead to refresh, which sets the texts, enabled states and size
 * again. A write to the selection or the notes can end the bar, so code that runs after such a
 * write must not rely on it still being there.
 */
#include "Workspace/BulkBar.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Foundation/TagKeys.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Shortcut.h"
#include "Model/Workspace.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

// Keys 1 to 9 can carry a tag; suggestions ignores slots beyond the ninth.
constexpr int kKeyCount = 9;

// ---- Painted parts shared by the bar's buttons and the chips ---------------------------------

QFont keycapFont() { return Theme::ui(11, QFont::Medium); }

// A key cap's size, as the shared key cap measures it.
QSizeF keycapSize(const QString& keys) {
  const QFontMetricsF font(keycapFont());
  // The text gets 5 points on each side, but the cap never shrinks below its minimum, so single
  // digits share one width. Where zoomed(20) is 20, a text 7 wide needs 17 and gets 20, while one
  // 24.3 wide needs 34.3 and gets 35.
  return {std::ceil(std::max(zoomed(20), font.horizontalAdvance(keys) + 10)), std::ceil(std::max(zoomed(18), font.height()))};
}

void paintKeycap(QPainter& painter, const QRectF& box, const QString& keys) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(box, 5, 5);
  painter.setPen(QPen(Theme::color(PaletteColor::buttonEdge), 0.5));
  painter.setBrush(Qt::NoBrush);
  // Insetting by half the 0.5 pen keeps the whole stroke inside the box, and the radius shrinks by
  // the same 0.25 to stay parallel to the fill.
  painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
  painter.setFont(keycapFont());
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::draw(painter, box, Qt::AlignCenter | Qt::TextSingleLine, keys, "BulkBar key cap");
  painter.restore();
}

enum class Icon { none, tag, untag };

// The symbols "tag" and "tag.slash": a price tag pointing left with its hole, struck through
// for removal. `box` is a square.
void paintIcon(QPainter& painter, const QRectF& box, Icon icon, const QColor& colour) {
  if (icon == Icon::none) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = box.width();
  const double line = std::max(1.2, s / 10);
  // For a side of 20 the line is 2 wide, which leaves a tag 16 wide and 12.8 high.
  const QRectF r = box.adjusted(line, s * 0.18, -line, -s * 0.18);
  QPainterPath tag;
  // Half the height, so both slanted edges at the tip run at 45 degrees.
  const double point = r.height() / 2;
  tag.moveTo(r.left(), r.center().y());
  tag.lineTo(r.left() + point, r.top());
  tag.lineTo(r.right(), r.top());
  tag.lineTo(r.right(), r.bottom());
  tag.lineTo(r.left() + point, r.bottom());
  tag.closeSubpath();
  painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tag);
  painter.setBrush(colour);
  painter.setPen(Qt::NoPen);
  const double hole = line * 1.1;
  painter.drawEllipse(QPointF(r.left() + point * 1.05, r.center().y()), hole, hole);
  if (icon == Icon::untag) {
    // The hole was painted without a pen, so the slash needs its own. It runs across the full box
    // rather than the tag's smaller rectangle, and so sticks out past the outline.
    painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(box.topLeft() + QPointF(line, line), box.bottomRight() - QPointF(line, line));
  }
  painter.restore();
}

ButtonMetrics quietMetrics() {
  // The zoom step is read on each call and nothing is cached, so a new text size shows at the next
  // measure or paint.
  const int step = zoomStep();
  return buttonMetrics(ButtonKind::quiet, buttonSizeClass(shifted(ControlSize::regular, step), step));
}

// A quiet button of the bar: an optional symbol, the title, and an optional key cap 6 points
// after it (a hint only: the bar binds no key).
class BarButton final : public HoverButton {
 public:
  BarButton(const QString& title, Icon icon, QString keys, QWidget* parent = nullptr)
      : HoverButton(parent), icon_(icon), keys_(std::move(keys)) {
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // New fonts or a new zoom can change the size as well as the look, so the layout is told
    // before the repaint.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }

  QSize sizeHint() const override {
    const ButtonMetrics m = quietMetrics();
    const QFontMetricsF font(titleFont(m));
    // These parts must match what paintEvent lays out, or the content no longer fits its button.
    // With a padding of 10, a title 60 wide and an icon of 15, the width is 20 + 60 + 15 + 5 =
    // 100; a key cap adds 6 and its own width.
    double width = 2 * m.padding + font.horizontalAdvance(text());
    if (icon_ != Icon::none) width += iconSide(m) + 5;
    if (!keys_.isEmpty()) width += 6 + keycapSize(keys_).width();
    const double height = std::max(zoomed(m.height), keys_.isEmpty() ? 0.0 : keycapSize(keys_).height() + 4);
    return QSizeF(std::ceil(width), std::ceil(height)).toSize();
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ButtonMetrics m = quietMetrics();
    const ButtonFace look = buttonFace(ButtonKind::quiet, ButtonState{isEnabled(), hovered(), isActiveWindow(), isDown()});
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    // The wash goes over the fill, so the order matters; a layer the face doesn't have is skipped.
    for (const auto& layer : {look.fill, look.wash}) {
      if (!layer) continue;
      painter.setBrush(Theme::color(*layer));
      painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    }
    const QColor ink = Theme::color(look.label);
    const QFont font = titleFont(m);
    const QFontMetricsF metrics(font);
    // The size hint without its two paddings is the content's width, which is then centred. At a
    // width of 100 and a padding of 10, the content is 80 wide and starts at 10.
    double x = (box.width() - (sizeHint().width() - 2 * m.padding)) / 2;
    if (icon_ != Icon::none) {
      const double side = iconSide(m);
      paintIcon(painter, QRectF(x, (box.height() - side) / 2, side, side), icon_, ink);
      x += side + 5;
    }
    painter.setFont(font);
    painter.setPen(ink);
    const double titleWidth = metrics.horizontalAdvance(text());
    // The spare point of width leaves room for rounding in the measured title.
    TextFit::draw(painter, QRectF(x, 0, titleWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text(),
                  "BulkBar button");
    x += titleWidth;
    if (!keys_.isEmpty()) {
      const QSizeF cap = keycapSize(keys_);
      paintKeycap(painter, QRectF(QPointF(x + 6, (box.height() - cap.height()) / 2), cap), keys_);
    }
  }

 private:
  static QFont titleFont(const ButtonMetrics& m) { return Theme::ui(m.fontSize, m.semibold ? QFont::DemiBold : QFont::Medium); }
  // Where zoomed(13) is 13, a font size of 13 gives 14.95 and so a side of 15.
  static double iconSide(const ButtonMetrics& m) { return std::round(zoomed(m.fontSize) * 1.15); }

  Icon icon_;
  QString keys_;
};

// A suggestion chip: the tag as written on a well-coloured capsule, with the key cap of its
// number key when it has one.
class Chip final : public HoverButton {
 public:
  Chip(const TagSuggestion& suggestion, QWidget* parent = nullptr)
      : HoverButton(parent), tag_(qtext(suggestion.tag)), keys_(suggestion.key ? QString::number(*suggestion.key) : QString()) {
    setText(tag_);
    setAccessibleName(tag_);  // the key cap is not read: the chip reads as its tag
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }

  QSize sizeHint() const override {
    const QFontMetricsF font(Theme::ui(12));
    // The right end is 10 points without a key, or a gap of 5, the cap and 5 more with one. A tag
    // 40 wide makes a chip 60 wide, or 80 with a cap of 20. paintEvent uses the same offsets, so
    // change both together.
    double width = 10 + font.horizontalAdvance(tag_) + (keys_.isEmpty() ? 10 : 5 + keycapSize(keys_).width() + 5);
    return QSizeF(std::ceil(width), zoomed(26)).toSize();
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything painted below, the key cap included, so a pressed chip
    // dims as a whole.
    painter.setOpacity(isDown() ? 0.7 : 1);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (hovered() && isEnabled()) {
      painter.setBrush(Theme::color(PaletteColor::selectedRow));
      painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    const QFont font = Theme::ui(12);
    painter.setFont(font);
    painter.setPen(Theme::color(PaletteColor::body));
    const double width = QFontMetricsF(font).horizontalAdvance(tag_);
    TextFit::draw(painter, QRectF(10, 0, width + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tag_,
                  "BulkBar tag chip");
    if (!keys_.isEmpty()) {
      const QSizeF cap = keycapSize(keys_);
      paintKeycap(painter, QRectF(QPointF(10 + width + 5, (box.height() - cap.height()) / 2), cap), keys_);
    }
  }

 private:
  QString tag_;
  QString keys_;
};

// The bar's vertical divider, zoomed(18) points high.
class Rule final : public QWidget {
 public:
  explicit Rule(QWidget* parent = nullptr) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }
  // Only the height follows the zoom; the width stays 1.
  QSize sizeHint() const override { return {1, static_cast<int>(zoomed(18))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(PaletteColor::hairline));
  }
};

// The add popover's ground: the surface in a rounded rectangle with a hairline edge.
class PopoverFrame final : public QWidget {
 public:
  // As a Qt::Popup the frame is a window of its own that closes on a click outside it, while the
  // parent still owns it.
  explicit PopoverFrame(QWidget* parent) : QWidget(parent, Qt::Popup) {
    // Without this the corners outside the rounded rectangle would be filled instead of showing
    // what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.setBrush(Theme::color(PaletteColor::surface));
    painter.drawRoundedRect(box, 10, 10);
  }
};

// Covers the tab and Unicode's space separators, so a no-break space counts as blank but a line
// break does not.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

// ---- BulkBar: what it derives ---------------------------------------------------------------------

const std::vector<std::string>& BulkBar::starters() {
  static const std::vector<std::string> tags = {"Prepared", "FOMO", "News", "Revenge"};
  return tags;
}

std::vector<std::string> BulkBar::selected(const std::vector<std::string>& rows, const std::set<std::string>& selection) {
  std::vector<std::string> picked;
  // Walking the rows rather than the set gives the list's order and drops selected ids that the
  // list doesn't hold: rows a, b, c with the selection {a, c, x} give a, c.
  for (const auto& row : rows)
    if (selection.contains(row)) picked.push_back(row);
  return picked;
}

// A missing review does not block tagging; only one marked as a first look does.
bool BulkBar::taggingAllowed(const Review* review) { return !review || !review->firstLook; }

std::vector<std::string> BulkBar::tagsOn(const NotesModel& notesModel, const std::vector<std::string>& rows) {
  std::vector<TripNote> notes;
  // The notes are read afresh from the model, so the result reflects the tags at the moment of the
  // call.
  for (const auto& row : rows) notes.push_back(notesModel.note(row));
  std::vector<std::string> tags;
  for (const auto& use : tagsInUse(notes)) tags.push_back(use.tag);
  return tags;
}

std::vector<TagSuggestion> BulkBar::suggestions(const std::vector<std::optional<std::string>>& keyed) {
  std::vector<TagSuggestion> list;
  // Takes the smaller count, so a short list is not read past its end.
  const int keys = std::min<int>(kKeyCount, static_cast<int>(keyed.size()));
  for (int key = 1; key <= keys; ++key) {
    // Key 1 sits at index 0. An empty slot is skipped without renumbering the rest: News, nothing,
    // FOMO gives key 1 for News and key 3 for FOMO.
    if (const auto& tag = keyed[static_cast<std::size_t>(key - 1)]) list.push_back({key, *tag});
  }
  // The starting tags appear only when no slot holds a tag, and they carry no key.
  if (list.empty())
    for (const auto& tag : starters()) list.push_back({std::nullopt, tag});
  return list;
}

std::string BulkBar::countText(std::size_t count, bool positions) {
  const auto n = static_cast<long long>(count);
  // Two whole phrases instead of one with a noun put in, because the inflection mark has to
  // enclose both the number and its noun.
  return positions ? Display::inflected("^[%lld position](inflect: true) selected", {n})
                   : Display::inflected("^[%lld trade](inflect: true) selected", {n});
}

std::string BulkBar::trimmedBlanks(std::string_view text) {
  // Works on QString because a blank such as the no-break space takes more than one byte in UTF-8.
  // Blanks inside the text stay, and a text of blanks alone ends up empty, which addChange takes
  // as nothing to add.
  const QString whole = qtext(text);
  qsizetype start = 0;
  qsizetype end = whole.size();
  while (start < end && isBlank(whole[start])) ++start;
  while (end > start && isBlank(whole[end - 1])) --end;
  return whole.mid(start, end - start).toStdString();
}

std::optional<TagChange> BulkBar::addChange(const NotesModel& notesModel, std::string_view text,
                                            const std::vector<std::string>& rows) {
  const std::string trimmed = trimmedBlanks(text);
  if (trimmed.empty()) return std::nullopt;
  std::vector<std::string> known;
  // Collected from the model's notes as a whole, not just from the picked rows, so addingTags can
  // take account of tags used elsewhere.
  for (const auto& use : tagsInUse(*notesModel.notes)) known.push_back(use.tag);
  TagChange change;
  // Each note is a changed copy held in the result; the model stays as it was until add passes the
  // change on.
  for (const auto& row : rows) change.notes[row] = addingTags(notesModel.note(row), trimmed, known);
  // Counts the rows handed in, including one that already carried the tag.
  change.label = Display::inflected("Tag %@ added to ^[%lld row](inflect: true)", {trimmed, static_cast<long long>(rows.size())});
  return change;
}

TagChange BulkBar::removeChange(const NotesModel& notesModel, const std::string& tag,
                                const std::vector<std::string>& rows) {
  TagChange change;
  // The tag is passed on exactly as given, without the trimming that addChange does, since it
  // comes from tags already in use.
  for (const auto& row : rows) change.notes[row] = removingTag(notesModel.note(row), tag);
  change.label = Display::inflected("Tag %@ removed from ^[%lld row](inflect: true)", {tag, static_cast<long long>(rows.size())});
  return change;
}

std::string BulkBar::disabledReason() { return L10n("You can tag trades once Vornacle finishes reading your full history."); }

std::string BulkBar::rowKeysTip() {
  return L10n("Select rows with the keys") + "\n" +
         L10n("Shift+↑ and Shift+↓ select a range. X toggles the current row. Ctrl+A selects all rows.");
}

// ---- BulkBar: the view ---------------------------------------------------------------------------

BulkBar::BulkBar(const Published& published, Workspace& workspace, NotesModel& notesModel,
                 std::vector<std::string> rows, QWidget* parent)
    : FloatingGlass(std::nullopt, parent),
      published_(published),
      workspace_(workspace),
      notesModel_(notesModel),
      rows_(std::move(rows)) {
  // The controls must exist before the first refresh, which uses them without null checks.
  build();
  const QPointer<BulkBar> self(this);
  // A subscriber told after the bar is gone (another subscriber took it away) does nothing.
  const auto again = [self] {
    if (self) self->refresh();
  };
  subscriptions_.push_back(workspace_.selection.subscribe(again));
  subscriptions_.push_back(workspace_.page.subscribe(again));
  subscriptions_.push_back(notesModel_.notes.subscribe(again));
  subscriptions_.push_back(published_.review.subscribe(again));
  subscriptions_.push_back(notesModel_.tagSlots.subscribe(again));
  connect(&Theme::shared(), &Theme::changed, this, [this] { refresh(); });
  // Fills in the count and the Select All title, which build leaves empty.
  refresh();
}

// Ends the subscriptions before any member is destroyed, so no notification reaches a
// half-destroyed bar.
BulkBar::~BulkBar() { subscriptions_.clear(); }

void BulkBar::setRows(std::vector<std::string> rows) {
  // The selection itself is left alone; selectedRows ignores ids that are no longer among the
  // rows.
  rows_ = std::move(rows);
  refresh();
}

// Worked out on every call and never stored, so an action applies to the selection of that moment.
std::vector<std::string> BulkBar::selectedRows() const { return selected(rows_, *workspace_.selection); }

bool BulkBar::onPositions() const { return workspace_.page->kind == Workspace::Page::Kind::positions; }

void BulkBar::build() {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The cast is unchecked: the base class must already have installed a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Inside the capsule: 18 points before the count, 8 after the last button.
  const QMargins glass = shadowMargins();
  row->setContentsMargins(glass.left() + 18, glass.top(), glass.right() + 8, glass.bottom());
  row->setSpacing(6);

  auto* count = new ThemedLabel(QString(), 13, QFont::DemiBold, PaletteColor::ink, this);
  // These 6 points add to the layout's spacing of 6, so the divider stands 12 points after the
  // count.
  count->setContentsMargins(0, 0, 6, 0);
  count->setToolTip(plainToolTip(rowKeysTip()));
  count_ = count;
  row->addWidget(count, 0, Qt::AlignVCenter);
  row->addWidget(new Rule(this), 0, Qt::AlignVCenter);

  add_ = new BarButton(qtext(L10n("Add Tag")), Icon::tag, {}, this);
  connect(add_, &QAbstractButton::clicked, this, &BulkBar::openPopover);
  row->addWidget(add_, 0, Qt::AlignVCenter);

  remove_ = new BarButton(qtext(L10n("Remove Tag")), Icon::untag, {}, this);
  removeMenu_ = new QMenu(this);
  connect(remove_, &QAbstractButton::clicked, this, [this] {
    // The menu must be filled before its size is read, because its height places it: a menu 80
    // high opens at -80, with its lower edge on the button's top.
    QMenu* menu = removeMenu();
    menu->popup(remove_->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
  });
  row->addWidget(remove_, 0, Qt::AlignVCenter);

  selectAll_ = new BarButton(QString(), Icon::none, qtext(Shortcut{'a', 1}.label()), this);
  // Select All and Clear may end the bar (the list takes it away below two rows): they use
  // nothing of it once the selection changes.
  connect(selectAll_, &QAbstractButton::clicked, this, [this] {
    // A local copy, because rows_ can disappear with the bar while pickAll is still reading its
    // argument.
    const auto rows = rows_;
    workspace_.pickAll(rows);
  });
  row->addWidget(selectAll_, 0, Qt::AlignVCenter);

  clear_ = new BarButton(qtext(L10n("Clear")), Icon::none, QStringLiteral("Esc"), this);
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    // workspace_ is reached through this, which may be gone after the first assignment; the local
    // reference keeps the next two writes valid.
    Workspace& workspace = workspace_;
    workspace.selection = std::set<std::string>{};
    workspace.anchor = std::nullopt;
    workspace.lead = std::nullopt;
  });
  row->addWidget(clear_, 0, Qt::AlignVCenter);
}

void BulkBar::refresh() {
  const auto picked = selectedRows();
  const bool allowed = taggingAllowed(published_.review->get());
  count_->setText(qtext(countText(picked.size(), onPositions())));
  add_->setEnabled(allowed);
  // With nothing selected there are no tags either, so the button is disabled then too.
  remove_->setEnabled(allowed && !tagsOn(notesModel_, picked).empty());
  // Hidden once every row is picked, as there is nothing left to add: it shows at 3 of 5 and goes
  // at 5 of 5.
  selectAll_->setVisible(picked.size() < rows_.size());
  // The label names every row of the list.
  selectAll_->setText(qtext(L10n("Select All %lld", {static_cast<long long>(rows_.size())})));
  // The button was built with an empty title, so its accessible name has to follow the new text.
  selectAll_->setAccessibleName(selectAll_->text());
  selectAll_->updateGeometry();
  setToolTip(allowed ? QString() : plainToolTip(disabledReason()));
  // Hiding sends a Hide event to eventFilter, which clears adding_, so the next check fails and a
  // closed popover isn't refilled.
  if (!allowed && addingTag()) popover_->hide();
  if (addingTag()) refreshPopover();
  // Its natural width, never squeezed, and the height of a 44-point capsule at every text size.
  const QMargins glass = shadowMargins();
  // Drops the cached hint, so the width counts the new texts and whether Select All shows.
  layout()->invalidate();
  // The layout's margins already hold the shadow on the left and right, so only the height adds it
  // here. With zoomed(44) at 44 and shadows of 10 and 14, the bar is 68 high.
  setFixedSize(layout()->sizeHint().width(), static_cast<int>(zoomed(44)) + glass.top() + glass.bottom());
}

QMenu* BulkBar::removeMenu() {
  // Rebuilt from nothing on each call, so no entry from an earlier selection remains; while
  // tagging is blocked the menu comes back empty.
  removeMenu_->clear();
  if (!taggingAllowed(published_.review->get())) return removeMenu_;
  for (const auto& tag : tagsOn(notesModel_, selectedRows())) {
    // The tag as written: never translated, "&" shown rather than taken for a mnemonic.
    QAction* action = removeMenu_->addAction(qtext(menuText(tag)));
    // The tag is captured by copy, since the list it came from is gone by the time the action
    // fires.
    connect(action, &QAction::triggered, this, [this, tag] { remove(tag); });
  }
  return removeMenu_;
}

// The popover is kept after its first use, so its existence alone doesn't mean it is open.
bool BulkBar::addingTag() const { return popover_ && adding_ && popover_->isVisible(); }

void BulkBar::openPopover() {
  // Checked here as well as through the button's state, so a call from elsewhere obeys the same
  // rule.
  if (!taggingAllowed(published_.review->get())) return;
  // Built once and then reused, which is how unsent text in the field survives a dismissal.
  if (!popover_) buildPopover();
  adding_ = true;
  refreshPopover();
  // The position below depends on the final size, so the size has to be settled first.
  popover_->adjustSize();
  // Above the bar, centred on the button, its edge on the button's top.
  const QPoint top = add_->mapToGlobal(QPoint(add_->width() / 2, 0));
  // With the button's top centre at (600, 800) and a popover of 250 by 120, this gives (475, 676).
  QPoint at(top.x() - popover_->width() / 2, top.y() - popover_->height() - 4);
  if (const QScreen* screen = add_->screen()) {
    const QRect room = screen->availableGeometry();
    // The inner max keeps the upper bound from dropping below the lower one, for which std::clamp
    // is undefined. A popover wider than the screen then starts at the left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popover_->width())));
    at.setY(std::max(at.y(), room.top()));
  }
  popover_->move(at);
  popover_->show();
  field_->setFocus();
}

void BulkBar::buildPopover() {
  auto* frame = new PopoverFrame(this);
  // This filter is how the bar learns that the popover was closed from outside its own code.
  frame->installEventFilter(this);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Ties the frame's size to its layout, so it follows when the chips take more or less room.
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* title = new ThemedLabel(QString(), 12.5, QFont::DemiBold, PaletteColor::ink, frame);
  popoverTitle_ = title;
  column->addWidget(title);

  field_ = new QLineEdit;
  field_->setPlaceholderText(qtext(L10n("Tag")));
  field_->setAccessibleName(qtext(L10n("Tag")));
  connect(field_, &QLineEdit::returnPressed, this, [this] { add(field_->text().toStdString()); });
  // The application's rounded field, 220 points wide.
  auto* chrome = new FieldChrome(field_, 6, std::nullopt, frame);
  chrome->setFixedWidth(static_cast<int>(zoomed(220)));
  column->addWidget(chrome);

  chipBox_ = new QWidget(frame);
  chipBox_->setFixedWidth(static_cast<int>(zoomed(220)));
  new FlowLayout(chipBox_, 6);
  chipBox_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(chipBox_);
  // Set last: a popover_ that isn't null then means its title, field and chip box exist too, as
  // refreshPopover assumes.
  popover_ = frame;
}

void BulkBar::refreshPopover() {
  if (!popover_) return;
  const auto picked = selectedRows();
  // The number of selected rows.
  popoverTitle_->setText(qtext(Display::inflected("Add a tag to ^[%lld row](inflect: true)", {static_cast<long long>(picked.size())})));
  // The popover outlives changes of the text size, so the widths and the font from its building
  // are set again on each refresh.
  field_->parentWidget()->setFixedWidth(static_cast<int>(zoomed(220)));
  field_->setFont(Theme::ui(13));
  chipBox_->setFixedWidth(static_cast<int>(zoomed(220)));

  // The old chips go later: this may run inside a chip's own click.
  for (const auto& chip : chips_) {
    if (!chip) continue;
    chipBox_->layout()->removeWidget(chip);
    // Hidden at once, because deleteLater only acts back in the event loop and the old chip would
    // stay visible until then.
    chip->hide();
    chip->deleteLater();
  }
  chips_.clear();
  for (const TagSuggestion& suggestion : suggestions(notesModel_.keyedTags())) {
    auto* chip = new Chip(suggestion, chipBox_);
    // A copy for the lambdas below, which run long after this loop's suggestions are gone.
    const std::string tag = suggestion.tag;
    connect(chip, &QAbstractButton::clicked, this, [this, tag] { add(tag); });
    if (suggestion.key) {
      // The number key of a tag.
      chip->setToolTip(plainToolTip(L10n("Key %lld tags the selected rows", {*suggestion.key})));
      chip->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, tag](const QPoint& at) {
        QMenu menu(chip);
        menu.addMenu(new TagKeyMenu(notesModel_, tag, &menu));
        menu.exec(chip->mapToGlobal(at));
      });
    } else {
      chip->setContextMenuPolicy(Qt::NoContextMenu);
    }
    chipBox_->layout()->addWidget(chip);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    chip->show();
    chips_.emplace_back(chip);
  }
  // The chips wrap, so their height follows from the width, which therefore has to be fixed before
  // this line.
  chipBox_->setFixedHeight(chipBox_->layout()->heightForWidth(chipBox_->width()));
  popover_->adjustSize();
}

std::vector<QAbstractButton*> BulkBar::chips() const {
  std::vector<QAbstractButton*> list;
  for (const auto& chip : chips_)
    if (chip) list.push_back(chip);
  return list;
}

// Shared by the field's Return key and the chips.
void BulkBar::add(const std::string& text) {
  if (!taggingAllowed(published_.review->get())) return;
  const auto change = addChange(notesModel_, text, selectedRows());
  // A blank text: nothing changes, and the popover stays open with its text.
  if (!change) return;
  const QPointer<BulkBar> self(this);
  // The bar's own subscription can run refresh inside this call and replace the chips, even the
  // one just clicked. Nothing below reads text, which may belong to that chip's connection.
  notesModel_.changeNotes(change->notes, change->label);
  if (!self) return;  // the change took the bar away
  if (field_) field_->clear();
  // Cleared before hiding, so a refresh set off by the hiding already finds the popover closed.
  adding_ = false;
  if (popover_) popover_->hide();
}

void BulkBar::remove(const std::string& tag) {
  if (!taggingAllowed(published_.review->get())) return;
  const auto change = removeChange(notesModel_, tag, selectedRows());
  // The last statement on purpose to keep: the call may end the bar, and unlike add this method
  // has no guard for code after it.
  notesModel_.changeNotes(change.notes, change.label);
}

bool BulkBar::eventFilter(QObject* watched, QEvent* event) {
  // Dismissed in any of the usual ways: the popover is closed, its text stays.
  if (watched == popover_ && event->type() == QEvent::Hide) adding_ = false;
  // Passed on rather than swallowed, so the popover still handles its own Hide event.
  return FloatingGlass::eventFilter(watched, event);
}

}  // namespace qx::app
