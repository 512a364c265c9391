#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include <optional>
#include <set>

namespace qx::app {

class FindBar;
class LineNumbers;

/// The plain-text editor of the rules text: a monospaced text area with a gutter of line
/// numbers on the left, in which chosen lines (those with parse problems) are drawn bold in
/// the loss colour. Its owner pushes the text in with `setText` and hears the trader's edits
/// through `edited`; it can be told to jump to a line, and takes the keyboard focus once,
/// when it is first shown in a window.
class CodeEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  /// `points`: the text's size; none gives `defaultPoints()`.
  explicit CodeEditor(std::optional<double> points = std::nullopt, QWidget* parent = nullptr);
  ~CodeEditor() override;

  /// 13 points at the text zoom: 11, 13, 15, 17 and 20 at its five steps.
  static double defaultPoints();
  /// The editor shown in a window most recently, while it is still there: where the Find
  /// commands go when nothing else takes them. Never keeps an editor alive.
  static CodeEditor* activeEditor();

  QString text() const { return toPlainText(); }
  /// Brings the text in line with the owner's: replaced whole when it differs (the selection
  /// is not kept), left alone while an input method composes, and applied when the
  /// composition ends.
  void setText(const QString& text);
  void setMarked(std::set<int> lines);
  const std::set<int>& marked() const { return marked_; }
  /// The text's size in points; the numbers take 11/13 of it and the gutter 38/13.
  void setPoints(double points);
  double points() const { return points_; }
  /// The gutter's width: 38 × points / 13, rounded.
  int gutterWidth() const;
  LineNumbers* lineNumbers() const { return numbers_; }

  /// Selects line `line` (counted from 1; below 1 is line 1, past the end the last line)
  /// without its line break, scrolls to it and takes the focus. `goTo` reads the line until
  /// the jump is done, on the next turn of the event loop.
  void setGoTo(std::optional<int> line);

  /// The bar that finds in this text, when its owner placed one (the bar tells the editor).
  FindBar* findBar() const;
  void setFindBar(FindBar* bar);
  std::optional<int> goTo() const { return goTo_; }

 signals:
  /// The trader changed the text (not sent for `setText`).
  void edited(const QString& text);
  /// The pending jump was made and `goTo` is none again.
  void jumped();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  friend class LineNumbers;
  bool composing() const;
  void apply(QString text);
  void layoutGutter();

  LineNumbers* numbers_;
  std::set<int> marked_;
  double points_ = 13;
  std::optional<int> goTo_;
  QPointer<QWidget> findBar_;
  std::optional<QString> pending_;
  bool applying_ = false;
  bool focusedOnce_ = false;
  static QPointer<CodeEditor>& active();
};

/// The gutter of a code editor: the numbers of the visible lines, right-aligned 8 points
/// from a hairline at its right edge, each beside the first row of its line.
class LineNumbers : public QWidget {
  Q_OBJECT
 public:
  explicit LineNumbers(CodeEditor& editor);
  QSize sizeHint() const override;
  /// The numbers' size: 11/13 of the text's.
  double points() const { return editor_.points_ * 11 / 13; }
  /// The numbers drawn at the last paint, top to bottom, with whether each was marked.
  struct Drawn {
    int number;
    bool marked;
    bool operator==(const Drawn&) const = default;
  };
  const std::vector<Drawn>& drawn() const { return drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CodeEditor& editor_;
  std::vector<Drawn> drawn_;
};

}  // namespace qx::app
