/*
 * Marks an item so that backup tools can skip it: a folder gets a tag file inside it, a regular
 * file an extended attribute. Failures end silently, so callers cannot learn whether the mark was
 * made.
 */
#include "Foundation/Backup.h"

#include <fstream>
#include <string>

#include <sys/xattr.h>
#include <unistd.h>

namespace qx {

namespace {

constexpr std::string_view kTagText =
    "\n# This file is a cache directory tag created by Quarvenix.\n"
    "# For information about cache directory tags, see https://bford.info/cachedir/\n";

void tagFolder(const std::filesystem::path& folder) {
  std::error_code error;
  auto tag = folder / kCacheDirTagName;
  if (std::filesystem::exists(tag, error)) return;
  // Written beside and renamed, so a reader never sees half a tag.
  auto temporary = folder / (std::string(kCacheDirTagName) + ".tmp-" + std::to_string(::getpid()));
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    if (!stream) return;
    stream << kCacheDirTagSignature << kTagText;
    // Flushing brings a full disk to light before the rename, so a short tag is removed instead of
    // put in place.
    stream.flush();
    if (!stream) {
      stream.close();
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  std::filesystem::rename(temporary, tag, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace

void excludeFromBackup(const std::filesystem::path& item) noexcept {
  try {
    std::error_code error;
    auto status = std::filesystem::status(item, error);
    if (error) return;
    if (std::filesystem::is_directory(status)) {
      tagFolder(item);
    } else if (std::filesystem::is_regular_file(status)) {
      // The attribute's value is the five letters alone: sizeof counts 6 with the closing zero,
      // and 1 is taken off.
      static constexpr char kValue[] = "false";
      ::setxattr(item.c_str(), "user.xdg.robots.backup", kValue, sizeof(kValue) - 1, 0);
    }
  } catch (...) {
    // Nothing to report: see the header.
  }
}

}  // namespace qx
