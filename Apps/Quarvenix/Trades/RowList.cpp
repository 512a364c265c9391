/*
 * Builds the row list, rebuilds its header to line up with the rows, and scrolls a row into view,
 * reporting whether it got there.
 */
#include "Trades/RowList.h"

#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>

namespace qx::app::RowList {

RowListView* make(QAbstractItemModel* rows, QAbstractItemDelegate* delegate) {
  auto* list = new RowListView;
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setMouseTracking(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The current row follows the workspace's cursor for a screen reader; the pages scroll.
  list->setAutoScroll(false);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always shown, so the right margin `freshHeader` reserves for the bar also fits short lists.
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setModel(rows);
  // The view doesn't own its delegate; this parent frees it with the list.
  delegate->setParent(list);
  list->setItemDelegate(delegate);
  return list;
}

QHBoxLayout* freshHeader(QWidget* header, const QAbstractItemView* list, int spacing) {
  // A widget refuses a second layout, so the old one goes first.
  delete header->layout();
  for (auto* child : header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    // Deferred, so a child still handling an event survives until it returns.
    child->deleteLater();
  }
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, list->verticalScrollBar()->sizeHint().width(), 0);
  row->setSpacing(spacing);
  return row;
}

bool scrollTo(QListView* list, const QModelIndex& index) {
  if (!list->isVisible() || list->viewport()->height() <= 0) return false;
  list->scrollTo(index, QAbstractItemView::EnsureVisible);
  return inView(list, index);
}

bool inView(const QListView* list, const QModelIndex& index) {
  const QRect rect = list->visualRect(index);
  // Tests the top edge only: in a viewport 300 high, 299 counts, 300 and -1 don't.
  return rect.top() >= 0 && rect.top() < list->viewport()->height();
}

}  // namespace qx::app::RowList
