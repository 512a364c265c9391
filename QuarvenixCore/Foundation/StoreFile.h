#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Foundation/Clock.h"
#include "Foundation/FileLock.h"

namespace qx {

class ProblemLog;

/// The lock one writer of a store's file holds from reading the file to writing it back:
/// an exclusive flock on "<file>.lock" beside it, which keeps processes apart, and a mutex
/// of this process for the same file, which keeps its threads apart also where the lock
/// file cannot be made.
class StoreLock {
 public:
  /// `toWrite`: the folder of the file is made first when missing (a read leaves a missing
  /// folder alone; there is nothing to read in it).
  explicit StoreLock(const std::filesystem::path& file, bool toWrite = true);
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  /// Whether the lock across processes is held (false where the lock file cannot be made).
  bool acrossProcesses() const { return file_.held(); }

 private:
  std::unique_lock<std::mutex> local_;
  FileLock file_;
};

/// The write failures of the stores in this process, so that a store whose writes keep
/// failing (a read-only or full disk, a file where its folder should be) notes the failure
/// once rather than on every change: a store counts as failing from a noted failure to its
/// next good write, whichever object of the process wrote for it. A store is named by its
/// file, or by its folder when it keeps many files.
namespace WriteFailures {

/// Whether a failed write of `store` is to be noted: true unless the store has failed
/// before and written nothing since. The store counts as failing from now on.
bool first(const std::filesystem::path& store);

/// A write of `store` went through: its next failure is noted again.
void cleared(const std::filesystem::path& store);

}  // namespace WriteFailures

/// The file of one store, shared by every object and process that keeps the same store:
/// each writes by reading what the file holds now, putting its own changes on top and
/// writing the result whole and atomically, all under a StoreLock.
///
/// A missing file is an empty store. A file that is there but cannot be read or decoded
/// (a read error, not a regular file, larger than the read limit, not the store's form) is
/// left as it is by reading; the first write sets it aside beside itself (AtomicFile::
/// setAside, with the store's suffix) and notes that as a problem before it writes. When it
/// cannot be set aside nothing is written over it; the problem is noted once, not on
/// every change, and so is a write that fails (see WriteFailures). Problems go to the
/// problem log when one is given, else to the system log, under the store's area.
class StoreFile {
 public:
  struct Options {
    /// The area (category) of the store's problems, e.g. "controls".
    std::string area;
    /// What the file is to the trader, as a sentence starts: "The control book file".
    std::string title;
    const ProblemLog* problems = nullptr;
    /// Dates the problems and the set-aside names; none: the system clock.
    const Clock* clock = nullptr;
    /// The suffix of a set-aside file; given the time of the write. None: ".unreadable".
    std::function<std::string(Date)> asideSuffix{};
    std::size_t readLimit = AtomicFile::defaultReadLimit;
    unsigned mode = 0600;
    /// A symbolic link in the file's place: followed (a trader may keep a store elsewhere
    /// and link to it), or, for a file in a folder other programs write, neither read,
    /// written through nor set aside through: the link itself is what is replaced.
    AtomicFile::Links links = AtomicFile::Links::follow;
  };

  /// ".bad-" and the whole seconds since 1970 of `now` ("0" for a time no file name can
  /// hold): the set-aside name of a store whose every set-aside file must be kept.
  static std::string stampedAsideSuffix(Date now);

  /// What a read found: the decoded value (none when the file is missing or cannot be
  /// read), and why the file that is there cannot be read.
  template <class T>
  struct Read {
    std::optional<T> value{};
    std::optional<std::string> unreadable{};
  };

  StoreFile(std::filesystem::path path, Options options);
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const Options& options() const { return options_; }

  /// The file read and decoded under the lock; nothing is changed on disk. `decode` takes
  /// the file's text and throws what it cannot read.
  template <class T, class Decode>
  Read<T> load(Decode&& decode) const {
    StoreLock lock(path_, false);
    return readLocked<T>(decode);
  }

  /// The same, for a store that moves a file it cannot read out of the way as soon as it
  /// meets it: such a file is set aside (and noted) under the same lock; `unreadable` then
  /// stays set only when it could not be moved.
  template <class T, class Decode>
  Read<T> loadOrSetAside(Decode&& decode) const {
    StoreLock lock(path_);
    Read<T> read = readLocked<T>(decode);
    if (read.unreadable && setAside(*read.unreadable)) read.unreadable.reset();
    return read;
  }

