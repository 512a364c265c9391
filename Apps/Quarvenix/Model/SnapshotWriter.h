#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "AppGroup/Snapshot.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx::app {

/// Puts the shared snapshot into the group folder for the satellites, only when its bytes
/// changed, and tells the widgets to reload when what they show may have changed. The model
/// owns one for its lifetime; GUI thread only. No failure reaches the caller: a write that
/// does not go through is tried again at the next call.
class SnapshotWriter {
 public:
  /// The notice that asks the widgets to reload their timelines (the widget process watches
  /// it in the group folder).
  static constexpr std::string_view widgetsReload = "app.quarvenix.widgets";
  /// The longest the widgets go without a reload while snapshots are written.
  static constexpr double reloadEvery = 900;

  /// A writer into `folder` (none: writes nothing), whose standings read the days of
  /// `calendar`.
  explicit SnapshotWriter(std::optional<std::filesystem::path> folder, Calendar calendar = Calendar::current());

  /// Writes the snapshot unless its bytes equal those of the last successful write: the file
  /// `Snapshot::fileName` replaced atomically (folder made 0700 when missing), then the notice
  /// `Snapshot::changed`. After a write, reloads the widgets on the first write, when the
  /// standing's key changed, or when more than `reloadEvery` seconds of `now` passed since
  /// the last reload.
  void write(const Snapshot& snapshot, Date now);

  /// The key that tells standings apart for the reload: "empty" without a summary, else the
  /// overall state followed by each standing's rule id and state.
  static std::string stateKey(const Snapshot& snapshot, Date now, const Calendar& calendar);

  const std::optional<std::filesystem::path>& folder() const { return folder_; }
  /// How many times the widgets were asked to reload.
  std::int64_t reloads() const { return reloads_; }

 private:
  void reloadWidgets();

  std::optional<std::filesystem::path> folder_;
  Calendar calendar_;
  std::optional<std::string> last_;
  std::optional<std::string> lastState_;
  Date reloaded_{-std::numeric_limits<double>::infinity()};
  std::int64_t reloads_{};
};

}  // namespace qx::app
