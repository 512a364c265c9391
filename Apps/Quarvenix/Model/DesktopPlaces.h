#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qx::app::DesktopPlaces {

/// The folder a desktop integration file of this program goes in: `usual` below the parent of
/// the XDG config home (that parent itself when `usual` is empty). A test build (its group id
/// ends in ".test") keeps its files under "<XDG data home>/Quarvenix-test/<testFolder>"
/// instead, where no desktop or browser reads them. Throws when no home folder is known.
std::filesystem::path folder(const std::filesystem::path& usual, std::string_view testFolder);

/// The running program's own file; none when it cannot be read.
std::optional<std::filesystem::path> runningProgram();

}  // namespace qx::app::DesktopPlaces
