#pragma once
// A scratch folder for the fuzz targets whose decoders read files: one per process and name,
// in memory where the system offers it (/dev/shm), emptied on every call and removed when
// the process ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace qx::fuzz {

inline std::filesystem::path scratchBase() {
  // Never destroyed, so the exit handler that removes the folder can still name it.
  static const std::filesystem::path* const base = [] {
    std::error_code error;
    std::filesystem::path root = "/dev/shm";
    if (!std::filesystem::is_directory(root, error)) root = std::filesystem::temp_directory_path(error);
    auto* path = new std::filesystem::path(root / ("qx-fuzz-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*path, error);
    std::filesystem::permissions(*path, std::filesystem::perms::owner_all, error);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchBase(), ignored);
    });
    return path;
  }();
  return *base;
}

/// `<scratch>/<name>`, empty and private to the user.
inline std::filesystem::path freshFolder(const std::string& name) {
  const auto path = scratchBase() / name;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  std::filesystem::create_directories(path, error);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
  return path;
}

}  // namespace qx::fuzz
