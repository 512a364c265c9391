#pragma once

#include <QAbstractListModel>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Model/Async.h"
#include "Model/Positions/PositionsModel.h"
#include "PositionCalls/PositionCall.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/LimitTrack.h"
#include "Theme/Palette.h"
#include "Trades/RowMenus.h"
#include "Trades/TradeFilter.h"

class QListView;
class QVBoxLayout;

namespace qx::app {

class BookCard;
class EmptyList;
class ListPanel;
class Published;
class Workspace;
class NotesModel;
class PositionsModel;
class RowKeys;
class RulesModel;

/// The table of the open-positions page: which optional columns fit, the cells of a row, its
/// status and the sentence a screen reader speaks for it. Pure reads of the calls and model.
namespace PositionsTable {

/// The column widths at the current text zoom.
struct Widths {
  static double token();
  /// The Age column, and the Return column.
  static double age();
  static double result();
  static double track();
  static double shortTrack();
  static double wideTrack();
  static double status();
};

/// The optional columns shown and the gauge's width.
struct Columns {
  bool age = false;
  bool result = false;
  bool status = true;
  double track = Widths::track();
  bool operator==(const Columns&) const = default;
};

/// The columns that fit a list panel `width` points wide: the gauge narrows first, then the
/// Status column goes; Result has priority over Age; an unnarrowed gauge takes what is left.
Columns columns(double width);

/// No listed position has a followed line at or above zero: the gauge column is headed
/// "Against your stop".
bool stopOnly(const std::vector<PositionCall>& calls, const RulesModel& rulesModel);

/// The status cell of a row.
struct Status {
  std::string label{};
  std::string symbol{};
  PaletteColor tint{PaletteColor::muted};
  PaletteColor title{PaletteColor::muted};
  bool semibold{};
  std::string help{};
  bool operator==(const Status&) const = default;
};
Status status(const PositionCall& call, const RulesModel& rulesModel, const NotesModel& notesModel);

/// The row's accessible sentence: symbol, network, opening day, result, return and state.
std::string spoken(const PositionCall& call, const Published& published, const RulesModel& rulesModel,
                   const NotesModel& notesModel);

/// The colour of an amount or a return: muted within the dead band or without a value.
PaletteColor signTint(std::optional<double> value, double band);

/// The box an age `textWidth` wide is drawn in: its column, widened to the left into the
/// token's free end when the age needs more ("1,841 days"), but never nearer than 16 points
/// to the token's symbol and marks, which end at `marksEnd`.
QRectF ageCell(const QRectF& age, double marksEnd, double textWidth);

}  // namespace PositionsTable

/// The open-positions page: the book card (while no focus narrows the list), the filter row
/// and the table of the positions the followed rules hold a call for, with one gauge axis
/// for all rows. It changes only the workspace and, through the tag keys, the notes.
class OpenPositions : public QWidget {
  Q_OBJECT
 public:
  /// The calls listed: those of `positionsModel.positionCalls()` whose trip passes the workspace's
  /// query (filters, text and focus set) over `trips`, in the calls' order.
  static std::vector<PositionCall> listed(const Published& published, Workspace& workspace,
                                          const PositionsModel& positionsModel, const NotesModel& notesModel,
                                          const std::vector<RoundTrip>& trips, const RuleBook& book);
  /// The workspace's filters that apply to open positions, in their order.
  static std::vector<TradeFilter> openFilters(const std::vector<TradeFilter>& all);
  /// The workspace's filters after the page set its own: the others kept, in their order,
  /// then `chosen`, so filters of the trades page survive a visit here.
  static std::vector<TradeFilter> withOpenFilters(const std::vector<TradeFilter>& all,
                                                  const std::vector<TradeFilter>& chosen);
  /// The filters offered: one per network with two or more networks, then one per tag in use
  /// on the notes of the open positions in the focus set.
  static std::vector<TradeFilter> offered(const std::vector<Network>& networks, const std::vector<RoundTrip>& set,
                                          const NotesModel& notesModel);
  /// The focus chip's text: "Group: BONK and WIF · 2 positions".
  static std::string chipText(const std::string& title, long long positions);

  /// `trips` are the review's open trips in review order; `networks` those of its per-network
  /// statistics; `menus` gives the hooks of a row's context menu, asked for each time one opens.
  OpenPositions(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                PositionsModel& positionsModel, NotesModel& notesModel, TripMenu::HooksSource menus,
                std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                std::vector<RoundTrip> trips, std::vector<Network> networks, QWidget* parent = nullptr);
  ~OpenPositions() override;

  const std::vector<PositionCall>& calls() const { return calls_; }
  std::vector<std::string> ids() const;
  const PositionsTable::Columns& columns() const { return columns_; }
  GaugeRange scale() const { return scale_; }
  bool stopOnlyHeader() const { return stopOnly_; }
  double listWidth() const { return width_; }
  BookCard* bookCard() const { return bookCard_; }
  EmptyList* emptyState() const { return empty_; }
  QWidget* header() const { return header_; }
  QListView* list() const { return list_; }
  /// The keyboard of the list's rows.
  RowKeys* rowKeys() const { return rowKeys_; }
  QWidget* focusChip() const { return chip_; }
  /// Brings a position's row into view.
  void scrollTo(const std::string& id);

  // What the delegate draws.
  /// What the rows read of the model.
  const Published& published() const { return published_; }
  Workspace& workspace() const { return workspace_; }
  const RulesModel& rulesModel() const { return rulesModel_; }
  const NotesModel& notesModel() const { return notesModel_; }
  std::optional<int> hovered() const { return hovered_; }
  bool selected(const PositionCall& call) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Rows;
  void rebuild();
  void relayout();
  void buildTop();
  void buildHeader();
  void showEmpty();
  void clicked(const QModelIndex& index);
  /// Makes the list's current row the workspace's cursor row (none when it is not listed).
  void followCursor();

  const Published& published_;
  Workspace& workspace_;
  RulesModel& rulesModel_;
  PositionsModel& positionsModel_;
  NotesModel& notesModel_;
  TripMenu::HooksSource menus_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  std::vector<RoundTrip> trips_;
  std::vector<Network> networks_;
  double width_{1000};
  std::vector<PositionCall> calls_{};
  PositionsTable::Columns columns_{};
  GaugeRange scale_{-0.2, 0.2};
  bool stopOnly_{true};
  std::optional<int> hovered_{};
  std::optional<std::string> scrollTarget_{};

  QVBoxLayout* top_{};
  BookCard* bookCard_{};
  QWidget* chip_{};
  std::unique_ptr<Rows> rows_;
  ListPanel* panel_{};
  QWidget* header_{};
  QListView* list_{};
  RowKeys* rowKeys_{};
  EmptyList* empty_{};
  std::vector<Subscription> watches_{};
};

/// Paints the rows of the open-positions table.
class PositionsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit PositionsDelegate(const OpenPositions& page, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), page_(page) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  const OpenPositions& page_;
};

}  // namespace qx::app
