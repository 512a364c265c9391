#pragma once

#include <QAbstractButton>

namespace qx::app {

/// A checkable button whose checked state shows a selection its owner keeps (a tab, a sidebar
/// row, a day of a grid), not a switch of its own: a click asks the owner and never flips it,
/// and only `showChecked` changes it. A screen reader's "Toggle", which flips a checkable
/// button without any click, is turned back and taken as the click it stands for.
class OwnedCheck : public QAbstractButton {
  Q_OBJECT
 public:
  explicit OwnedCheck(QWidget* parent = nullptr);
  /// Shows the owner's state.
  void showChecked(bool checked);

 protected:
  void nextCheckState() override {}

 private:
  bool showing_ = false;
};

}  // namespace qx::app
