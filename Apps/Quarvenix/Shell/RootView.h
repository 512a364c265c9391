#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Model/Workspace.h"

class QStackedLayout;
class QAction;

namespace qx::app {

class CommandPalette;
class UndoToastView;
class WorkspaceView;

/// The content of the main window: the first-run welcome while no wallet is watched, the
/// workspace beside the sidebar once a review and its rule book exist, the error page when
/// the last read failed, the reading progress otherwise.
class RootView : public QWidget {
  Q_OBJECT
 public:
  /// What the window shows.
  enum class Content { welcome, workspace, error, reading };

  explicit RootView(AppModel& model, QWidget* parent = nullptr);

  /// The content for the model as it is.
  static Content contentFor(const AppModel& model);
  Content content() const { return content_; }
  /// "Vornacle" until a review exists, then the title of the page shown.
  static std::string title(const AppModel& model);

  bool sidebarShown() const { return sidebarShown_; }
  /// The trader hides or shows the sidebar.
  void setSidebarShown(bool shown);
  /// Folds the sidebar away for a trade, position, skipped or opinion pane in a window
  /// narrower than `zoomed(1200)`, and brings it back when that pane closes.
  void fold();
  /// Whether the sidebar folds away for `pane` in a window `width` wide: a trade, position,
  /// skipped or opinion pane in a window narrower than `zoomed(1200)`.
  static bool folds(const std::optional<Workspace::Pane>& pane, int width);
  /// The window's page column: the toolbar strip over the workspace view of `review` and
  /// `book` (with the pane inside it when `embedsPane`); `workspace` gets the view.
  static QWidget* pageColumn(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                             bool embedsPane, WorkspaceView*& workspace, QWidget* parent);
  WorkspaceView* workspaceView() const { return workspace_; }
  /// The command bar over the whole content while `Workspace::commanding` holds and a review
  /// and its rule book exist; none otherwise.
  CommandPalette* commandBar() const { return palette_; }

 signals:
  /// The window's title, or the state of the back and forward buttons, changed.
  void chromeChanged();
  /// A screen asked for the settings window (the reading view's "Add an RPC URL…").
  void settingsRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void applyFocus();
  void showToast();
  void placeToast();
  /// Lays the command bar over the content, or takes it away, as the workspace asks.
  void showCommandBar();
  QWidget* errorPage();
  /// The content under the toolbar of the states before the first review.
  QWidget* withWalletsToolbar(QWidget* content);
  QWidget* sidebar();

  AppModel& model_;
  Content content_{Content::welcome};
  bool built_{};
  bool sidebarShown_{true};
  bool foldedForPane_{};
  QWidget* current_{};
  QWidget* sidebar_{};
  WorkspaceView* workspace_{};
  UndoToastView* toast_{};
  CommandPalette* palette_{};
  std::shared_ptr<const Review> shownReview_{};
  std::shared_ptr<const RuleBook> shownBook_{};
  /// The failure the error page shows: another text or cause draws the page again.
  std::optional<std::string> shownError_;
  std::optional<SourceError::Cause> shownCause_;
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
