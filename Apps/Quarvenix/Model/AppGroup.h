#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

/// The application's group: the id the build gives it and the folder it shares with its
/// satellites (AppGroup/GroupFolder.h places it). Neither changes while the program runs.
namespace qx::app::AppGroup {

/// The group id of this build: ending in ".test" in a test build.
std::string_view id();

/// `GroupFolder::url(id())`, looked up once, at the first call; none when the data folder
/// is unknown.
const std::optional<std::filesystem::path>& folder();

}  // namespace qx::app::AppGroup
