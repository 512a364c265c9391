#pragma once

#include <QListView>
#include <QModelIndex>

#include <functional>

namespace qx::app {

/// A list of painted rows that a screen reader can open: through the accessibility tree each
/// row is a list item named by the model's accessible text, marked selected as its owner
/// says, and a row its owner can open offers the "Press" action, which opens it as a click
/// on it does. Qt's own item views offer only "Toggle", which changes the view's selection,
/// and these lists keep no selection of their own (the workspace keeps it).
class RowListView : public QListView {
  Q_OBJECT
 public:
  explicit RowListView(QWidget* parent = nullptr);

  /// Whether the row of `index` opens (a trade or a position, not a day's heading).
  std::function<bool(const QModelIndex&)> opens;
  /// Opens the row of `index`.
  std::function<void(const QModelIndex&)> open;
  /// Whether the row of `index` belongs to the selection its owner keeps.
  std::function<bool(const QModelIndex&)> selected;

  /// Opens the row as its accessibility action does: only a row that opens, once the event
  /// that asked is done.
  void press(const QModelIndex& index);
};

}  // namespace qx::app
