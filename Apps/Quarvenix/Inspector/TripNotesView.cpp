/*
 * Edits the tags and note of one trip against the shared NotesModel: tag edits go out at once
 * through changeNote, while note text waits in the field, marked by pending_, until the timer, a
 * loss of focus or the destructor calls flush. The subscription to the model's notes leads to
 * notesChanged, which redraws the chips from what is stored. base_ is the note text last read or
 * stored here, so a stored note that differs from it came from elsewhere. In that case the waiting
 * write is dropped and the conflict line offers the newer note.
 */
#include "Inspector/TripNotesView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Foundation/Network.h"
#include "Inspector/TripInspector.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/FilterBar.h"
#include "Trades/TagKeyMenu.h"

namespace qx::app {

namespace {
namespace trip_notes {

/// The tag field's frame: a dashed hairline capsule, and the focus ring 3 points outside it
/// while the field has focus in the key window.
class TagBox : public QWidget {
 public:
  // The field arrives without a parent; adding it to the row makes it a child of the box, which
  // then owns it. The extra 3 in each margin and the 6 in the height leave room for the focus
  // ring, since a widget can't paint outside its own rect.
  TagBox(QLineEdit* field, QWidget* parent) : QWidget(parent), field_(field) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10 + 3, 3, 10 + 3, 3);
    row->setSpacing(4);
    row->addWidget(new ThemedLabel(symbolGlyph("plus").value_or(QStringLiteral("+")), 10, QFont::Normal,
                                   PaletteColor::muted, this));
    // The field's own frame and fill would otherwise show on top of the capsule painted behind it.
    field_->setFrame(false);
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(colours);
    field_->setFixedWidth(static_cast<int>(zoomed(64)));
    field_->setFont(Theme::ui(12));
    row->addWidget(field_);
    setFixedHeight(static_cast<int>(zoomed(28)) + 6);
    field_->installEventFilter(this);
  }

