#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// A folder that other programs of this user write in too (the group folder that the
/// application shares with its satellites, and the folders inside it), held by its
/// descriptor. Every file in it is opened relative to the folder that was checked, never
/// through a symbolic link, so a link planted in a file's or a folder's place leads nowhere;
/// and a folder that belongs to another user, or that others may write in, is refused
/// (Folders::sharedWithOthers), since whatever lies in it may be another user's words.
class OwnFolder {
 public:
  enum class Make { no, yes };

  /// Opens `path`, a link in its place refused. With Make::yes a missing folder is made
  /// first, readable by the user alone (0700), with the missing folders above it.
  explicit OwnFolder(std::filesystem::path path, Make make = Make::no);
  /// The folder `name` inside this one, opened (and with Make::yes made, 0700) relative to
  /// this one's descriptor in the same way; refused, for the same reason, when this one is.
  OwnFolder inside(std::string_view name, Make make = Make::no) const;

  OwnFolder(OwnFolder&& other) noexcept;
  OwnFolder& operator=(OwnFolder&& other) noexcept;
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
  ~OwnFolder();

  const std::filesystem::path& path() const { return path_; }
  /// The folder's descriptor, for calls relative to it (-1 when it is not usable); it stays
  /// this object's.
  int fd() const { return fd_; }
  /// Open, and the user's alone.
  bool usable() const { return fd_ >= 0; }
  /// Not there (and not made); not a refusal.
  bool missing() const { return missing_; }
  /// Why the folder is not used, as a sentence: a link or a plain file in its place,
  /// another user's folder, one others may write in, or one that could not be opened.
  /// None when it is usable or missing.
  const std::optional<std::string>& refused() const { return refused_; }

  /// What reading one file found: its bytes, or why it was not read (the folder's own
  /// refusal, a link in the file's place, a file of another user). Neither when the file or
  /// the folder is missing.
  struct Read {
    std::optional<std::string> text{};
    std::optional<std::string> refused{};
  };
  /// Reads the regular file `name` whole. Throws FileError when it is there but cannot be
  /// read: not a regular file (a pipe is never waited on), larger than `limit` bytes, or a
  /// read error.
  Read read(std::string_view name, std::size_t limit) const;

  /// Why the entry `name` would not be read: a link in its place, or another user's file;
  /// none when it is the user's own or is not there.
  std::optional<std::string> notOwn(std::string_view name) const;

  /// Opens the file `name` relative to the folder with `flags` (O_NOFOLLOW, O_NONBLOCK and
  /// O_CLOEXEC added), made with `mode` under O_CREAT. The descriptor for the caller to
  /// close, or -1 with errno set (EACCES when the folder is not usable, EINVAL for a name
  /// that is not one entry's).
  int open(std::string_view name, int flags, unsigned mode = 0600) const noexcept;

  /// The names of the folder's entries (without "." and ".."); none when it cannot be
  /// listed.
  std::optional<std::vector<std::string>> names() const;
  /// Removes the entry `name`: a link itself, never what it leads to. True when it is gone.
  bool remove(std::string_view name) const noexcept;

  /// Whether `name` names one entry of a folder: not empty, not "." or "..", without "/"
  /// or a NUL character.
  static bool entryName(std::string_view name) noexcept;

 private:
  OwnFolder() = default;
  void openAt(int parent, std::string_view name, Make make);

  std::filesystem::path path_;
  int fd_ = -1;
  bool missing_ = false;
  std::optional<std::string> refused_;
};

}  // namespace qx
