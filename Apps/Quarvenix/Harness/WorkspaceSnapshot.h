#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Model/Async.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "Shell/ModelPages.h"

namespace qx::app {

class AppModel;
class CommandPalette;
class UndoToastView;
class WorkspaceView;

/// The main window as the render harness draws it off-screen: the sidebar on a card, the
/// toolbar strip over the page, the pane on a card of its own at the right, the undo toast at
/// the foot and the command bar over everything, laid side by side so that the whole window
/// draws into one image at a given size. It draws the review and book it is given (those the
/// catalogue took) and reads the model's navigation, toast and command-bar state live; it
/// calls no model operation itself.
class WorkspaceSnapshot : public QWidget {
  Q_OBJECT
 public:
  WorkspaceSnapshot(AppModel& model, std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                    bool sidebar, QWidget* parent = nullptr);
  ~WorkspaceSnapshot() override;

  /// The sidebar's card; none when the snapshot is drawn without the sidebar.
  QWidget* sidebarCard() const { return sidebarCard_; }
  /// The pane's card, shown while the navigation model has a pane.
  QWidget* paneCard() const { return paneCard_; }
  WorkspaceView* workspaceView() const { return workspace_; }
  UndoToastView* toast() const { return toast_; }
  CommandPalette* commandBar() const { return palette_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPane();
  void showToast();
  void showCommandBar();
  void placeOverlays();

  AppModel& model_;
  ModelPages pages_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  QWidget* sidebarCard_{};
  QWidget* paneCard_{};
  WorkspaceView* workspace_{};
  UndoToastView* toast_{};
  CommandPalette* palette_{};
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
