#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Records/Look.h"
#include "Records/PricePath.h"

namespace qx {

class ProblemLog;

/// The tokens the trader checked in the last 180 days, kept in "looks-v1.jsonl": one look
/// per line, compact JSON with sorted keys, dates in seconds since 1970, every line ending
/// in a line feed (a book without looks writes a file of one line feed). Memory is the
/// book's truth; the file is read once, when the book is made, and replaced whole and
/// atomically after every change. The book is the only writer of its file.
///
/// A look of a token recorded within 30 minutes after an earlier look of that token is
/// folded into the earlier one, so that a token seen in several places at about the same
/// time counts once and keeps every place it was seen.
///
/// No operation throws. A missing file is an empty book and a line that is not a look is
/// skipped (and so left out at the next write). A file that is there but cannot be read,
/// or is not UTF-8, also leaves the book empty, but is never written over: the first write
/// renames it to "looks-v1.jsonl.bad-<unix seconds>" and notes that in the problem log
/// (area "looks"); when it cannot be moved nothing is written. Looks that cannot be
/// encoded stay in memory only, and every such failure, and every failed write, goes to
/// the problem log too.
///
/// Safe to use from any thread: one call runs at a time, to its end.
class LookBook {
 public:
  /// The window after an earlier look of a token in which a new look of it is folded in.
  static constexpr double mergeWindow = 1800;
  /// How long a look is kept (180 days).
  static constexpr double keep = 15'552'000;

  /// "Quarvenix/looks-v1.jsonl" under the user's data folder; none when there is no such
  /// folder.
  static std::optional<std::filesystem::path> defaultURL();

  /// A book over `url` (none: memory only), read now. `clock` dates the writes, which drop
  /// the looks that have expired.
  explicit LookBook(std::optional<std::filesystem::path> url = defaultURL(), const Clock& clock = Clock::system(),
                    const ProblemLog* problems = nullptr);
  LookBook(const LookBook&) = delete;
  LookBook& operator=(const LookBook&) = delete;

  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// The looks younger than `keep` at `now` (one dated after `now` too), oldest first;
  /// equal times keep the book's order.
  std::vector<Look> all(Date now) const;

  /// Folds `look` into the newest look of the same token dated at most 30 minutes (and not
  /// a moment) before it, or else appends it; then writes. Returns the look as stored.
  Look record(const Look& look);

  /// Appends, in order, the looks whose ids the book did not hold when called (looks from
  /// elsewhere are taken as they are: nothing is folded); writes when any was appended.
  void merge(const std::vector<Look>& looks);

  /// Sets the samples and the reason they could not be had on the first look with this id
  /// (none clears either), then writes. An unknown id changes and writes nothing.
  void price(const std::string& id, std::optional<std::vector<PricePath::Sample>> samples,
             std::optional<std::string> unpriceable);

  /// Empties the book and removes the file, also one that could not be read; a failure to
  /// remove it (a missing file aside) goes to the problem log.
  void deleteAll();

 private:
  void load();
  void write();
  /// Moves an unreadable file out of the way; false when it is still in the way.
  bool setAsideUnreadable(Date now);
  void problem(const std::string& message, Date at);

  std::optional<std::filesystem::path> url_;
  const Clock* clock_;
  const ProblemLog* problems_;
  mutable std::mutex mutex_;
  std::vector<Look> looks_;
  /// Why the file that is there could not be read; while set, it is never written over.
  std::optional<std::string> unreadable_;
  /// The last write and encoding problems noted, so that a write failing again and again,
  /// once per change, fills the problem log with one line, not a hundred of them.
  std::optional<std::string> lastWriteProblem_;
  std::optional<std::string> lastEncodeProblem_;
};

}  // namespace qx
