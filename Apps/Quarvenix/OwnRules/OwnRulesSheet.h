#pragma once

#include <QDialog>
#include <QPointer>

#include "Model/Async.h"

namespace qx::app {

class AppModel;

/// The own-rules editor's sheet. Until the editor is built it holds its title and a line
/// saying the editor is not here yet. Closing it clears the model's editing flag.
class OwnRulesSheet : public QDialog {
  Q_OBJECT
 public:
  OwnRulesSheet(AppModel& model, QWidget* parent);
};

/// Shows the own-rules sheet over `window` whenever the model's editing flag turns on, which
/// every entry point of the editor does (the sidebar's pencil, the rules page's button, the
/// rules menu, a rule's inspector, the key); the sheet's close clears the flag, and a flag
/// cleared elsewhere closes the sheet.
class OwnRulesPresenter : public QObject {
  Q_OBJECT
 public:
  OwnRulesPresenter(AppModel& model, QWidget* window);
  /// The sheet while it is open; none otherwise.
  OwnRulesSheet* sheet() const { return shown() ? sheet_.data() : nullptr; }

 private:
  void present();
  bool shown() const;
  AppModel& model_;
  QWidget* window_;
  QPointer<OwnRulesSheet> sheet_;
  Subscription watch_;
};

}  // namespace qx::app