  /// Read-merge-write under the lock: reads what the file holds now (setting aside a file
  /// that cannot be read, see above), lets `merge(T& current)` put this writer's changes on
  /// it (`current` is a default T when there is no readable file) and, when `merge`
  /// returns true, writes `encode(current)`. Returns what the file holds afterwards; none
  /// when nothing was written (nothing to write, the file in the way, a failed encoding
  /// or write: each noted as a problem but the first).
  template <class T, class Decode, class Merge, class Encode>
  std::optional<T> update(Decode&& decode, Merge&& merge, Encode&& encode) const {
    StoreLock lock(path_);
    Read<T> read = readLocked<T>(decode);
    T current = read.value ? std::move(*read.value) : T{};
    if (!merge(current)) return std::nullopt;
    std::string text;
    try {
      text = encode(current);
    } catch (const std::exception& error) {
      problemOnce(options_.title + " could not be written: " + error.what());
      return std::nullopt;
    }
    if (read.unreadable && !setAside(*read.unreadable)) return std::nullopt;
    if (!writeLocked(text)) return std::nullopt;
    return current;
  }

  /// Replaces the file whole with `text` under the lock, for a store whose file holds one
  /// value: a file there that `check` (given its text) throws on is set aside first and
  /// noted. Throws FileError, leaving the file as it was, when it cannot be set aside or the
  /// text cannot be written (which is noted once, as for `update`).
  void replace(std::string_view text, const std::function<void(const std::string&)>& check) const;

  /// Removes the file, also one that cannot be read, under the lock; a failure other than a
  /// missing file is noted and answered false.
  bool remove() const;

  /// Notes a problem of the store under its area.
  void problem(const std::string& message) const;
  /// Notes it unless it is the last one noted through this call.
  void problemOnce(const std::string& message) const;

 private:
  template <class T, class Decode>
  Read<T> readLocked(const Decode& decode) const {
    Read<T> out;
    std::optional<std::string> text;
    try {
      text = AtomicFile::read(path_, options_.readLimit, options_.links);
      if (!text) return out;
      out.value.emplace(decode(*text));
    } catch (const std::exception& error) {
      out.value.reset();
      out.unreadable = error.what();
    }
    return out;
  }

  /// Moves an unreadable file aside and notes it; false when it is still in the way.
  bool setAside(const std::string& why) const;
  bool writeLocked(std::string_view text) const;
  /// Writes the file; a failure is noted (once, see WriteFailures) and thrown on.
  void writeNoting(std::string_view text) const;
  Date now() const;

  std::filesystem::path path_;
  Options options_;
  mutable std::mutex noted_;
  mutable std::optional<std::string> lastProblem_;
};

/// Merging one writer's changes into what the file holds now, entry by entry.
namespace StoreMerge {

/// Puts on `into` what changed from `before` to `after`: an entry added or changed is
/// set, an entry gone is erased. Entries neither touched stay as `into` has them.
template <class Map>
void apply(Map& into, const Map& before, const Map& after) {
  for (const auto& [key, value] : after) {
    const auto old = before.find(key);
    if (old == before.end() || !(old->second == value)) into.insert_or_assign(key, value);
  }
  for (const auto& entry : before) {
    if (after.find(entry.first) == after.end()) into.erase(entry.first);
  }
}

/// The same for a set: an element added is inserted, an element gone is erased.
template <class Set>
void applySet(Set& into, const Set& before, const Set& after) {
  for (const auto& element : after)
    if (before.find(element) == before.end()) into.insert(element);
  for (const auto& element : before)
    if (after.find(element) == after.end()) into.erase(element);
}

/// The same for one value: set when it changed.
template <class T>
void applyValue(T& into, const T& before, const T& after) {
  if (!(before == after)) into = after;
}

/// The same for a list whose entries carry a key: a changed entry replaces the entry of
/// its key in `into` where it stands (or is appended, in `after`'s order), an entry gone is
/// erased.
template <class T, class Key>
void applyList(std::vector<T>& into, const std::vector<T>& before, const std::vector<T>& after, Key key) {
  const auto find = [&key](const std::vector<T>& list, const auto& wanted) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (key(*it) == wanted) return it;
    return list.end();
  };
  for (const T& entry : before) {
    if (find(after, key(entry)) == after.end()) std::erase_if(into, [&](const T& kept) { return key(kept) == key(entry); });
  }
  for (const T& entry : after) {
    const auto old = find(before, key(entry));
    if (old != before.end() && *old == entry) continue;
    auto place = std::find_if(into.begin(), into.end(), [&](const T& kept) { return key(kept) == key(entry); });
    if (place != into.end()) {
      *place = entry;
    } else {
      into.push_back(entry);
    }
  }
}

}  // namespace StoreMerge
}  // namespace qx
