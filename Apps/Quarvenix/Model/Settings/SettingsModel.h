#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/Defaults.h"
#include "Model/Async.h"
#include "Model/Connections.h"

namespace qx {
class ProblemLog;
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;
class Undoable;

/// What the settings ask of the other capabilities: what follows a saved switch, and what new
/// connection values change.
class SettingsPeer {
 public:
  /// The switches whose writes others follow.
  enum class Switch { nativeIsPosition, menuBar, notify, watchClipboard, sessionHUD, cardOnPages, askThesis, hotKeys,
                      comparePublic };
  /// `which` was written and saved.
  virtual void switchWritten(Switch which) = 0;
  /// A new Dune key: the control trades are pulled again.
  virtual void settingsDuneKeyChanged() = 0;
  /// Another explorer key or Solana node: a new reader over `next`, the running read ended.
  virtual void settingsSourcesChanged(const Connections& next) = 0;
  /// A visible review over the new reader.
  virtual void settingsRunReview() = 0;
  /// The local model is asked again.
  virtual void settingsProbeLocalModel() = 0;

 protected:
  ~SettingsPeer() = default;
};

/// Settings and connections: the trader's switches, the saved state, the connection values in the
/// keyring and the notices about the settings file. The switches are read from the settings store
/// when made and saved there on every write. The model owns one, over the ground's settings store
/// and problem log, the setup's settings file, keyring, clock and environment, the undo history and
/// what the settings ask of the others.
class SettingsModel {
 public:
  SettingsModel(SavedState& saved, const ProblemLog& problems, const AppSetup& setup, Undoable& undo,
                SettingsPeer& peer);
  ~SettingsModel();
  SettingsModel(const SettingsModel&) = delete;
  SettingsModel& operator=(const SettingsModel&) = delete;

  Observed<bool> nativeIsPosition;
  Observed<bool> menuBar;
  /// Whether the desktop has a tray now (the shell follows it as it appears and goes);
  /// without one the standing panel opens from the main window, and no text promises the
  /// tray. Taken as there until the shell has looked.
  Observed<bool> hasTray{true};
  Observed<bool> notify;
  Observed<bool> notifyDenied;
  Observed<bool> watchClipboard;
  Observed<bool> sessionHUD;
  /// What the window says above its content about the settings file until the trader closes
  /// it: the file could not be read (and where the old one was kept), or changes cannot be
  /// saved (until a write goes through again); or that the group folder is not used because
  /// other users can write in it.
  struct SettingsNotice {
    enum class Kind { unreadable, unsaved, sharedGroupFolder };
    Kind kind{};
    std::string text{};
    bool operator==(const SettingsNotice&) const = default;
  };
  Observed<std::optional<SettingsNotice>> settingsNotice;
  /// The notice shown after the settings store told `told` while `shown` was up; the store's
  /// problems are also recorded in the problem log (area "settings").
  static std::optional<SettingsNotice> settingsNoticeAfter(const Defaults::Notice& told,
                                                           const std::optional<SettingsNotice>& shown);
  /// The settings changes no write has saved, as the trader names them ("your wallets",
  /// "your trip notes", …, then "2 other settings"): what is lost if the program ends now.
  std::vector<std::string> unsavedSettings() const;
  /// Tries to write the held settings changes again; whether all of them are saved now.
  bool saveSettingsAgain();
  Observed<Connections> connections;
  Observed<bool> cardOnPages;
  Observed<bool> askThesis;
  Observed<std::optional<double>> accountSize;
  Observed<bool> hotKeys;
  Observed<bool> comparePublic;
  /// Saves new connection values and rebuilds what depends on the changed ones: the reader
  /// and a visible review when the explorer key or the Solana node changed. The keyring is
  /// written off the GUI thread, only for the fields that changed; a field it did not save
  /// keeps its stored value in `connections` and is recorded as a problem. `done` then runs
  /// on the GUI thread with the accounts that were not saved (empty when all were).
  void apply(const Connections& next, std::function<void(const Connections::Unsaved&)> done = {});
  Observed<bool> startHereClosed;
  Observed<bool> openedCostliest;
  void setStartHere(bool closed);
  /// Takes what the settings store tells, from any thread: recorded in the problem log at
  /// once, shown in the window from the GUI thread.
  void settingsTold(const Defaults::Notice& told);

  /// Takes the stored connection values as the first ones (`loadConnections`).
  void readConnections();
  /// The data sources the saved connections name, over the setup's environment and readers.
  std::shared_ptr<const DataSources> sources() const;
  /// The environment a connection value may come from instead (the process's variables).
  const Connections::Environment& environment() const;
  /// Whether the trader can be compared with the public population: the build ships its file.
  bool offersPublicComparison() const;

  /// The window's choices kept between runs, read from the settings store and written to it
  /// as they are made: the settings window's tab (none before the first) and whether the
  /// sidebar's tip about the chart pages is done.
  static constexpr std::string_view settingsTabKey = "settingsTab";
  static constexpr std::string_view chartsTipKey = "sidebarChartsTipDone";
  std::optional<std::string> settingsTab() const;
  void keepSettingsTab(const std::string& tab);
  bool chartsTipDone() const;
  void finishChartsTip();
  /// The group folder is not used because other users can write in it (`shared` says why):
  /// recorded as a problem and shown above the window's content, once a run.
  void refuseSharedGroupFolder(const std::string& shared);

 private:
  /// The stored connection values, read off the GUI thread and waited for at most
  /// `AppSetup::keyringWait`; when they come later they are taken in then.
  Connections loadConnections();
  /// Makes `next` the connection values and rebuilds what depends on the changed ones.
  void adopt(const Connections& next);
  /// Counts the saves of connection values, so that keyring items that come late never
  /// replace values the trader saved meanwhile.
  std::uint64_t connectionSaves_ = 0;
  bool sharedGroupFolderTold_ = false;

 private:
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  SavedState& saved_;
  const ProblemLog& problems_;
  const AppSetup& setup_;
  Undoable& undo_;
  SettingsPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
SettingsModel& settingsOf(AppModel& model);
const SettingsModel& settingsOf(const AppModel& model);

}  // namespace qx::app
