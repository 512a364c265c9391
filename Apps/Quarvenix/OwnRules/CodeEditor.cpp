#include "OwnRules/CodeEditor.h"

#include <cmath>

#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include "OwnRules/FindBar.h"
#include "Foundation/L10n.h"
#include "Theme/Palette.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The system's monospaced font at `points` design points (one design point is one
/// device-independent pixel, as everywhere in the application).
QFont monospaced(double points, QFont::Weight weight = QFont::Normal) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(std::max(1.0, points) * 72.0 / 96.0);
  font.setWeight(weight);
  return font;
}

/// Space between a number and the gutter's right edge.
constexpr double kNumberGap = 8;

}  // namespace

QPointer<CodeEditor>& CodeEditor::active() {
  static QPointer<CodeEditor> editor;
  return editor;
}

CodeEditor* CodeEditor::activeEditor() { return active().data(); }

FindBar* CodeEditor::findBar() const { return static_cast<FindBar*>(findBar_.data()); }

void CodeEditor::setFindBar(FindBar* bar) { findBar_ = bar; }

double CodeEditor::defaultPoints() { return zoomed(13); }

CodeEditor::CodeEditor(std::optional<double> points, QWidget* parent)
    : QPlainTextEdit(parent), numbers_(new LineNumbers(*this)) {
  setObjectName("codeEditor");
  setAccessibleName(qtext(L10n("Your rules")));
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(true);
  setTabChangesFocus(false);
  // The editor draws no ground of its own: the sheet's surface shows through it.
  viewport()->setAutoFillBackground(false);
  const auto colour = [this] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::color(PaletteColor::ink));
    setPalette(palette);
  };
  colour();
  // The ink follows the appearance: set once, the text stayed dark on a dark sheet.
  connect(&Theme::shared(), &Theme::changed, this, colour);
  document()->setDocumentMargin(8);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    numbers_->update();
    if (applying_) return;
    emit edited(toPlainText());
  });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0) {
      numbers_->update();
    } else {
      numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    }
  });
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int) { numbers_->update(); });
  setPoints(points.value_or(defaultPoints()));
}

CodeEditor::~CodeEditor() {
  if (active() == this) active() = nullptr;
}

bool CodeEditor::composing() const {
  const QTextBlock block = textCursor().block();
  return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

void CodeEditor::apply(QString text) {
  pending_.reset();
  if (toPlainText() == text) return;
  applying_ = true;
  setPlainText(text);
  applying_ = false;
  numbers_->update();
}

void CodeEditor::setText(const QString& text) {
  // The trader's composition is never cut short by a text from outside.
  if (composing()) {
    pending_ = text;
    return;
  }
  apply(text);
}

void CodeEditor::inputMethodEvent(QInputMethodEvent* event) {
  const QString before = toPlainText();
  QPlainTextEdit::inputMethodEvent(event);
  if (composing() || !pending_) return;
  // A composition that put text in is the trader's newest edit; one that was given up
  // leaves the text from outside to be applied now.
  if (toPlainText() == before) {
    apply(*pending_);
  } else {
    pending_.reset();
  }
}

void CodeEditor::setMarked(std::set<int> lines) {
  if (lines == marked_) return;
  marked_ = std::move(lines);
  numbers_->update();
}

void CodeEditor::setPoints(double points) {
  if (points == points_ && font().pointSizeF() > 0 && numbers_->width() == gutterWidth()) return;
  points_ = points;
  setFont(monospaced(points_));
  layoutGutter();
}

int CodeEditor::gutterWidth() const { return static_cast<int>(std::lround(38 * points_ / 13)); }

void CodeEditor::layoutGutter() {
  setViewportMargins(gutterWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  numbers_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
  numbers_->update();
}

bool CodeEditor::event(QEvent* event) {
  // Ctrl+Enter belongs to the sheet (it replays the rules): the text area would take the key
  // and then do nothing with it.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      event->ignore();
      return false;
    }
  }
  return QPlainTextEdit::event(event);
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  layoutGutter();
}

void CodeEditor::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  active() = this;
  if (focusedOnce_) return;
  focusedOnce_ = true;
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void CodeEditor::hideEvent(QHideEvent* event) {
  QPlainTextEdit::hideEvent(event);
  // Another editor that came since stays the active one.
  if (active() == this) active() = nullptr;
}

void CodeEditor::setGoTo(std::optional<int> line) {
  goTo_ = line;
  if (!line) return;
  const int count = document()->blockCount();
  const int index = std::clamp(*line, 1, count) - 1;
  const QTextBlock block = document()->findBlockByNumber(index);
  QTextCursor cursor(block);
  cursor.setPosition(block.position());
  // The line without its line break.
  cursor.setPosition(block.position() + static_cast<int>(block.text().size()), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
  setFocus(Qt::OtherFocusReason);
  QTimer::singleShot(0, this, [this] {
    goTo_.reset();
    emit jumped();
  });
}

// ---- The gutter --------------------------------------------------------------------------------

LineNumbers::LineNumbers(CodeEditor& editor) : QWidget(&editor), editor_(editor) {
  setObjectName("lineNumbers");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LineNumbers::sizeHint() const { return {editor_.gutterWidth(), 0}; }

void LineNumbers::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawn_.clear();
  // The gutter is clear but for its hairline: the sheet's surface shows through.
  painter.fillRect(QRectF(width() - 1, 0, 1, height()), Theme::color(PaletteColor::hairline));

  const QFont regular = monospaced(points());
  const QFont bold = monospaced(points(), QFont::Bold);
  const double right = editor_.gutterWidth() - kNumberGap;
  // The viewport's rows in the gutter's coordinates.
  const double shift = editor_.viewport()->y() - y();

  QTextBlock block = editor_.firstVisibleBlock();
  double top = editor_.blockBoundingGeometry(block).translated(editor_.contentOffset()).top() + shift;
  const double bottomEdge = event->rect().bottom();
  while (block.isValid() && top <= bottomEdge) {
    const double height = editor_.blockBoundingRect(block).height();
    if (block.isVisible() && top + height >= event->rect().top()) {
      const int number = block.blockNumber() + 1;
      const bool marked = editor_.marked_.contains(number);
      // Beside the line's first row: a wrapped line shows its number once.
      QRectF band(0, top, right, height);
      if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine first = layout->lineAt(0);
        band = QRectF(0, top + first.y(), right, first.height());
      }
      painter.setFont(marked ? bold : regular);
      painter.setPen(Theme::color(marked ? PaletteColor::loss : PaletteColor::muted));
      painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
      drawn_.push_back({number, marked});
    }
    block = block.next();
    top += height;
  }
}

}  // namespace qx::app
