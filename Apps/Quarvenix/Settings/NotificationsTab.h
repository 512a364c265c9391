#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/DesktopSession.h"
#include "Model/Async.h"
#include "Model/LoginItem.h"

class QComboBox;
class QMessageBox;

namespace qx::app {

class AppButton;
class DayModel;
class NotesModel;
class PositionsModel;
class SealsModel;
class SettingsModel;
class SettingsSection;
class SettingsToggle;
class ThemedLabel;

/// What the Notifications tab shows, without drawing anything.
namespace NotificationsTabRules {

/// The login switch is on while the application is registered, also while the desktop waits
/// for the trader's approval.
bool loginOn(LoginItem::Status status);
/// The line under the login switch: the approval sentence while approval is wanted, else the
/// last failure's text, else none.
std::optional<std::string> loginDetail(LoginItem::Status status, const std::optional<std::string>& failure);

/// One item of a Shortcut picker: its text and the name it stands for (none: no Shortcut).
struct PickerItem {
  std::string text;
  std::optional<std::string> name;
  bool operator==(const PickerItem&) const = default;
};
/// "No Shortcut", the listed names as they are, then a chosen name the list lacks, so a
/// Shortcut that went away (or a list not loaded yet) still shows as chosen.
std::vector<PickerItem> pickerItems(const std::vector<std::string>& listed, const std::optional<std::string>& chosen);

/// The detail line and the about text of "Check copied token links", which change while the
/// desktop denies the application the clipboard.
struct ClipboardTexts {
  std::string detail;
  std::string about;
};
ClipboardTexts clipboardTexts(bool denied);

}  // namespace NotificationsTabRules

/// The Notifications tab: the tray and the login item, the notifications about the rules,
/// the settings that act while the trader trades with the two deletions behind their
/// confirmations, and the Shortcuts run when a stop starts or ends.
class NotificationsTab : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationsTab(DayModel& dayModel, PositionsModel& positionsModel, SealsModel& sealsModel,
                            NotesModel& notesModel, SettingsModel& settingsModel, QWidget* parent = nullptr);
  ~NotificationsTab() override;

  /// The services the tab asks, which tests replace: the login item (none: the desktop has no
  /// place for one), the names of the trader's Shortcuts (run off the GUI thread), whether the
  /// desktop denies the clipboard, the opening of the desktop's notification settings, and
  /// what the desktop session offers of the global keys, app switches and the clipboard.
  static std::function<std::unique_ptr<LoginItem>()>& loginItems();
  static std::function<std::vector<std::string>()>& shortcutLister();
  static std::function<bool()>& clipboardDenied();
  static std::function<void()>& notificationSettings();
  static std::function<DesktopSession::Offers()>& sessionOffers();

  /// Reads the login status again (each time the window comes on screen).
  void readLogin();
  /// Registers (`on`) or unregisters the application, then shows the status the desktop
  /// reports.
  void setLogin(bool on);
  /// Loads the Shortcut names unless some are loaded; the pickers take them when they come.
  void loadShortcuts();
  const std::vector<std::string>& shortcuts() const { return shortcuts_; }
  LoginItem::Status loginStatus() const { return loginStatus_; }
  const std::optional<std::string>& loginFailure() const { return loginFailure_; }

  SettingsToggle* menuBarToggle() const { return menuBar_; }
  SettingsToggle* loginToggle() const { return login_; }
  ThemedLabel* loginDetail() const { return loginDetail_; }
  SettingsSection* notificationsSection() const { return notifications_; }
  SettingsToggle* notifyToggle() const { return notify_; }
  SettingsToggle* askTagsToggle() const { return askTags_; }
  AppButton* openSettingsButton() const { return openSettings_; }
  SettingsToggle* clipboardToggle() const { return clipboard_; }
  SettingsToggle* keepLooksToggle() const { return keepLooks_; }
  AppButton* deleteLooksButton() const { return deleteLooks_; }
  SettingsToggle* examineToggle() const { return examine_; }
  AppButton* deletePulsesButton() const { return deletePulses_; }
  SettingsToggle* sealOutsideToggle() const { return sealOutside_; }
  SettingsToggle* cardOnPagesToggle() const { return cardOnPages_; }
  SettingsToggle* hotKeysToggle() const { return hotKeys_; }
  SettingsToggle* askThesisToggle() const { return askThesis_; }
  SettingsToggle* sessionToggle() const { return session_; }
  QComboBox* stopPicker() const { return stopPicker_; }
  QComboBox* endPicker() const { return endPicker_; }
  /// The confirmation on screen; none while neither shows.
  QMessageBox* confirmation() const { return confirmation_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void fillPicker(QComboBox* picker, const std::optional<std::string>& chosen);
  /// Asks to confirm a deletion; `erase` runs when the trader confirms.
  void confirm(const std::string& title, std::function<void()> erase);

  DayModel& dayModel_;
  PositionsModel& positionsModel_;
  SealsModel& sealsModel_;
  NotesModel& notesModel_;
  SettingsModel& settingsModel_;
  std::unique_ptr<LoginItem> loginItem_;
  LoginItem::Status loginStatus_{LoginItem::Status::notRegistered};
  std::optional<std::string> loginFailure_{};
  std::vector<std::string> shortcuts_{};
  bool loadingShortcuts_ = false;
  bool hotKeysHeld_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SettingsToggle* menuBar_ = nullptr;
  SettingsToggle* login_ = nullptr;
  ThemedLabel* loginDetail_ = nullptr;
  SettingsSection* notifications_ = nullptr;
  SettingsToggle* notify_ = nullptr;
  SettingsToggle* askTags_ = nullptr;
  AppButton* openSettings_ = nullptr;
  SettingsToggle* clipboard_ = nullptr;
  SettingsToggle* keepLooks_ = nullptr;
  AppButton* deleteLooks_ = nullptr;
  SettingsToggle* examine_ = nullptr;
  AppButton* deletePulses_ = nullptr;
  SettingsToggle* sealOutside_ = nullptr;
  SettingsToggle* cardOnPages_ = nullptr;
  SettingsToggle* hotKeys_ = nullptr;
  SettingsToggle* askThesis_ = nullptr;
  SettingsToggle* session_ = nullptr;
  QComboBox* stopPicker_ = nullptr;
  QComboBox* endPicker_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
