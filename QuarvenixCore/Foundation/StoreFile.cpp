/*
 * Carries out a store's locking, whole-file writes and problem notes. A caller first takes a
 * StoreLock, then reads, sets an unreadable file aside if need be, and writes through writeNoting,
 * which both update and replace end in. The path mutexes and the set of failing stores are shared
 * by the whole process, while the last noted message belongs to one StoreFile.
 */
#include "Foundation/StoreFile.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "Foundation/AppLog.h"
#include "Foundation/ProblemLog.h"

namespace qx {
namespace {

/// One mutex per store file, for the life of the process.
std::mutex& localMutex(const std::filesystem::path& file) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
  std::lock_guard lock(guard);
  // Spellings that normalise alike share a mutex, as "a/./b" and "a/b" do. Entries are never
  // erased, so the returned reference stays valid after guard is released.
  auto& slot = mutexes[file.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::filesystem::path lockFileOf(const std::filesystem::path& file, bool toWrite) {
  // The lock file sits beside the store's file, whose folder a writer makes when missing.
  if (toWrite && !file.parent_path().empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
  }
  auto lock = file;
  // Appends to the file name itself, so "book.json" gives "book.json.lock"; /= would name a child
  // of the file instead.
  lock += ".lock";
  return lock;
}

struct Failing {
  std::mutex mutex;
  std::set<std::string> stores;
};

Failing& failing() {
  static Failing failing;
  return failing;
}

}  // namespace

bool WriteFailures::first(const std::filesystem::path& store) {
  Failing& all = failing();
  std::lock_guard lock(all.mutex);
  // The insert both asks and marks: second is true only when the store was not yet in the set.
  return all.stores.insert(store.lexically_normal().string()).second;
}

void WriteFailures::cleared(const std::filesystem::path& store) {
  Failing& all = failing();
  std::lock_guard lock(all.mutex);
  all.stores.erase(store.lexically_normal().string());
}

// Members are built in declaration order, so the thread mutex is held before the file lock is
// tried and released after it. The mutex is not recursive: code holding a StoreLock must not take
// another for the same file.
StoreLock::StoreLock(const std::filesystem::path& file, bool toWrite)
    : local_(localMutex(file)), file_(lockFileOf(file, toWrite)) {}

std::string StoreFile::stampedAsideSuffix(Date now) {
  const double seconds = std::floor(now);
  // The range is checked before the cast, which is undefined for NaN or values too large. For
  // example, 12.9 gives ".bad-12" and -0.5 floors to -1, giving ".bad-0".
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15) return ".bad-0";
  return ".bad-" + std::to_string(static_cast<std::int64_t>(seconds));
}

StoreFile::StoreFile(std::filesystem::path path, Options options) : path_(std::move(path)), options_(std::move(options)) {
  if (!options_.asideSuffix) options_.asideSuffix = [](Date) { return std::string(".unreadable"); };
}

Date StoreFile::now() const { return options_.clock ? options_.clock->now() : nowDate(); }

void StoreFile::problem(const std::string& message) const {
  if (options_.problems != nullptr) {
    options_.problems->record(options_.area, message, now());
  } else {
    AppLog::logger(options_.area).error(message);
  }
  std::lock_guard lock(noted_);
  lastProblem_ = message;
}

void StoreFile::problemOnce(const std::string& message) const {
  {
    // The inner scope releases noted_ before problem locks it again; holding it across that call
    // would deadlock.
    std::lock_guard lock(noted_);
    if (lastProblem_ == message) return;
  }
  problem(message);
}

bool StoreFile::setAside(const std::string& why) const {
  try {
    const auto aside = AtomicFile::setAside(path_, options_.asideSuffix(now()), options_.links);
    problem(options_.title + " could not be read (" + why + "); it was kept as " + aside.filename().string() +
            " and a new one started.");
    return true;
  } catch (const std::exception& error) {
    problemOnce(options_.title + " could not be read (" + why +
                ") nor moved aside, so it is left as it is and changes are kept in memory only: " + error.what());
    return false;
  }
}

bool StoreFile::writeLocked(std::string_view text) const {
  try {
    writeNoting(text);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void StoreFile::writeNoting(std::string_view text) const {
  try {
    AtomicFile::write(path_, text, options_.mode, options_.links);
  } catch (const std::exception& error) {
    if (WriteFailures::first(path_)) problem(options_.title + " could not be written: " + error.what());
    throw;
  }
  WriteFailures::cleared(path_);
  std::lock_guard lock(noted_);
  // Forgetting the last message lets the same problem be noted again after a good write.
  lastProblem_.reset();
}

void StoreFile::replace(std::string_view text, const std::function<void(const std::string&)>& check) const {
  StoreLock lock(path_);
  // Only a throw from check matters; a missing file is not unreadable, so it goes straight to the
  // write.
  const Read<bool> read = readLocked<bool>([&check](const std::string& stored) {
    check(stored);
    return true;
  });
  if (read.unreadable && !setAside(*read.unreadable))
    throw FileError(path_, options_.title + " could not be read nor moved aside; it was left as it is.");
  writeNoting(text);
}

bool StoreFile::remove() const {
  StoreLock lock(path_, false);
  std::error_code error;
  std::filesystem::remove(path_, error);
  // Removing a missing file sets no error, so it counts as success.
  if (!error) return true;
  problem(options_.title + " could not be deleted: " + error.message());
  return false;
}

}  // namespace qx
