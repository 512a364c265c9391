#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/StoreFile.h"
#include "Records/Look.h"
#include "Records/PricePath.h"

namespace qx {

class ProblemLog;

/// The tokens the trader checked in the last 180 days, kept in "looks-v1.jsonl": one look
/// per line, compact JSON with sorted keys, dates in seconds since 1970, every line ending
/// in a line feed (a book without looks writes a file of one line feed). The file is
/// replaced whole and atomically after every change.
///
/// A look of a token recorded within 30 minutes after an earlier look of that token is
/// folded into the earlier one, so that a token seen in several places at about the same
/// time counts once and keeps every place it was seen.
///
/// Other books over the same file, in this process or another (a second window, a
/// satellite), may write it too. Every change is made under the file's lock on what the
/// file holds then: the book first takes in the looks the others wrote since, then makes
/// its change (a look folds into the newest fitting look, whoever wrote it) and writes.
///
/// No operation throws. A missing file is an empty book. A line that is not a look this
/// build can read (a newer build's look, a damaged line) is kept as it is, where it stood,
/// through every rewrite, and noted once in the problem log (area "looks"). A file that is
/// there but cannot be read, or is not UTF-8, also leaves the book empty, but is never
/// written over: the first write renames it to "looks-v1.jsonl.bad-<unix seconds>" and
/// notes that in the problem log; when it cannot be moved nothing is written and the looks
/// stay in memory. Looks that cannot be encoded stay in memory only, and every such
/// failure, and every failed write, goes to the problem log too.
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

  /// Empties the book and removes the file, also one that could not be read, with the
  /// lines this build cannot read; a failure to remove it (a missing file aside) goes to
  /// the problem log.
  void deleteAll();

  /// One line of the file: a look, or the text of a line that is none (kept as it is).
  struct Line {
    std::optional<Look> look{};
    std::string text{};
    bool operator==(const Line&) const = default;
  };

 private:
  /// Under the file's lock: takes in what the file holds, lets `change` change the looks
  /// (true when it changed anything) and writes when anything is this book's to write.
  void update(const std::function<bool(std::vector<Look>&)>& change);
  void noteUnreadableLines(const std::vector<Line>& lines);
  void problem(const std::string& message, Date at);

  std::optional<std::filesystem::path> url_;
  const Clock* clock_;
  const ProblemLog* problems_;
  std::unique_ptr<StoreFile> file_;
  mutable std::mutex mutex_;
  std::vector<Look> looks_;
  /// The looks as the file held them when this book last read or wrote it.
  std::vector<Look> base_;
  bool notedUnreadableLines_ = false;
  /// The last encoding problem noted, so that a look failing again and again, once per
  /// change, fills the problem log with one line, not a hundred of them.
  std::optional<std::string> lastEncodeProblem_;
};

}  // namespace qx
