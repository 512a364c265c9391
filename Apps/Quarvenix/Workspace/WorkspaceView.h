#pragma once

#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Model/Async.h"
#include "Model/Workspace.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/PageScroll.h"
#include "Workspace/PageMaker.h"

class QStackedLayout;
class QVBoxLayout;

namespace qx::app {

class Published;
class Workspace;

class BulkBar;
class HoverButton;
class NotesModel;
class OpenPositions;
class PositionsModel;
class ThemedLabel;
class TradesView;

/// When the inspector column opens and closes: it follows the wanted state (a pane is
/// open), but after it moved on its own it stays put for `settleTime` seconds, so a pane
/// closed and opened again at once (the keyboard moving through rows) leaves it as it is.
/// The first settling, and a close by the trader, are immediate. Plain logic over a clock
/// the caller reads (seconds of a continuous clock).
class InspectorColumn {
 public:
  static constexpr double settleTime = 0.4;

  /// None until the column settled once.
  std::optional<bool> shown() const { return shown_; }
  /// The wanted state changed (or the view came on screen): settles at once and answers
  /// none, or answers the seconds to wait before `settle` (a running wait is dropped by the
  /// caller first). Nothing to do also answers none.
  std::optional<double> want(bool wanted, double now);
  /// The wait ended: takes the wanted state read again now.
  void settle(bool wanted, double now);
  /// The trader closed the column.
  void closedByUser() { shown_ = false; }

 private:
  std::optional<bool> shown_{};
  double settles_{-1e300};
};

/// The small link to the transactions the review left out; toggles their pane.
class SkippedLink : public QWidget {
  Q_OBJECT
 public:
  SkippedLink(const Published& published, Workspace& workspace, long long count, QWidget* parent = nullptr);
  /// "^[3 transaction](inflect: true) left out", resolved.
  static std::string text(long long count);

 private:
  void restyle();
  const Published& published_;
  Workspace& workspace_;
  HoverButton* button_{};
  Subscription paneWatch_;
};

/// The content of the inspector column: the view of `Workspace::pane`.
class WorkspacePane : public QWidget {
  Q_OBJECT
 public:
  /// Its contents made by `pages` over `review` and `book`.
  WorkspacePane(Workspace& workspace, PageMaker& pages, std::shared_ptr<const Review> review,
                std::shared_ptr<const RuleBook> book, QWidget* parent = nullptr);
  /// What the pane shows for the current pane value; empty when nothing (a stale id).
  std::string showing() const { return showing_; }
  /// Closes the pane and clears the selection.
  static void close(Workspace& workspace);

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Esc that no control inside the pane took closes it, whichever pane it is.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuild();
  QWidget* titled(const std::string& title, QWidget* content);
  Workspace& workspace_;
  PageMaker& pages_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  QVBoxLayout* layout_;
  QWidget* current_{};
  std::string showing_{};
  Subscription paneWatch_;
};

/// The trades page and the open-positions page: the list in a page frame, and the bulk bar
/// over its foot while two or more rows are selected.
class ListPage : public QWidget {
  Q_OBJECT
 public:
  /// Its list made by `pages`; the bulk bar over the rows it lists.
  ListPage(const Published& published, Workspace& workspace, PageMaker& pages, const PositionsModel& positionsModel,
           NotesModel& notesModel, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
           QWidget* parent = nullptr);
  /// The ids of the rows the current list shows, in list order.
  static std::vector<std::string> rows(Workspace& workspace, const PositionsModel& positionsModel,
                                       const NotesModel& notesModel, const Review& review, const RuleBook& book,
                                       Date now, const Calendar& calendar);
  /// The row a pane asks the list to bring into view: a trade's or a position's.
  static std::optional<std::string> scrollTarget(const std::optional<Workspace::Pane>& pane);
  BulkBar* bulkBar() const { return bar_; }
  TradesView* tradesView() const { return trades_; }
  OpenPositions* positionsView() const { return positions_; }
  /// The id the list was last asked to bring into view.
  const std::optional<std::string>& scrolledTo() const { return scrolledTo_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateBar();
  void placeBar();
  const Published& published_;
  Workspace& workspace_;
  PageMaker& pages_;
  const PositionsModel& positionsModel_;
  NotesModel& notesModel_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  PageScroll* scroll_;
  TradesView* trades_{};
  OpenPositions* positions_{};
  BulkBar* bar_{};
  std::optional<std::string> scrolledTo_{};
  Subscription selectionWatch_;
  Subscription paneWatch_;
};

/// Beside the sidebar: the page chosen by the workspace and, in the inspector column at the
/// right edge, its pane.
class WorkspaceView : public QWidget {
  Q_OBJECT
 public:
  using Now = std::function<double()>;
  /// Its pages and its pane made by `pages` over `review` and `book`; the view keeps the maker.
  WorkspaceView(const Published& published, Workspace& workspace, std::shared_ptr<PageMaker> pages,
                std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, bool embedsPane,
                QWidget* parent = nullptr, Now now = {});
  /// Whether the inspector column is presented.
  bool columnShown() const;
  /// The trader closed the column: the pane closes, the selection stays.
  void closeColumn();
  QWidget* pageView() const { return page_; }
  WorkspacePane* pane() const { return pane_; }

 private:
  void showPage();
  void paneChanged();
  void applyColumn();
  const Published& published_;
  Workspace& workspace_;
  std::shared_ptr<PageMaker> pages_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  bool embedsPane_;
  Now now_;
  InspectorColumn column_;
  QTimer settle_;
  QWidget* page_{};
  QWidget* pageHost_;
  QWidget* waitingRow_{};
  ThemedLabel* waiting_{};
  WorkspacePane* pane_;
  Subscription pageWatch_;
  Subscription paneWatch_;
};

}  // namespace qx::app
