#include "AppGroup/GroupFolder.h"

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"

namespace qx::GroupFolder {

namespace {

/// An information file is a few lines; anything bigger is not one.
constexpr std::size_t kInfoLimit = std::size_t{64} << 10;

}  // namespace

std::optional<std::filesystem::path> url(std::string_view group, const Folders::Environment& environment) {
  if (group.empty()) return std::nullopt;
  try {
    const std::filesystem::path data = Folders::data(environment);
    if (group.ends_with(kTestSuffix)) return data.parent_path() / "Quarvenix-test" / "group";
    return data / "group";
  } catch (const std::exception&) {
    return std::nullopt;  // no data home is known
  }
}

std::filesystem::path installedInfoFile(const std::filesystem::path& programFolder) {
  return (programFolder / kInstalledDataFolder / kInfoFile).lexically_normal();
}

std::optional<std::filesystem::path> forHost(const std::filesystem::path& executable,
                                             const Folders::Environment& environment) {
  try {
    auto info = executable.parent_path().parent_path() / kInfoFile;
    std::error_code missing;
    if (!std::filesystem::exists(info, missing)) info = installedInfoFile(executable.parent_path());
    const auto text = AtomicFile::read(info, kInfoLimit);
    if (!text) return std::nullopt;
    const auto parsed = json_coding::parseBounded(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto found = parsed->find(kGroupKey);
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return url(found->get_ref<const std::string&>(), environment);
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable: not a regular file, too large, no permission
  }
}

}  // namespace qx::GroupFolder
