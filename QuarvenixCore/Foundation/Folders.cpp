/*
 * Works out the per-user folders for cache, data and settings, creates folders, and judges whether
 * a folder or an open file is the user's own. The three folder functions share one lookup that
 * reads variables through the `Environment` passed in, so a caller can supply its own values; they
 * only build paths and leave creation to `makePrivate`. The ownership checks answer with a
 * sentence to show when they object and with none otherwise.
 */
#include "Foundation/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::Folders {

namespace {

constexpr const char* kAppFolder = "Quarvenix";

// `sysconf` may answer −1 for "no fixed limit", hence the 16384-byte fallback. A user without an
// entry gives return code 0 and a null `result`, so both are tested. The home is copied out
// because `pw_dir` points into `buffer`, which ends with this call.
std::optional<std::string> passwordHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir) {
    return std::nullopt;
  }
  return std::string(result->pw_dir);
}

// The base directory spec ignores relative values, so a stray "XDG_DATA_HOME=." cannot put
// the trader's records wherever the program happened to start.
std::filesystem::path base(const Environment& environment, const char* variable, const char* fallback) {
  if (auto value = environment(variable); value && !value->empty() && value->front() == '/') {
    return std::filesystem::path(*value);
  }
  // With XDG_DATA_HOME="." and HOME="/home/u" the result is /home/u/.local/share. HOME must be
  // absolute too.
  auto home = environment("HOME");
  if (!home || home->empty() || home->front() != '/') {
    throw std::runtime_error(std::string("no home folder: set HOME or ") + variable);
  }
  return std::filesystem::path(*home) / fallback;
}

}  // namespace

Environment processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name)) return std::string(value);
    // Reached only when HOME is unset: a HOME set to empty text is returned above as it is.
    if (std::string_view(name) == "HOME") return passwordHome();
    return std::nullopt;
  };
}

std::filesystem::path cache(const Environment& environment) {
  return base(environment, "XDG_CACHE_HOME", ".cache") / kAppFolder;
}

std::filesystem::path data(const Environment& environment) {
  return base(environment, "XDG_DATA_HOME", ".local/share") / kAppFolder;
}

std::optional<std::filesystem::path> dataFile(const std::string& name, const Environment& environment) {
  try {
    return data(environment) / name;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::filesystem::path config(const Environment& environment) {
  return base(environment, "XDG_CONFIG_HOME", ".config") / kAppFolder;
}

bool makePrivate(const std::filesystem::path& folder) noexcept {
  try {
    std::error_code error;
    if (folder.empty()) return false;
    if (std::filesystem::is_directory(folder, error)) return true;
    const auto parent = folder.parent_path();
    // Parents come first, as `mkdir` makes one level only. The recursion ends at the first
    // existing folder; comparing with `parent` stops it at "/", which is its own parent.
    if (!parent.empty() && parent != folder && !makePrivate(parent)) return false;
    // The umask can only take bits away from 0700, never add any.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST may mean another process just made the folder or that a plain file has the name; only
    // this test tells them apart.
    return std::filesystem::is_directory(folder, error);
  } catch (...) {
    return false;
  }
}

namespace {

/// Why a folder of this description cannot hold the user's own files; none when it can.
std::optional<std::string> notPrivate(const struct stat& info, const std::filesystem::path& folder) {
  // As a login refuses a key file others could have written: whatever lies in such a
  // folder may be another user's words, not this user's programs'.
  if (S_ISLNK(info.st_mode)) return "The folder " + folder.string() + " is a link to somewhere else.";
  if (info.st_uid != ::geteuid()) return "The folder " + folder.string() + " belongs to another user.";
  // Mode 0755 passes and 0775 is refused: reading by others is no objection here.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "Other users can write in the folder " + folder.string() + ".";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sharedWithOthers(const std::filesystem::path& folder) noexcept {
  try {
    struct stat info {};
    // `lstat` describes a link itself; `stat` would follow it, and the link test in `notPrivate`
    // could never match.
    if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
    return notPrivate(info, folder);
  } catch (...) {
    return "The folder " + folder.string() + " could not be checked.";
  }
}

std::optional<std::string> sharedWithOthers(int fd, const std::filesystem::path& folder) noexcept {
  try {
    struct stat info {};
    // The descriptor decides, whatever the path names by now; `folder` only words the message.
    if (::fstat(fd, &info) != 0) return "The folder " + folder.string() + " could not be checked.";
    return notPrivate(info, folder);
  } catch (...) {
    return "The folder " + folder.string() + " could not be checked.";
  }
}

std::optional<std::string> notOwnFile(int fd, const std::filesystem::path& file) noexcept {
  try {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return "The file " + file.string() + " could not be checked.";
    if (info.st_uid != ::geteuid()) return "The file " + file.string() + " belongs to another user.";
    return std::nullopt;
  } catch (...) {
    return "The file " + file.string() + " could not be checked.";
  }
}

}  // namespace qx::Folders
