#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/Fakes.h"

namespace qx::test {

/// The process's folders pointed at a temporary home for the life of the object, so the
/// stores' default files are the test's own.
class TemporaryFolders {
 public:
  TemporaryFolders() {
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      else saved_[name] = std::nullopt;
      const auto folder = home_.path() / name;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
  }
  ~TemporaryFolders() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  TemporaryFolders(const TemporaryFolders&) = delete;
  TemporaryFolders& operator=(const TemporaryFolders&) = delete;

  /// The temporary home the folders lie in.
  const std::filesystem::path& home() const { return home_.path(); }

 private:
  TempDir home_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace qx::test
