#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Keychain.h"
#include "Foundation/StoreFile.h"
#include "Sync/SyncLog.h"

namespace qx {

class Clock;
class ProblemLog;

/// Where a device's sync log lives between runs: the public log in its file (the one
/// writer of it, written whole and atomically) and the secret items ("key/...") as one JSON
/// object of items by key in the secret-store item "sync/keys". A secret item never reaches
/// the file: every write is of the public part, and a file that still holds secret items (an
/// earlier version's) is rewritten without them as soon as it is read.
///
/// Problems (area "sync") go to the problem log when one is given, else to the system log;
/// none of them carries an item's value.
class SyncLogFile {
 public:
  static constexpr std::string_view secretsAccount = "sync/keys";
  static constexpr std::string_view fileName = "sync-log.json";

  SyncLogFile(std::filesystem::path file, const Keychain& keychain, const ProblemLog* problems = nullptr,
              const Clock* clock = nullptr);

  /// The log of the file, with the secret items of the secret store put back. A missing
  /// file starts a new log for `node`, and so does one that cannot be read, which is set
  /// aside beside itself and noted. A file that held secret items is saved again at once.
  SyncLog load(const std::string& node);

  /// Stores the secret items, then writes the public log. When the secret items cannot be
  /// stored the file is not written either (the two stay from one moment) and false comes
  /// back. With no secret items the secret-store item is removed, but only once the store
  /// could be read or written: a store that refused its read may still hold the only copy.
  bool save(const SyncLog& log);

  const std::filesystem::path& path() const { return file_.path(); }

 private:
  /// Writes the public part of `log` to the file; false when it could not be written.
  bool writePublic(const SyncLog& log);
  void problem(const std::string& message) const;

  StoreFile file_;
  const Keychain* keychain_;
  /// Whether the secret store answered a read or took a write since this object was made.
  bool secretsKnown_ = false;
};

}  // namespace qx
