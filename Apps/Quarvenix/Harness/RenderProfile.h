#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::app {

/// The profile a render run works in: folders of its own for the cache, the trader's records
/// and the settings, and no session bus, so no keyring. The harness draws the settings window,
/// whose data tab shows node addresses with their keys, and every other screen over whatever
/// the profile holds; over the trader's own profile their secrets would end up in images that
/// are made to be shared. Made before anything reads a folder or the keyring, it holds the
/// process environment until it ends, then puts the environment back and removes its folders.
class RenderProfile {
 public:
  /// The variables it sets ("XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME") and the one
  /// it removes ("DBUS_SESSION_BUS_ADDRESS").
  static const std::vector<const char*>& folderVariables();
  static constexpr const char* kBusVariable = "DBUS_SESSION_BUS_ADDRESS";

  /// None when no temporary folder can be made: the run must not go on then.
  static std::optional<RenderProfile> make();
  RenderProfile(RenderProfile&&) = default;
  RenderProfile& operator=(RenderProfile&&) = delete;
  ~RenderProfile();

  std::filesystem::path root() const { return root_->path().toStdString(); }

 private:
  RenderProfile() = default;
  std::unique_ptr<QTemporaryDir> root_;
  /// Each variable as it was before: its value, or none when it was unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qx::app
