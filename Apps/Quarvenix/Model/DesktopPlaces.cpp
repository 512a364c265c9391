/*
 * Picks the folder for desktop integration files, kept apart for test builds, and finds the
 * running executable through /proc.
 */
#include "Model/DesktopPlaces.h"

#include <system_error>

#include "AppGroup/GroupFolder.h"
#include "Foundation/Folders.h"
#include "Model/AppGroup.h"

namespace qx::app::DesktopPlaces {

std::filesystem::path folder(const std::filesystem::path& usual, std::string_view testFolder) {
  if (AppGroup::id().ends_with(GroupFolder::kTestSuffix))
    return Folders::data().parent_path() / "Quarvenix-test" / testFolder;
  const auto base = Folders::config().parent_path();
  // Appending an empty `usual` would add a trailing slash: "/a" / "" is "/a/".
  return usual.empty() ? base : base / usual;
}

std::optional<std::filesystem::path> runningProgram() {
  std::error_code error;
  // Passing `error` keeps a failed read from throwing.
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return std::nullopt;
  return program;
}

}  // namespace qx::app::DesktopPlaces
