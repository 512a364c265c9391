#pragma once

#include <cstddef>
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

/// The largest file `read` takes unless told otherwise: far above any store's file, far
/// below what would exhaust memory.
inline constexpr std::size_t defaultReadLimit = std::size_t{256} << 20;

/// What a write does when the file's name is a symbolic link.
enum class Links {
  /// Replaces the file the link leads to and keeps the link: a trader may keep a store
  /// elsewhere and link to it.
  follow,
  /// Replaces the link itself: for files in a folder that other processes write, where a
  /// planted link must never lead the writer to another file.
  replace,
};

/// Writes `contents` as the whole of `path`, creating missing parent folders. `mode` is
/// the permission of the new file (0600 by default: stores hold the trader's records).
/// A symbolic link at `path` is followed or replaced as `links` says. Temporary files of
/// earlier writes to the same file that a crash left behind are removed. Throws FileError;
/// the previous file is then left as it was.
void write(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600,
           Links links = Links::follow);

/// The permission bits of the regular file at `path` (a link followed), so that a rewrite
/// of a file the trader owns neither widens nor narrows them; none when there is no such
/// file.
std::optional<unsigned> existingMode(const std::filesystem::path& path);

/// The whole of `path`, or nullopt when it does not exist (also when a folder on its way is
/// a plain file). Throws FileError when it
/// exists but cannot be read, is not a regular file (a folder, a pipe, a device: none is
/// waited on) or is larger than `limit` bytes. With Links::replace a symbolic link at
/// `path` is not followed: it cannot be read either.
std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit = defaultReadLimit,
                                Links links = Links::follow);

/// Moves a file that its store could not read or decode out of the store's way, so the
/// store can start afresh without writing over it: renames it (the file a symbolic link
/// leads to, keeping the link) to "<name><suffix>", or "<name><suffix>-2" up to "-9" when
/// taken. Returns the new path. Throws FileError when it cannot be moved; the store must
/// then leave the file as it is. With Links::replace a link at `path` is moved itself,
/// never the file it leads to.
std::filesystem::path setAside(const std::filesystem::path& path, std::string_view suffix = ".unreadable",
                               Links links = Links::follow);

/// Writes `contents` beside `path` under the first free name `setAside` would take, and
/// leaves `path` alone: for a file that its store could read only in part. Returns the
/// new path; throws FileError.
std::filesystem::path keepCopy(const std::filesystem::path& path, std::string_view contents);

}  // namespace AtomicFile
}  // namespace qx
