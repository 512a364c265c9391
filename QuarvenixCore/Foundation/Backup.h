#pragma once

#include <filesystem>
#include <string_view>

namespace qx {

/// The standard cache-directory tag that backup tools skip.
inline constexpr std::string_view kCacheDirTagName = "CACHEDIR.TAG";
inline constexpr std::string_view kCacheDirTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

/// Marks a folder or file so that backups leave it out: a folder gets a CACHEDIR.TAG (kept
/// if one is there), a file the "user.xdg.robots.backup" attribute set to "false". Derived
/// caches are re-readable, so a failure (no such item, a read-only volume) changes nothing
/// that matters and is ignored.
void excludeFromBackup(const std::filesystem::path& item) noexcept;

}  // namespace qx
