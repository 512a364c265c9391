#pragma once

#include <QWidget>

#include <vector>

#include "Model/Async.h"

class QAbstractButton;
class QLabel;

namespace qx::app {

class AppModel;

/// The strip above the main window's content that says what happened to the settings file
/// (`AppModel::settingsNotice`): read as plain text, closed with its button; hidden while
/// there is nothing to say.
class SettingsBanner : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsBanner(AppModel& model, QWidget* parent = nullptr);

  QString text() const;
  QAbstractButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  QLabel* text_;
  QAbstractButton* close_;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
