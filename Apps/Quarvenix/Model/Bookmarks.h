#pragma once

#include <filesystem>
#include <optional>

#include "Foundation/Defaults.h"

namespace qx::app {

/// The folder a stored folder bookmark names (an absolute path, as bookmarks are stored here);
/// none when it names no folder there now.
std::optional<std::filesystem::path> bookmarkedFolder(const std::optional<Defaults::Bytes>& bytes);

}  // namespace qx::app