 protected:
  // Focus events go to the field, but the box paints the ring, so it has to ask for its own
  // repaint. The event is only watched and still reaches the field.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path: inset by 3.5, the 1 point line lies 3 to 4 points from the
    // edge, and the ring, inset by 1.5 with a 3 point pen, fills 0 to 3, so they meet without
    // overlapping. In a widget 34 high the capsule is 27 high, with a radius of 13.5.
    const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    QPen dashed(Theme::color(PaletteColor::hairline), 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (field_->hasFocus() && isActiveWindow()) {
      const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
      painter.setPen(QPen(Theme::color(PaletteColor::focusRing), 3));
      painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
  }

 private:
  QLineEdit* field_;
};

/// A suggested tag: a tile on a well capsule.
class SuggestionTile : public QWidget {
 public:
  SuggestionTile(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    auto* label = new ThemedLabel(text, 12, QFont::Normal, PaletteColor::body, this);
    // Tags are free text: without this, one that looks like markup would be drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    setFixedHeight(static_cast<int>(zoomed(28)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well));
    const QRectF box(rect());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
};

}  // namespace trip_notes
}  // namespace

// The model is held by reference and may be written to as late as the destructor, so it must
// outlive the view.
TripNotesView::TripNotesView(const Published& published, NotesModel& notesModel, std::string tripID, std::string title,
                             bool withNote, QWidget* parent)
    : QWidget(parent),
      published_(published),
      notesModel_(notesModel),
      id_(std::move(tripID)),
      title_(std::move(title)),
      withNote_(withNote) {
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(8);
  stack_->addWidget(new SectionLabel(qtext(title_), this));
  const auto& review = *published_.review;
  // Decided once, here: rebuild reads this flag but doesn't work it out again. With no review at
  // all the view is editable.
  readOnly_ = review && review->firstLook.has_value();
  const TripNote stored = notesModel_.note(id_);
  base_ = stored.note;

  flowBox_ = new QWidget(this);
  flow_ = new FlowLayout(flowBox_, 6);
  flow_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(flowBox_);
  if (!readOnly_) {
    tagField_ = new QLineEdit;
    tagField_->setObjectName("tagField");
    tagField_->setPlaceholderText(qtext(L10n("Tag")));
    tagField_->setAccessibleName(qtext(L10n("Tag")));
    // The box is made once and stays out of built_, so rebuild takes it out of the flow and puts
    // it back last without losing a half-typed tag.
    tagBox_ = new trip_notes::TagBox(tagField_, flowBox_);
    tagBox_->setToolTip(qtext(L10n("Type a tag and press Return")));
    connect(tagField_, &QLineEdit::textEdited, this, &TripNotesView::tagTyped);
    connect(tagField_, &QLineEdit::returnPressed, this, [this] {
      const std::string typed = tagField_->text().toStdString();
      tagField_->clear();
      add(typed);
    });
    if (withNote_) {
      noteField_ = new QLineEdit(qtext(stored.note));
      noteField_->setObjectName("tripNote");
      noteField_->setPlaceholderText(qtext(L10n("Add a note")));
      noteField_->setAccessibleName(qtext(L10n("Add a note")));
      noteField_->setFont(Theme::ui(12.5));
      noteField_->installEventFilter(this);
      auto* chrome = new FieldChrome(noteField_, 8, std::nullopt, this);
      chrome->setFixedHeight(static_cast<int>(zoomed(30)) + 2 * FieldChrome::kRing);
      noteChrome_ = chrome;
      stack_->addWidget(chrome);
      // textEdited comes from the user's edits and not from setText, so useStored can fill the
      // field without marking the note as pending.
      connect(noteField_, &QLineEdit::textEdited, this, &TripNotesView::noteTyped);
      // A note changed elsewhere while this field is open: say so, and offer the newer one.
      auto* line = new QWidget(this);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      auto* text = new ThemedLabel(qtext(L10n("This note was changed elsewhere. Typing here replaces it.")), 12,
                                   QFont::Normal, PaletteColor::lossInk, line);
      text->setWordWrap(true);
      row->addWidget(text, 1);
      auto* use = new AppButton(qtext(L10n("Use the Newer Note")), ButtonKind::quiet,
                                shifted(ControlSize::small, zoomStep()), line);
      use->setObjectName("useNewerNote");
      connect(use, &QAbstractButton::clicked, this, &TripNotesView::useStored);
      row->addWidget(use, 0, Qt::AlignTop);
      line->hide();
      // Made together with noteField_, so code that has found the field may use this line without
      // a check of its own.
      conflictLine_ = line;
      stack_->addWidget(line);
    }
    save_ = new QTimer(this);
    save_->setSingleShot(true);
    save_->setInterval(saveDelay);
    connect(save_, &QTimer::timeout, this, &TripNotesView::flush);
  }
  watches_.push_back(notesModel_.notes.subscribe([this] { notesChanged(); }));
  rebuild();
}

// The subscriptions go first, so that the write in flush can't call notesChanged and rebuild a
// view that is being destroyed. The note field is still there, as child widgets are deleted after
// this body.
TripNotesView::~TripNotesView() {
  // What was typed is kept when the pane closes before the pause ends.
  watches_.clear();
  flush();
}

// Draws the flow anew from the stored note: chips, then suggestions, then the tag box. Deleting a
// layout item leaves its widget alive, so the chips and tiles are removed separately through
// built_.
void TripNotesView::rebuild() {
  const TripNote stored = notesModel_.note(id_);
  while (auto* item = flow_->takeAt(0)) delete item;
  for (auto* widget : built_) {
    // Deletion is put off because a chip or tile may still be inside the click that led here;
    // hiding it keeps the old one from showing until then.
    widget->hide();
    widget->deleteLater();
  }
  built_.clear();
  const auto chipMenu = [this](QWidget* chip, const std::string& tag) {
    chip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, tag](const QPoint& at) {
      QMenu menu(chip);
      menu.addMenu(new TagKeyMenu(notesModel_, tag, &menu));
      menu.exec(chip->mapToGlobal(at));
    });
  };
  RemovableChip::Look look{PaletteColor::ink, PaletteColor::well, 26, 12, 9, 10, 8, PaletteColor::buttonEdge};
  for (const auto& tag : stored.tags) {
    // Left empty when read-only. Otherwise it holds its own copy of the tag and reads the note
    // again on the click, so it works on the tags stored at that moment.
    std::function<void()> remove;
    if (!readOnly_) {
      remove = [this, tag] {
        notesModel_.changeNote(removingTag(notesModel_.note(id_), tag), id_, L10n("Tag %@ removed", {tag}));
      };
    }
    auto* chip = new RemovableChip(qtext(tag), look, remove, qtext(L10n("Remove %@", {tag})),
                                   qtext(L10n("Remove %@", {tag})), flowBox_);
    chipMenu(chip, tag);
    flow_->addWidget(chip);
    built_.push_back(chip);
  }
  if (!readOnly_) {
    // Tags the trip already has are skipped, so the tiles change with each rebuild. The four
    // starter tags appear only while no tag is in use in any note.
    for (const auto& tag : TripView::suggestedTags(*notesModel_.notes, stored)) {
      auto* button = new TileButton(new trip_notes::SuggestionTile(qtext(tag), nullptr), 14, flowBox_);
      button->setObjectName("suggestedTag");
      button->setAccessibleName(qtext(tag));
      button->setToolTip(plainToolTip(L10n("Add the tag %@", {tag})));
      connect(button, &QAbstractButton::clicked, this, [this, tag] { add(tag); });
      flow_->addWidget(button);
      built_.push_back(button);
    }
    flow_->addWidget(tagBox_);
  }
  // An empty flow would still take up the stack's spacing, so it is hidden when there is neither a
  // chip nor a tag field to show.
  flowBox_->setVisible(!readOnly_ || !stored.tags.empty());
  if (readOnly_) {
    if (readOnlyBox_) {
      readOnlyBox_->hide();
      readOnlyBox_->deleteLater();
    }
    readOnlyBox_ = new QWidget(this);
    auto* column = new QVBoxLayout(readOnlyBox_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (withNote_ && !stored.note.empty()) {
      auto* note = new ThemedLabel(qtext(stored.note), 13, QFont::Normal, PaletteColor::body, readOnlyBox_);
      note->setTextFormat(Qt::PlainText);
      note->setWordWrap(true);
      column->addWidget(note);
    }
    auto* why = new ThemedLabel(qtext(L10n("You can tag trades once Vornacle finishes reading your full history.")), 12,
                                QFont::Normal, PaletteColor::muted, readOnlyBox_);
    why->setWordWrap(true);
    column->addWidget(why);
    stack_->addWidget(readOnlyBox_);
  }
  flowBox_->updateGeometry();
}

