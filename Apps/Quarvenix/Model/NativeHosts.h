#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::app {

/// The manifests through which Chromium-family browsers start the native-messaging host: a
/// browser starts it only when a manifest in its own folder names it and lets the companion
/// extension reach it. The application writes, refreshes and removes them; it never starts
/// the host itself.
///
/// On Linux each browser keeps its manifests in "NativeMessagingHosts" inside its folder
/// under $XDG_CONFIG_HOME (~/.config). A value of this type holds where those folders are,
/// the host it points them to and the extension it lets in, so tests and test builds write
/// their manifests into folders of their own and never touch the trader's browsers.
class NativeHosts {
 public:
  struct Browser {
    /// The name shown to the trader.
    std::string name;
    /// Its folder, relative to the folder of the browsers' settings.
    std::string folder;
    bool operator==(const Browser&) const = default;
  };

  /// Chrome, Brave, Chromium and Edge, in that order.
  static const std::vector<Browser>& browsers();

  /// The host's name, by which the extension connects, and its manifest's file name.
  static constexpr std::string_view hostName = "app.quarvenix.host";
  static constexpr std::string_view fileName = "app.quarvenix.host.json";

  /// Manifests under `support` (the folder the browsers' folders are relative to) naming
  /// `host` and letting in only the extension `extensionID`. Throws std::invalid_argument
  /// when `host` is not an absolute path (a browser would resolve a relative one against
  /// its own folder) or `extensionID` is not 32 letters from a to p.
  NativeHosts(std::filesystem::path support, std::filesystem::path host, std::string_view extensionID);

  /// The program's: the browsers' own folders under $XDG_CONFIG_HOME, the host in its folder
  /// below the running application's and this build's extension. A test build's group
  /// (its id ends in ".test") keeps them under "<XDG data home>/Quarvenix-test/browsers"
  /// instead, where no browser looks. None when the folders or the program are unknown.
  static std::optional<NativeHosts> standard();

  /// The host program every manifest names.
  const std::filesystem::path& hostPath() const { return host_; }
  /// The folder of `browser`'s settings: the browser counts as installed while something
  /// is there.
  std::filesystem::path folder(const Browser& browser) const;
  /// Where the manifest of `browser` lives; the browser counts as connected exactly while a
  /// file is there.
  std::filesystem::path manifest(const Browser& browser) const;
  /// The manifest's bytes: pretty-printed JSON with sorted keys ("allowed_origins" with the
  /// extension's origin alone, "description", "name", "path", "type" "stdio").
  std::string contents() const;

  /// Writes the manifest of `browser`, creating its folders. Throws FileError.
  void connect(const Browser& browser) const;
  /// Removes the manifest of `browser`; the folders stay. Never fails.
  void disconnect(const Browser& browser) const noexcept;
  /// Rewrites every existing manifest whose bytes are not those of `contents` (the
  /// application moved, the extension changed, the file was edited or broken); leaves
  /// matching ones and browsers without a manifest alone. Never fails: a manifest that
  /// cannot be written stays as it was.
  void refresh() const noexcept;

 private:
  std::filesystem::path support_;
  std::filesystem::path host_;
  std::string origin_;
};

}  // namespace qx::app
