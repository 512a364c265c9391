#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"

namespace qx::test {

/// Makes `folder` a place no store can write below: a plain file stands where the folder
/// should be, which stops a process of any user (a folder without write permission does
/// not stop root).
inline void blockFolder(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  writeFileText(folder, "in the way");
}

/// How many problems of `area` a problem log writing to `log` was told of: each reaches the
/// system log, also one that the list folds into the same problem just before it.
inline std::size_t notedProblems(const SystemLogMemory& log, std::string_view area) {
  std::size_t count = 0;
  for (const auto& line : log.lines()) count += line.category == area ? 1 : 0;
  return count;
}

/// One way a store's file can be there and still not be readable.
struct BadFile {
  const char* name;
  /// Puts the bad file at the path; `good` is the text of a readable file of the store.
  std::function<void(const std::filesystem::path& file, const std::string& good)> make;
};

/// Truncated, garbage, the wrong shape, larger than any store reads, nested too deep.
inline const std::vector<BadFile>& badFiles() {
  static const std::vector<BadFile> files = {
      {"truncated", [](const auto& file, const std::string& good) { writeFileText(file, good.substr(0, good.size() / 2)); }},
      {"garbage", [](const auto& file, const std::string&) { writeFileText(file, std::string("\x00\xff\x13garbage", 10)); }},
      {"wrong shape", [](const auto& file, const std::string&) { writeFileText(file, R"([{"controls":1},2,"three"])"); }},
      {"huge",
       [](const auto& file, const std::string&) {
         // Sparse: no disk is used for the bytes past the end of the writing.
         writeFileText(file, "{");
         std::filesystem::resize_file(file, AtomicFile::defaultReadLimit + 1);
       }},
      {"nested too deep",
       [](const auto& file, const std::string&) {
         writeFileText(file, R"({"entries":)" + std::string(200, '[') + std::string(200, ']') + "}");
       }},
  };
  return files;
}

/// What a bad file is, for comparing it after it was set aside: its text, or for a huge
/// file its size.
inline std::string fingerprint(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return "<none>";
  if (size > (1u << 20)) return "<" + std::to_string(size) + " bytes>";
  return fileText(file);
}

/// Runs `work(i)` in `count` child processes at once and waits for them all; true when every
/// child ended with status 0. A child ends with 1 when `work` throws.
inline bool inProcesses(int count, const std::function<void(int)>& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      int status = 0;
      try {
        work(i);
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(child);
  }
  bool allWell = true;
  for (const pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) allWell = false;
  }
  return allWell;
}

}  // namespace qx::test