// Goes through built_ rather than the child widgets, which can still include old chips waiting to
// be deleted.
std::vector<RemovableChip*> TripNotesView::chips() const {
  std::vector<RemovableChip*> out;
  for (auto* widget : built_) {
    if (auto* chip = qobject_cast<RemovableChip*>(widget)) out.push_back(chip);
  }
  return out;
}

// The tiles are told from the chips by the object name that rebuild gives them; the two must stay
// the same.
std::vector<QWidget*> TripNotesView::suggestions() const {
  std::vector<QWidget*> out;
  for (auto* widget : built_) {
    if (widget->objectName() == QStringLiteral("suggestedTag")) out.push_back(widget);
  }
  return out;
}

// The text may hold several tags. It is passed on whole, so they make one change, and the message
// names them as typed, without the outer spaces.
void TripNotesView::add(const std::string& text) {
  const std::string message(trimmingSpaces(text));
  const TripNote stored = notesModel_.note(id_);
  std::vector<std::string> known;
  for (const auto& use : tagsInUse(*notesModel_.notes)) known.push_back(use.tag);
  notesModel_.changeNote(addingTags(stored, text, known), id_, L10n("Tag %@ added", {message}));
}

// Commits what stands before the last comma and keeps the rest in the field: "News, FO" adds
// "News" and leaves "FO", and a pasted "a,b,c" adds "a,b" and leaves "c". setText doesn't emit
// textEdited, so this isn't entered again.
void TripNotesView::tagTyped(const QString& typed) {
  const auto split = TripView::typedTags(typed.toStdString());
  if (!split.commit) return;
  tagField_->setText(qtext(split.rest));
  add(*split.commit);
}

void TripNotesView::noteTyped() {
  pending_ = true;
  // Starting a running timer restarts it, so the pause counts from the last keystroke.
  save_->start();
}

void TripNotesView::flush() {
  if (!pending_ || !noteField_) return;
  pending_ = false;
  if (save_) save_->stop();
  // The tags are read now: a tag added meanwhile stays.
  const TripNote next = TripNote::make(notesModel_.note(id_).tags, noteField_->text().toStdString());
  // Set before setNote, so that when the model reports this very write, notesChanged finds the
  // stored note equal to base_ and doesn't take it for a change from elsewhere.
  base_ = next.note;
  conflict_ = false;
  if (conflictLine_) conflictLine_->hide();
  notesModel_.setNote(next, id_);
}

// Runs for any change of the notes, also of other trips or of tags alone; those leave this note
// equal to base_ and end after the rebuild. If base_ is "a", the field shows "ab" and the store
// now says "c", that is a conflict; had the store said "ab", only base_ would move.
void TripNotesView::notesChanged() {
  rebuild();
  if (!noteField_) return;
  const std::string stored = notesModel_.note(id_).note;
  if (stored == base_) return;
  // The note changed, and not from here: what the field shows is no longer what is stored.
  const std::string shown = TripNote::make({}, noteField_->text().toStdString()).note;
  if (stored == shown) {
    base_ = stored;
    return;
  }
  // What waits to be stored would replace the newer note unseen: it waits for the trader's
  // next keystroke (which the line says replaces it) or their choice of the newer note.
  pending_ = false;
  if (save_) save_->stop();
  conflict_ = true;
  conflictLine_->show();
}

// Drops the waiting write before filling the field, so the timer can't store over the note just
// taken.
void TripNotesView::useStored() {
  pending_ = false;
  if (save_) save_->stop();
  const std::string stored = notesModel_.note(id_).note;
  noteField_->setText(qtext(stored));
  base_ = stored;
  conflict_ = false;
  conflictLine_->hide();
}

// Leaving the field stores the note without waiting for the timer; flush does nothing if no edit
// is pending.
bool TripNotesView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == noteField_ && event->type() == QEvent::FocusOut) flush();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qx::app
