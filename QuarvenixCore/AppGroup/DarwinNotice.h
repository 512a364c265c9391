#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

/// Notices between the application and its satellites, which share no memory: a notice is
/// a file per name in "notices" inside the group folder (AppGroup/GroupFolder.h). The
/// poster rewrites the file in place with the time of posting, so that its change wakes
/// whoever watches it (inotify IN_CLOSE_WRITE on the file, or on the folder for a file not
/// made yet). A notice carries no data; several posts may reach a watcher as one.
namespace qx::DarwinNotice {

/// The folder of the notice files inside the group folder.
inline constexpr std::string_view kFolder = "notices";

/// Whether `name` may name a notice: 1 to 128 characters of letters, digits, ".", "-" and
/// "_", neither "." nor "..". Anything else could point outside the notices folder.
bool validName(std::string_view name);

/// The file a watcher of notice `name` watches: `<group>/notices/<name>`; none for a name
/// that is not valid.
std::optional<std::filesystem::path> file(const std::filesystem::path& group, std::string_view name);

/// Posts notice `name`: creates the folders readable by the user alone (0700) where
/// missing and writes the current time into the notice file (0600). Neither the notices
/// folder nor the file is opened through a symbolic link, and nothing is posted into a
/// group folder others may write in (OwnFolder). Refuses a name that is not valid. Never
/// throws and reports nothing: a notice that cannot be posted only leaves its watcher to
/// find the news at its next look. True when the file was written (for tests).
bool post(const std::filesystem::path& group, std::string_view name) noexcept;

}  // namespace qx::DarwinNotice
