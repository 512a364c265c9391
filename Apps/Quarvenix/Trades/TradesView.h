#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Trades/RowMenus.h"
#include "Trades/TradeColumns.h"
#include "Trades/TradeRow.h"
#include "Trades/TradesList.h"

class QHBoxLayout;
class QListView;

namespace qx::app {

class NetworkKey;

class Published;
class Workspace;

class EmptyList;
class FilterBar;
class GapStrip;
class ListPanel;
class NotesModel;
class ReviewModel;
class RowKeys;
class RulesModel;

/// The items of the trades list: a day heading above the first row of each day (when the
/// list is grouped by day), and one row per trip. Painted by the list's delegate.
class TradesListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  struct Item {
    bool heading{};
    /// The trip's place in the shown rows (for a heading, its day's first trip).
    std::size_t trip{};
    Date day{};
  };
  using QAbstractListModel::QAbstractListModel;

  void reset(std::vector<Item> items);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const Item& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  /// The row of a trip's item; -1 when the list does not show it.
  int rowOf(std::size_t trip) const;
  /// Reads the spoken sentence of an item (the list's own view answers it).
  std::function<QString(const Item&)> speak;

 private:
  std::vector<Item> items_{};
};

/// The trades page: the summary strip over the list of the review's closed round trips,
/// sortable by its column headers, grouped under day headings while it is sorted by closing
/// time, with the columns the width allows and an empty state with ways out.
class TradesView : public QWidget {
  Q_OBJECT
 public:
  /// `menus` gives the hooks of a row's context menu, asked for each time one opens.
  TradesView(const Published& published, Workspace& workspace, ReviewModel& reviewModel, RulesModel& rulesModel,
             NotesModel& notesModel, TripMenu::HooksSource menus, std::shared_ptr<const Review> review,
             std::shared_ptr<const RuleBook> book, std::vector<Network> networks, QWidget* parent = nullptr);
  ~TradesView() override;

  /// The listed trips in list order, and their ids.
  const std::vector<RoundTrip>& shown() const { return shown_; }
  std::vector<std::string> ids() const;
  const TradeColumns& columns() const { return columns_; }
  const std::map<std::string, double>& keeps() const { return keeps_; }
  /// The list's width as last measured (1000 until the first measurement).
  double listWidth() const { return width_; }
  /// The empty state shown, when the list has no rows.
  EmptyList* emptyState() const { return empty_; }
  QListView* list() const { return list_; }
  QWidget* header() const { return header_; }
  /// The filter bar above the list, and the keyboard of its rows.
  FilterBar* filterBar() const { return filterBar_; }
  RowKeys* rowKeys() const { return rowKeys_; }
  /// Puts the link to the skipped transactions at the end of the filter bar.
  void setSkippedLink(QWidget* link);

  /// A number key over the list: tags the selected or cursor rows; with the Untagged filter
  /// on, opens the next row once the tagged ones left the list. True when the key was used.
  bool tagKey(int key, const std::vector<std::string>& rows);
  /// Whether the list would show trips were its Untagged filters dropped.
  bool eachTagged() const;
  /// Moves to the next (or previous) graded hold moment; the row moved to.
  std::optional<std::string> jump(bool forward);
  /// Brings a trip's row into view: at once when the list is laid out, else as soon as it is.
  void scrollTo(const std::string& id);

  // What the delegate draws.
  const TradesListModel& items() const { return items_; }
  const RowContext& context(std::size_t trip) const;
  std::optional<double> keepOf(const RoundTrip& trip) const;
  Replay::Change changeOf(const RoundTrip& trip) const;
  const std::map<Date, DayTotals>& dayTotals() const { return days_; }
  const Calendar& calendar() const { return calendar_; }
  std::optional<int> hovered() const { return hovered_; }
  bool selected(const RoundTrip& trip) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// While shown, the page offers its filter field as the token search that the View menu's
  /// "Find Token" (Ctrl+F) turns on.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  TradeQuery::Picks pick(const TradeQuery& query) const;
  void rebuild();
  void relayout();
  void buildHeader();
  void showEmpty();
  void clicked(const QModelIndex& index);
  /// Makes the list's current row the workspace's cursor row (none when it is not listed).
  void followCursor();
  void scrollToTarget();
  /// Whether the row waiting to be shown stands in the list's view.
  bool targetInView() const;
  /// Scrolls a row (none: the list's top) into view by the least movement.
  void scrollRow(const std::optional<std::string>& id);
  void refreshBar();

  const Published& published_;
  Workspace& workspace_;
  ReviewModel& reviewModel_;
  RulesModel& rulesModel_;
  NotesModel& notesModel_;
  TripMenu::HooksSource menus_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  std::vector<Network> networks_;
  Calendar calendar_;
  double width_{1000};

  std::vector<RoundTrip> shown_{};
  std::int64_t all_{};
  std::map<std::string, double> keeps_{};
  std::map<std::string, Replay::Change> changes_{};
  std::map<Date, DayTotals> days_{};
  std::set<std::string> followed_{};
  TradeColumns columns_{};
  bool focusRules_{};
  mutable std::vector<std::optional<RowContext>> contexts_{};
  std::optional<int> hovered_{};
  /// The row to bring into view once the list can show it.
  std::optional<std::string> scrollTarget_{};

  TradesListModel items_;
  GapStrip* strip_{};
  NetworkKey* networkKey_ = nullptr;
  ListPanel* panel_{};
  QWidget* header_{};
  QListView* list_{};
  EmptyList* empty_{};
  FilterBar* filterBar_{};
  RowKeys* rowKeys_{};
  std::vector<RoundTrip> set_{};
  std::vector<Subscription> watches_{};
};

/// Paints the trades list's day headings and rows.
class TradesDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TradesDelegate(const TradesView& view, QObject* parent = nullptr) : QStyledItemDelegate(parent), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  const TradesView& view_;
};

}  // namespace qx::app
