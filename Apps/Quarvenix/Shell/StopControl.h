#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "Model/Async.h"
#include "Records/ManualStop.h"

class QMessageBox;

namespace qx::app {

class AppButton;
class DayModel;
class Published;
class SettingsModel;

/// The one control of the trader's own stop for today in the tray panel: a button that sets
/// it, or, while it holds, a red-tinted row that says so and ends it early behind a
/// confirmation. Nothing at all for the made-up sample trader, who keeps no stop. The
/// appearance follows the model by itself: the row turns back into the button once the stop
/// has run out or was ended.
class StopControl : public QWidget {
  Q_OBJECT
 public:
  enum class Appearance { setButton, holdingRow, nothing };

  /// `preview` is a stop shown in place of the model's (the render harness draws the
  /// holding row with one); none shows the model's.
  StopControl(const Published& published, DayModel& dayModel, const SettingsModel& settingsModel,
              std::optional<ManualStop> preview = std::nullopt, QWidget* parent = nullptr);
  ~StopControl() override;

  /// What the control shows for the day and the wallets as they are now.
  static Appearance appearanceOf(const Published& published, const DayModel& dayModel,
                                 const std::optional<ManualStop>& preview);
  Appearance appearance() const { return appearance_; }

  /// "Stop for Today" (set button) or "End Stop…" (holding row); none in the other
  /// appearances.
  AppButton* setButton() const { return set_; }
  AppButton* endButton() const { return end_; }
  /// The confirmation asked by "End Stop…" while it is open; none otherwise.
  QMessageBox* confirmation() const;
  bool confirming() const { return confirmation() != nullptr; }

  /// The one question asked wherever the trader's stop can be ended early (the File menu, the
  /// tray menu, this control): "Keep the Stop", the default and escape button, does nothing;
  /// "End Stop" ends it. Shown over `parent` when given, else as a window of its own; it
  /// deletes itself once answered.
  static QMessageBox* askToEnd(DayModel& dayModel, QWidget* parent);
  /// The question itself, made but not shown: the render harness draws it in place.
  static QMessageBox* endQuestion(DayModel& dayModel, QWidget* parent);

 private:
  void rebuild();
  void confirm();

  const Published& published_;
  DayModel& dayModel_;
  const SettingsModel& settingsModel_;
  std::optional<ManualStop> preview_;
  Appearance appearance_ = Appearance::nothing;
  AppButton* set_ = nullptr;
  AppButton* end_ = nullptr;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
