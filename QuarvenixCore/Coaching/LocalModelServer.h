#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Folders.h"

namespace qx {

/// Where the trader's own OpenAI-style model server listens and which key it wants: the
/// model list lives under "models" and the chat under "chat/completions" below `baseURL`.
/// An immutable value.
class LocalModelServer {
 public:
  /// The loopback address on port 8000 with the base path "/v1", where such servers listen
  /// unless told otherwise.
  static constexpr std::string_view kDefaultURL = "http://127.0.0.1:8000/v1";
  /// The server's own settings file, below the home folder, which publishes its key.
  static constexpr std::string_view kSettingsFile = ".omlx/settings.json";
  /// A settings file is a few kilobytes; one past this is not read.
  static constexpr std::size_t kSettingsReadLimit = std::size_t{1} << 20;

  /// The server at `defaultURL()` without a key.
  LocalModelServer();
  /// An empty `apiKey` counts as none. Throws std::invalid_argument when `baseURL` is not
  /// an http or https URL with a host, so no value ever holds an address requests cannot use.
  explicit LocalModelServer(std::string baseURL, std::optional<std::string> apiKey = std::nullopt);

  const std::string& baseURL() const { return baseURL_; }
  /// Never the empty text.
  const std::optional<std::string>& apiKey() const { return apiKey_; }

  static const std::string& defaultURL();

  /// The key the local server publishes: the variable "OMLX_API_KEY" when set and not
  /// empty; else the text at "auth" then "api_key" in `kSettingsFile` below `home`, as it is
  /// (even empty); else none. A missing, unreadable or malformed file gives none; nothing
  /// is ever written. Without a home folder only the variable counts.
  static std::optional<std::string> omlxKey(const Folders::Environment& environment = Folders::processEnvironment(),
                                            const std::optional<std::filesystem::path>& home = processHome());

  /// The server at `defaultURL()` with the key the server publishes (`omlxKey`).
  static LocalModelServer standard(const Folders::Environment& environment = Folders::processEnvironment(),
                                   const std::optional<std::filesystem::path>& home = processHome());

  /// Whether `url` names this computer: "localhost", an address of 127.0.0.0/8 or "[::1]".
  /// Only such a server is given the published key unasked, since the key is this computer's
  /// and any other host (over plain http above all) would learn it.
  static bool isLoopback(std::string_view url);

  /// The home folder of this process: $HOME, else the user's password entry; none when
  /// neither is known.
  static std::optional<std::filesystem::path> processHome();

  bool operator==(const LocalModelServer&) const = default;

 private:
  std::string baseURL_;
  std::optional<std::string> apiKey_;
};

}  // namespace qx

template <>
struct std::hash<qx::LocalModelServer> {
  std::size_t operator()(const qx::LocalModelServer& server) const noexcept;
};
