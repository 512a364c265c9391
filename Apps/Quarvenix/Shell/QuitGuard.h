#pragma once

#include <QObject>

#include <string>
#include <vector>

class QEvent;
class QMessageBox;

namespace qx::app {

class AppModel;

/// Stands between a request to end the program (the menu's Quit, the tray's, the last window
/// closed) and its end while settings changes are held unsaved after failed writes: the
/// trader is told which changes would be lost and chooses to try saving again, to quit
/// anyway, or to stay. Watches the application's quit request; GUI thread only.
class QuitGuard : public QObject {
  Q_OBJECT
 public:
  explicit QuitGuard(AppModel& model, QObject* parent = nullptr);

  /// Whether the program may end now; asks the trader while anything is unsaved, again
  /// after a retry that did not save everything.
  bool mayQuit();
  /// The question with the changes `unsaved` names, not yet shown; `retried` after a retry
  /// that failed. Its buttons are named "tryAgain", "quitAnyway" and "stay".
  static QMessageBox* question(const std::vector<std::string>& unsaved, bool retried, QWidget* parent = nullptr);
  /// The question on screen, or none.
  static QMessageBox* shown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppModel& model_;
  bool asking_ = false;
  /// The trader just chose to stay: the same request arriving again is refused too.
  bool refused_ = false;
};

}  // namespace qx::app
