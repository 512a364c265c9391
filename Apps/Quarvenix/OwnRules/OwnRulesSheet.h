#pragma once

#include <QDialog>

namespace qx::app {

class AppModel;

/// The own-rules editor's sheet. Until the editor is built it holds its title and a line
/// saying the editor is not here yet. The model's editing flag is on while it is open.
class OwnRulesSheet : public QDialog {
  Q_OBJECT
 public:
  /// Sets the model's editing flag and shows the sheet over `parent`'s window; closing the
  /// sheet clears the flag.
  static OwnRulesSheet* present(AppModel& model, QWidget* parent);

 private:
  OwnRulesSheet(AppModel& model, QWidget* parent);
};

}  // namespace qx::app
