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

}  // namespace qx::Folders
