/*
 * Finds words in the rules text and shows the result as the editor's own selection. The bar keeps
 * no list of matches and no current index: moving, typing and counting each search the whole text
 * again and compare the result with the editor's cursor, so an edit can't leave stale positions
 * behind. Menu commands come in through the static entry point, which reaches the bar by way of
 * the active editor. Buttons, Return and typing end in the same selection step, which also updates
 * the count.
 */
#include "OwnRules/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>

#include "Foundation/L10n.h"
#include "OwnRules/CodeEditor.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

FindBar::FindBar(CodeEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("findBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(8);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("findField"));
  field_->setPlaceholderText(qtext(L10n("Find in your rules")));
  field_->setAccessibleName(qtext(L10n("Find in your rules")));
  field_->setClearButtonEnabled(true);
  // The field gets its key presses before the bar does, so Return and Escape have to be caught by
  // a filter on the field itself.
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  count_ = new ThemedLabel(QString(), 12, QFont::Normal, PaletteColor::muted, this);
  count_->setObjectName(QStringLiteral("findCount"));
  row->addWidget(count_);
  previous_ = new AppButton(qtext(L10n("Previous")), ButtonKind::edged, ControlSize::small, this);
  next_ = new AppButton(qtext(L10n("Next")), ButtonKind::edged, ControlSize::small, this);
  auto* done = new AppButton(qtext(L10n("Done")), ButtonKind::quiet, ControlSize::small, this);
  done->setObjectName(QStringLiteral("findDone"));
  for (AppButton* button : {previous_, next_, done}) {
    button->setAccessibleName(button->text());
    row->addWidget(button);
  }
  connect(previous_, &QAbstractButton::clicked, this, [this] { go(false); });
  connect(next_, &QAbstractButton::clicked, this, [this] { go(true); });
  connect(done, &QAbstractButton::clicked, this, [this] { close(); });
  // `textEdited` fires for typing but not for `setText`, so filling the field from the selection
  // in `perform` does not move the cursor.
  connect(field_, &QLineEdit::textEdited, this, [this] { searchFromHere(); });
  // An edit of the rules moves the matches.
  connect(&editor_, &QPlainTextEdit::textChanged, this, [this] {
    // A hidden bar skips the search on each edit; `perform` refreshes the count when it shows the
    // bar again.
    if (isVisible()) refreshCount();
  });
  editor_.setFindBar(this);
  refreshCount();
  // An explicit hide keeps the bar closed when its parent is shown.
  hide();
}

// Each search resumes after the whole previous match: "aa" in "aaaa" gives 0 and 2, not 1. An
// empty query has to leave early, since a step of length 0 would find the same place forever.
std::vector<int> FindBar::matches(const QString& text, const QString& query) {
  std::vector<int> starts;
  if (query.isEmpty()) return starts;
  for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
    starts.push_back(static_cast<int>(at));
  return starts;
}

// Relies on `starts` being in ascending order. With starts 3, 10 and 20 and the selection [10,
// 14), forward gives 20 and backward 3; from [20, 24) forward wraps to 3.
int FindBar::step(const std::vector<int>& starts, int from, int to, bool forward) {
  if (starts.empty()) return -1;
  if (forward) {
    for (const int start : starts)
      if (start >= to) return start;
    return starts.front();
  }
  for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    if (*it < from) return *it;
  return starts.back();
}

bool FindBar::send(FindAction action) {
  CodeEditor* editor = CodeEditor::activeEditor();
  if (!editor || !editor->findBar()) return false;
  editor->findBar()->perform(action);
  return true;
}

void FindBar::perform(FindAction action) {
  if (action == FindAction::show) {
    // The words selected in the text are what the trader wants found.
    const QString selected = editor_.textCursor().selectedText();
    // Qt marks line breaks in `selectedText` with the paragraph separator. A selection over
    // several lines is not taken, and the field keeps its earlier words.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) field_->setText(selected);
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    refreshCount();
    return;
  }
  // Next and previous work with the last words asked for, even with the bar closed.
  if (field_->text().isEmpty()) {
    perform(FindAction::show);
    return;
  }
  go(action == FindAction::next);
}

QString FindBar::countText() const { return count_->text(); }

void FindBar::close() {
  hide();
  editor_.setFocus(Qt::OtherFocusReason);
}

// Handles Escape when the focus is on one of the bar's buttons, which pass up keys they don't use.
void FindBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->key() == Qt::Key_Escape || enter) {
      // Taken here, before the sheet around the editor sees it: Escape closes the bar, not
      // the editor, and Return finds rather than presses the sheet's default button.
      if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of a
        // shortcut. The action waits for that press, so it runs once.
        event->accept();
        return true;
      }
      if (enter) {
        go(!(key->modifiers() & Qt::ShiftModifier));
      } else {
        close();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FindBar::go(bool forward) {
  const auto starts = matches(editor_.toPlainText(), field_->text());
  const QTextCursor cursor = editor_.textCursor();
  select(step(starts, cursor.selectionStart(), cursor.selectionEnd(), forward));
}

void FindBar::searchFromHere() {
  // Typing refines the match at the selection's start rather than jumping past it.
  const auto starts = matches(editor_.toPlainText(), field_->text());
  const int from = editor_.textCursor().selectionStart();
  // Passing `from` as both ends lets the current match count again: with "s" selected at [0, 1),
  // typing "st" can still match at 0, while the selection's end would skip it.
  select(step(starts, from, from, true));
}

// A negative `start` means no match: the selection stays as it was and only the count changes.
void FindBar::select(int start) {
  if (start >= 0) {
    QTextCursor cursor(editor_.document());
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(field_->text().size()), QTextCursor::KeepAnchor);
    editor_.setTextCursor(cursor);
    editor_.ensureCursorVisible();
  }
  refreshCount();
}

void FindBar::refreshCount() {
  const auto starts = matches(editor_.toPlainText(), field_->text());
  const bool any = !starts.empty();
  previous_->setEnabled(any);
  next_->setEnabled(any);
  if (field_->text().isEmpty()) {
    count_->setText(QString());
    return;
  }
  if (!any) {
    count_->setText(qtext(L10n("Not found")));
    return;
  }
  const QTextCursor cursor = editor_.textCursor();
  // 0 stands for no match selected, so positions count from 1. With starts 3, 10 and 20 and a
  // query of 4 characters, the selection [10, 14) shows "2 of 3", while [10, 12) shows "3 found".
  std::size_t at = 0;
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (starts[i] == cursor.selectionStart() && cursor.selectionEnd() - cursor.selectionStart() == field_->text().size())
      at = i + 1;
  // Which match is selected, of how many; none selected counts them alone
  count_->setText(at > 0 ? qtext(L10n("%lld of %lld", {static_cast<long long>(at), static_cast<long long>(starts.size())}))
                         : qtext(L10n("%lld found", {static_cast<long long>(starts.size())})));
}

}  // namespace qx::app
