#pragma once

#include <QListView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Workspace/CommandBar.h"

class QLineEdit;
class QStandardItemModel;

namespace qx::app {

class Keycap;
class Workspace;
class NotesModel;
class RulesModel;
class ThemedLabel;

/// The command bar as the trader sees it, laid over the whole window: a dim layer, and on it
/// a card with the search field, the matching entries in groups, the preview of the current
/// entry and a strip of key hints. The keyboard stays in the search field: ↑ and ↓ move
/// (wrapping), Enter runs the current entry, Ctrl+Enter follows its rule or opens its
/// token's newest trade, Esc and a click on the dim layer close. Every way of closing sets
/// `Workspace::commanding` to false; running an entry closes first, then runs it. The text,
/// the current row and the focus start afresh with every palette.
class CommandPalette : public QWidget {
  Q_OBJECT
 public:
  /// Over the entries of `bar`, which the palette keeps.
  CommandPalette(Workspace& workspace, RulesModel& rulesModel, NotesModel& notesModel, std::unique_ptr<CommandBar> bar,
                 QWidget* parent = nullptr);
  ~CommandPalette() override;

  const CommandBar& bar() const { return *bar_; }
  /// The entries listed now, in order.
  const std::vector<CommandBar::Item>& shown() const { return shown_; }
  /// The current row: the cursor held to the list; 0 for an empty list.
  int currentRow() const;
  /// The entry at the current row; none for an empty list.
  const CommandBar::Item* selected() const;
  /// "Follow", "Newest Trade" or none: what Ctrl+Enter does for the current entry.
  std::optional<std::string> hint() const;

  QLineEdit* field() const { return field_; }
  QListView* list() const { return list_; }
  QWidget* card() const { return card_; }
  QWidget* preview() const { return preview_; }
  ThemedLabel* countLabel() const { return count_; }
  ThemedLabel* hintLabel() const { return hintText_; }
  /// The list's rectangle of a shown entry's row, in the list's viewport.
  QRect rowRect(int index) const;

  /// Types `text` as the trader would (the current row goes back to the first).
  void setText(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Rows;
  class RowPainter;
  void close();
  /// Closes the palette, then runs `action` (a copy: the palette goes with the close).
  void runAfterClosing(std::function<void()> action);
  void runSelected();
  /// Ctrl+Enter; false when it does nothing.
  bool runHint();
  void move(int step);
  void refresh();
  void showCurrent();
  void scrollToCurrent();
  void place();
  QWidget* buildFooter();

  Workspace& workspace_;
  RulesModel& rulesModel_;
  NotesModel& notesModel_;
  std::unique_ptr<CommandBar> bar_;
  std::vector<CommandBar::Item> shown_;
  std::string text_;
  int cursor_ = 0;
  QWidget* card_;
  QLineEdit* field_;
  ThemedLabel* count_;
  QListView* list_;
  Rows* rows_;
  QWidget* empty_;
  QWidget* previewArea_;
  QWidget* preview_ = nullptr;
  Keycap* hintCap_;
  ThemedLabel* hintText_;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
