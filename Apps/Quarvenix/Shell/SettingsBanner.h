#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "Model/Settings/SettingsModel.h"

class QAbstractButton;
class QLabel;

namespace qx::app {

/// The strip above the main window's content that says what happened to the settings file
/// (`SettingsModel::settingsNotice`): read as plain text, closed with its button; hidden while
/// there is nothing to say.
class SettingsBanner : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsBanner(std::function<void()> closed, QWidget* parent = nullptr);

  void setNotice(const std::optional<SettingsModel::SettingsNotice>& notice);
  QString text() const;
  QAbstractButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* text_;
  QAbstractButton* close_;
};

}  // namespace qx::app
