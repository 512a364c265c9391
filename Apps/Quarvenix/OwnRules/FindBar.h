#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;

namespace qx::app {

class AppButton;
class CodeEditor;

/// What the Edit menu's find items and Ctrl+F ask of the rules editor.
enum class FindAction { show = 1, next = 2, previous = 3 };

/// The bar that finds words in the rules text, above its editor: a field, "n of m", the
/// previous and next buttons and Done. Hidden until asked for; typing selects the first match
/// from where the trader is, Return goes to the next, Shift+Return to the previous, and Escape
/// closes the bar and gives the text its focus back. Matches ignore case and wrap around.
class FindBar : public QWidget {
  Q_OBJECT
 public:
  FindBar(CodeEditor& editor, QWidget* parent = nullptr);

  /// The start of every match of `query` in `text`, ignoring case, left to right and not
  /// overlapping; none for an empty query.
  static std::vector<int> matches(const QString& text, const QString& query);
  /// The match to go to from a selection [`from`, `to`): forward, the first that starts at or
  /// after `to` (the one selected is passed); backward, the last that starts before `from`;
  /// past either end it wraps. -1 without matches.
  static int step(const std::vector<int>& starts, int from, int to, bool forward);

  /// Sends `action` to the rules editor shown most recently; false when none is shown.
  static bool send(FindAction action);
  void perform(FindAction action);

  QLineEdit* field() const { return field_; }
  /// "2 of 5", "Not found", or empty without a query.
  QString countText() const;
  /// Hides the bar and gives the text the focus.
  void close();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void go(bool forward);
  void searchFromHere();
  void select(int start);
  void refreshCount();

  CodeEditor& editor_;
  QLineEdit* field_;
  QLabel* count_;
  AppButton* previous_;
  AppButton* next_;
};

}  // namespace qx::app
