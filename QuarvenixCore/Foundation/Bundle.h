#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

/// The core's resource bundle: the folder that also holds the translations
/// (`l10n::kBundleName`), found once on first use among `l10n::candidateFolders()` and kept.
/// None when no candidate holds it.
const std::optional<std::filesystem::path>& coreBundle();

/// The whole content of the resource `name`.`extension` in `bundle`; empty when the bundle
/// is absent or the file is missing or unreadable. Names are the system's own constants,
/// never outside text.
std::string bundleResource(const std::optional<std::filesystem::path>& bundle, std::string_view name,
                           std::string_view extension);

/// The same resource of the core's own bundle.
inline std::string coreResource(std::string_view name, std::string_view extension) {
  return bundleResource(coreBundle(), name, extension);
}

}  // namespace qx
