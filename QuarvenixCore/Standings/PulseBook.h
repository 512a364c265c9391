#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/Date.h"
#include "Records/Pulse.h"

namespace qx {

class ProblemLog;

/// The pulse log: the trader's body and behaviour readings of the last 90 days, one JSON
/// object per line in "pulse-v1.jsonl" ("at" in seconds since 2001-01-01, keys sorted,
/// compact). The book reads its file on first use and holds the log in memory. Other books
/// over the same file, in this process or another, may write it too: every record reads
/// the file again under its lock (a flock on "pulse-v1.jsonl.lock") and adds to what it
/// holds then, so that no book's pulses are lost to another's rewrite.
///
/// A batch is appended while nothing has expired; once the oldest pulse passes 90 days
/// the file is rewritten whole and atomically, without it; lines that do not read (a torn
/// write, a newer version's pulse) are kept as they are, ahead of the pulses. The readings are the trader's health data: the file is 0600 and the folders the
/// book creates 0700.
///
/// No operation throws or reports to its caller. A file that cannot be read (but is
/// there) leaves the book working in memory for the rest of the process and the file as
/// it is; that and a write that fails go to the problem log (area "pulses") when one is
/// given, a failing write once until a write goes through again. A pulse whose value is not finite is kept in memory but never written.
///
/// Safe to use from any thread: one operation runs at a time.
class PulseBook {
 public:
  /// Seconds after which a pulse is dropped (90 days).
  static constexpr double keep = 7'776'000;
  /// How far ahead of the caller's `now` a pulse may be stamped and still be taken.
  static constexpr double allowedAhead = 60;

  /// "Quarvenix/pulse-v1.jsonl" in the user's data folder; none when there is no such folder.
  static std::optional<std::filesystem::path> defaultURL();

  /// Nothing is read yet. Without a location the book lives in memory only.
  explicit PulseBook(std::optional<std::filesystem::path> url, const ProblemLog* problems = nullptr);

  PulseBook(const PulseBook&) = delete;
  PulseBook& operator=(const PulseBook&) = delete;

  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// Adds the fresh pulses of the batch (younger than `keep` and at most 60 s ahead of
  /// `now`), in the order given, to the log and to the file, and drops the pulses that
  /// have expired. A batch with nothing fresh reads and writes nothing. The same pulse
  /// recorded twice is kept twice.
  void record(const std::vector<Pulse>& pulses, Date now);

  /// The pulses at or after `date`, in time order (stable: equal times keep the order in
  /// which they were recorded).
  std::vector<Pulse> since(Date date);

  /// Empties the log and removes the file, also one that could not be read; the file is
  /// not read again in this process.
  void deleteAll();

 private:
  std::vector<Pulse>& load();
  /// With the file's lock held: the log becomes what the file holds now.
  void rereadLocked();
  /// The log and the lines that do not read become what `text` holds.
  void take(const std::string& text);
  void append(const std::vector<Pulse>& fresh, Date now);
  void rewrite(Date now);
  void problem(const std::string& message, Date at) const;
  /// A write that failed: noted unless the writes have failed since the last good one.
  void writeFailed(const std::string& message, Date at) const;

  std::mutex mutex_;
  std::optional<std::filesystem::path> url_;
  const ProblemLog* problems_;
  std::optional<std::vector<Pulse>> loaded_;
  /// The file is there but could not be read: it is never written over.
  bool unreadable_ = false;
  /// The file's lines that do not read as pulses, in file order, kept through rewrites.
  std::vector<std::string> undecodable_;
  /// Whether this book has read or written the file since it last knew it missing: a file
  /// gone since then was deleted by another book, and the log goes with it; a file never
  /// there (its writes failed) takes nothing from the log.
  bool fileSeen_ = false;
};

}  // namespace qx
