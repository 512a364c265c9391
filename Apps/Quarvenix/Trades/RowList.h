#pragma once

#include <QModelIndex>

#include "Theme/RowListView.h"

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAbstractItemView;
class QHBoxLayout;
class QListView;
class QWidget;

namespace qx::app {

/// The list view under a list panel whose rows a delegate paints (the trades, the open
/// positions).
namespace RowList {

/// A list of painted rows: no selection of its own (the workspace keeps it), hover tracked,
/// scrolled by the pixel, its scroll bar always keeping its room so the rows' columns stand
/// under their headers, and a context menu its owner answers. Its owner says which rows open
/// and how, which a screen reader's action on a row does.
RowListView* make(QAbstractItemModel* rows, QAbstractItemDelegate* delegate);

/// Empties a header and gives it a fresh row, 16 apart like a row's columns, that leaves the
/// list's scroll bar its width. A header may be rebuilt from its own click: its old children
/// go once that click is done.
QHBoxLayout* freshHeader(QWidget* header, const QAbstractItemView* list, int spacing);

/// Brings `index` into view; true once it stands in view. A list opened with its row has no
/// height yet and its scroll range follows its size only once the size is handled: false
/// tells the caller to try again after the next resize.
bool scrollTo(QListView* list, const QModelIndex& index);
/// Whether the top of `index`'s row stands inside the list's view.
bool inView(const QListView* list, const QModelIndex& index);

}  // namespace RowList
}  // namespace qx::app
