/*
 * Gives a list view an accessibility tree whose children are its rows, and lets assistive
 * technologies open a row. A factory, installed by the first list constructed, supplies the list's
 * interface; that interface makes row interfaces on demand and caches their ids by row number.
 * Rows read their text from the model and their state from the view's callbacks. A press action
 * goes back through RowListView::press, which queues the owner's open callback.
 */
#include "Theme/RowListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include <map>
#include <vector>

namespace qx::app {

namespace {

/// One row to assistive technologies: a list item named by the model's accessible text.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  RowAccessible(RowListView* view, const QModelIndex& index) : view_(view), index_(index) {}

  int row() const { return index_.row(); }

  // Both halves can fail on their own: the view may be destroyed, or the model may drop the row
  // while a client still holds this interface.
  bool isValid() const override { return view_ && index_.isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name: {
        const QString spoken = index_.data(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? index_.data(Qt::DisplayRole).toString() : spoken;
      }
      case QAccessible::Description: return index_.data(Qt::AccessibleDescriptionRole).toString();
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = view_->visualRect(index_);
    if (local.isNull()) return {};
    // visualRect() answers in viewport coordinates, so the viewport does the mapping; mapping from
    // the view would be off by its frame.
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    // The callbacks are optional, and calling an empty std::function throws, so each is tested
    // before it is called.
    const bool opens = view_->opens && view_->opens(index_);
    state.focusable = view_->focusPolicy() != Qt::NoFocus;
    state.selectable = opens;
    state.selected = view_->selected && view_->selected(index_);
    state.focused = view_->hasFocus() && view_->currentIndex() == QModelIndex(index_);
    // A row scrolled out of the viewport counts as invisible even while the list itself is shown.
    state.invisible = !view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(index_));
    state.offscreen = state.invisible;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    return isValid() && view_->opens && view_->opens(index_) ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && isValid()) view_->press(index_);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    return action == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
  }

 private:
  QPointer<RowListView> view_;
  // Persistent, so it follows its row when others are inserted or removed above it, and turns
  // invalid once its own row is gone.
  QPersistentModelIndex index_;
};

/// The list to assistive technologies: its rows as children, made as they are asked for and
/// dropped whenever the rows change, so that no child outlives the row it reads.
class RowListAccessible : public QAccessibleWidget {
 public:
  explicit RowListAccessible(RowListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~RowListAccessible() override {
    // Disconnects first: the connections use the view as context and can outlive this object, so a
    // later model signal would call clear() on a destroyed one.
    unwatch();
    clear();
  }

  int childCount() const override {
    const auto* model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Comes before the lookup, because a change of model empties the cache; otherwise a row of the
    // previous model could be returned.
    watch();
    if (const auto found = rows_.find(index); found != rows_.end()) {
      // The stored id may no longer lead to an interface if Qt's cache has deleted it; the stale
      // entry is then erased and the row made anew.
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second)) return known;
      rows_.erase(found);
    }
    auto* row = new RowAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
    // Registering hands the row to Qt's accessibility cache, which owns it from here; this map
    // keeps just the id.
    rows_[index] = QAccessible::registerAccessibleInterface(row);
    return row;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    return row && row->isValid() ? row->row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }

 private:
  RowListView* view() const { return static_cast<RowListView*>(widget()); }

  /// Follows the model the view shows, which the view may be given after this was made.
  void watch() const {
    QAbstractItemModel* model = view()->model();
    if (model == watched_) return;
    unwatch();
    clear();
    watched_ = model;
    if (!model) return;
    // Entries are keyed by row number, so a change in order or count makes the keys wrong: after
    // an insertion at 2, the old row 2 is row 3 but would still be found under 2. Dropping
    // everything avoids renumbering.
    const auto drop = [this] { clear(); };
    connections_ = {QObject::connect(model, &QAbstractItemModel::modelReset, view(), drop),
                    QObject::connect(model, &QAbstractItemModel::rowsInserted, view(), drop),
                    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view(), drop),
                    QObject::connect(model, &QAbstractItemModel::rowsMoved, view(), drop),
                    QObject::connect(model, &QAbstractItemModel::layoutChanged, view(), drop)};
  }
  void unwatch() const {
    for (const auto& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
    watched_ = nullptr;
  }
  /// Deletes the rows made so far. At exit the cache deletes every interface it holds in no
  /// set order: each row is looked up by its id, and only one still there is deleted.
  void clear() const {
    for (const auto& [index, id] : rows_)
      if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
  }

  // Mutable because child() is const in Qt's interface yet has to fill the cache and follow the
  // model.
  mutable std::map<int, QAccessible::Id> rows_{};
  mutable QPointer<QAbstractItemModel> watched_{};
  mutable std::vector<QMetaObject::Connection> connections_{};
};

QAccessibleInterface* rowListFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<RowListView*>(object)) return new RowListAccessible(view);
  // Null tells Qt that this factory does not handle the object, so other factories get their turn.
  return nullptr;
}

}  // namespace

RowListView::RowListView(QWidget* parent) : QListView(parent) {
  // A function-local static runs its initialiser once, so further lists do not install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(rowListFactory);
    return true;
  }();
  (void)installed;
}

void RowListView::press(const QModelIndex& index) {
  if (!index.isValid() || !opens || !open || !opens(index)) return;
  // The row's pane is built after the reply to whoever asked: a screen reader waits for it.
  const QPersistentModelIndex row(index);
  // With this as context, the queued call is dropped if the view is destroyed first. The row may
  // also vanish or the callback be cleared in the meantime, hence the persistent index and the
  // second check inside.
  QMetaObject::invokeMethod(
      this,
      [this, row] {
        if (row.isValid() && open) open(row);
      },
      Qt::QueuedConnection);
}

}  // namespace qx::app
