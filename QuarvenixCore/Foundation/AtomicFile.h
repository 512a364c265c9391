#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx {

/// A file could not be read or written. `path` names the file; the message carries the
/// system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path path, const std::string& message)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Whole-file reads and writes for the stores. A write goes to a temporary file in the
/// same folder, is flushed to disk and then renamed over the target, so a crash leaves
/// either the old file or the new one, never a torn mix.
namespace AtomicFile {

/// Writes `contents` as the whole of `path`, creating missing parent folders. `mode` is
/// the permission of the new file (0600 by default: stores hold the trader's records).
/// Throws FileError; the previous file is then left as it was.
void write(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600);

/// The whole of `path`, or nullopt when it does not exist. Throws FileError when it
/// exists but cannot be read.
std::optional<std::string> read(const std::filesystem::path& path);

}  // namespace AtomicFile
}  // namespace qx
