#pragma once

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

#include "Foundation/Date.h"

class QAbstractButton;
class QLabel;

namespace qx::app {

class RecordWidgetView;
class StandingWidgetView;

/// The desktop's widget host, in place of the platform's widget surface: the standing and
/// record widgets of one family side by side in one small window, each showing the entry of its timeline
/// that holds now, and the stop-for-today control under them. It reads the group folder's
/// snapshot afresh whenever the application posts the snapshot notice, at each entry's date
/// and when a timeline asks to be made again; it writes nothing but the control's inbox event.
/// A group folder that cannot be trusted (GroupFolder::refusal) is neither read nor written:
/// the widgets show no snapshot and the answer line says why.
class WidgetHost : public QWidget {
  Q_OBJECT
 public:
  using Now = std::function<Date()>;
  using Runs = std::function<bool()>;
  /// `medium` picks the widgets' family: the medium one (the standing widget with its rule
  /// lines and stop button, three records), or the small one (the standing alone, one record).
  WidgetHost(std::optional<std::filesystem::path> folder, Now now, Runs applicationRuns, bool medium = true,
             QWidget* parent = nullptr);

  /// Reads the snapshot and shows the entries that hold now.
  void refresh();
  StandingWidgetView* standing() const { return standing_; }
  RecordWidgetView* record() const { return record_; }
  /// The standing widget's stop button, shown while trading is not stopped already.
  QAbstractButton* stopButton() const { return stopButton_; }
  /// The control that stops trading for today, always there.
  QAbstractButton* control() const { return control_; }
  /// The last answer of the stop-for-today intent; empty before a press.
  QString answer() const;
  bool medium() const { return medium_; }
  /// When the host looks again by itself: the next entry or the timelines' reload.
  std::optional<Date> nextLook() const { return nextLook_; }

 private:
  void stop();
  void watch();

  std::optional<std::filesystem::path> folder_;
  Now now_;
  Runs applicationRuns_;
  bool medium_;
  QWidget* faces_{};
  StandingWidgetView* standing_{};
  RecordWidgetView* record_{};
  QAbstractButton* stopButton_{};
  QAbstractButton* control_{};
  QLabel* answer_{};
  /// Whether the answer line shows why the group folder is refused.
  bool refusedShown_ = false;
  QTimer next_;
  QFileSystemWatcher notices_;
  std::optional<Date> nextLook_{};
};

}  // namespace qx::app
