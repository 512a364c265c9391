#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace qx::app {

/// Whether the application opens when the trader logs in: the settings window reads the
/// status, registers and unregisters, and shows what the desktop reports rather than what the
/// trader asked for. GUI thread only.
class LoginItem {
 public:
  /// The statuses the settings distinguish, with the raw values they are known by.
  enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

  /// Registering or unregistering failed; the message is the text shown to the trader.
  class Failure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  virtual ~LoginItem() = default;
  virtual Status status() const = 0;
  /// Each throws `Failure`.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;

  /// The program's: the desktop's autostart entry of this application
  /// (`$XDG_CONFIG_HOME/autostart/app.quarvenix.app.desktop`) naming the running program. A test
  /// build keeps its entry under "<XDG data home>/Quarvenix-test/autostart" instead, where no
  /// session looks. None when the folders or the program are unknown.
  static std::unique_ptr<LoginItem> standard();
};

/// The login item as an XDG autostart entry: a desktop entry in the autostart folder that
/// the session starts at login. The application counts as registered exactly while its entry
/// is there and not hidden ("Hidden=true" or "X-GNOME-Autostart-enabled=false", which desktops
/// write when the trader turns it off in their own settings). The entry is named after the
/// application's identifier, as its launcher entry is, and names the program as its TryExec
/// too: once the program is uninstalled the session no longer starts anything from it.
class AutostartLoginItem final : public LoginItem {
 public:
  /// "<application identifier>.desktop".
  static std::string fileName();
  /// The name earlier builds gave the entry: still read, and removed with the trader's next
  /// choice, so that a login item made then can be turned off here.
  static constexpr std::string_view formerFileName = "app.quarvenix.desktop";

  /// The entry in `folder` starting `program`, which must be an absolute path.
  AutostartLoginItem(std::filesystem::path folder, std::filesystem::path program);

  const std::filesystem::path& file() const { return file_; }
  /// The entry's text. Throws `Failure` for a program path that a desktop entry cannot carry
  /// (a control character, which would end the line).
  std::string entry() const;

  Status status() const override;
  /// Writes the entry, creating the folder. A hidden entry of the desktop's is replaced, and
  /// one under the former name removed.
  void registerItem() override;
  /// Removes the entry, under either name; one that is already gone is fine.
  void unregisterItem() override;

 private:
  std::filesystem::path file_;
  std::filesystem::path former_;
  std::filesystem::path program_;
};

}  // namespace qx::app
