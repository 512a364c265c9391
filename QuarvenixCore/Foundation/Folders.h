#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qx::Folders {

/// Reads one environment variable; none when it is unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

/// The process environment (and, where HOME is unset, the home folder of the user's
/// password entry).
Environment processEnvironment();

/// Each throws std::runtime_error when neither the variable nor a home folder is known,
/// rather than guess a place for the trader's files.

/// $XDG_CACHE_HOME/Quarvenix (~/.cache/Quarvenix): re-readable chain and market data.
std::filesystem::path cache(const Environment& environment = processEnvironment());
/// $XDG_DATA_HOME/Quarvenix (~/.local/share/Quarvenix): the trader's records, logs, vault files.
std::filesystem::path data(const Environment& environment = processEnvironment());
/// $XDG_CONFIG_HOME/Quarvenix (~/.config/Quarvenix): settings.
std::filesystem::path config(const Environment& environment = processEnvironment());

/// `name` inside `data()`; none when that folder is unknown, for stores that then keep
/// their state in memory only.
std::optional<std::filesystem::path> dataFile(const std::string& name,
                                              const Environment& environment = processEnvironment());

/// Creates `folder` and every missing folder above it readable by the user alone (0700),
/// for files of health and behaviour readings. Folders that exist keep their mode. False
/// when the folder is not there afterwards.
bool makePrivate(const std::filesystem::path& folder) noexcept;

/// Why files in `folder` cannot be trusted as the user's own, as a sentence: it belongs to
/// another user, or others (its group or everyone) may write in it, so another user could
/// have put them there. None when the folder is the user's alone or is not there. The
/// folder itself is looked at, never a link's target (a link is refused too).
std::optional<std::string> sharedWithOthers(const std::filesystem::path& folder) noexcept;
/// The same for a folder opened as `fd` (O_DIRECTORY | O_NOFOLLOW, so no link is in its
/// place): it belongs to another user, or others may write in it.
std::optional<std::string> sharedWithOthers(int fd, const std::filesystem::path& folder) noexcept;

/// The same for one file, opened as `fd`: it belongs to another user.
std::optional<std::string> notOwnFile(int fd, const std::filesystem::path& file) noexcept;

}  // namespace qx::Folders
