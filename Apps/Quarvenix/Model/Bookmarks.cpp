// Folders kept between runs as bookmarks.
#include "Model/Bookmarks.h"

#include <string>
#include <system_error>

namespace qx::app {

std::optional<std::filesystem::path> bookmarkedFolder(const std::optional<Defaults::Bytes>& bytes) {
  if (!bytes || bytes->empty()) return std::nullopt;
  std::filesystem::path path(std::string(bytes->begin(), bytes->end()));
  std::error_code error;
  // Testing for an absolute path first keeps a relative text from resolving against the working
  // directory; the error code turns a failed lookup into false instead of an exception.
  if (!path.is_absolute() || !std::filesystem::is_directory(path, error)) return std::nullopt;
  return path;
}

}  // namespace qx::app
