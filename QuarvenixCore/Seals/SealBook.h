#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Foundation/StoreFile.h"
#include "Records/Seal.h"
#include "Seals/OTSCalendars.h"

namespace qx {

class ProblemLog;

/// The trader's seals, kept in "seals-v1.jsonl", and their way through the timestamp
/// calendars: a `local` seal is stamped and becomes `pending`; a `pending` seal's proof is
/// upgraded until it holds a Bitcoin attestation and the seal becomes `anchored` at that
/// block. A proof is not checked against the Bitcoin chain: `anchored` means a calendar's
/// answer names the block.
///
/// The file holds one seal per line in the book's order, compact JSON with keys in
/// ascending order and every "/" written "\/", each line ending in a line feed (a book
/// without seals writes one line feed). It is rewritten whole and atomically after every
/// change, under the file's lock, on what the file holds then: seals another book over the
/// same file wrote are taken in, and this book's changes go on top.
///
/// Proofs cannot be obtained again, so nothing read is ever dropped: a line that is no seal
/// this build reads (a newer build's, a damaged one) is kept as it is, where it stood,
/// through every rewrite, and noted once in the problem log (area "seals"); a file that is
/// there but cannot be read, or is not UTF-8, leaves the book empty and is renamed beside
/// itself ("seals-v1.jsonl.bad-<unix seconds>") and noted before the first rewrite; when it
/// cannot be moved nothing is written over it. A seal that cannot be encoded stays in memory
/// only, and that too is noted, as is a failed write.
///
/// Safe to use from any thread. A stamping run releases the book while it waits for the
/// calendars, so `all` and `add` go on meanwhile; runs never overlap.
class SealBook {
 public:
  /// How long a `local` seal waits after a try before it is stamped again.
  static constexpr double stampGap = 600;
  /// How long a `pending` seal waits after a try before it is upgraded again.
  static constexpr double upgradeGap = 1800;
  /// The most stamps one run attempts.
  static constexpr int stampsPerRun = 20;
  /// The time-out of each calendar request.
  static constexpr double requestTimeout = 15;

  /// "Quarvenix/seals-v1.jsonl" under the user's data folder; none when there is no such
  /// folder.
  static std::optional<std::filesystem::path> defaultURL();

  /// A book over `url` (none: memory only), read now. `clock` dates the problems and the
  /// name of a file set aside.
  explicit SealBook(std::optional<std::filesystem::path> url = defaultURL(), const Clock& clock = Clock::system(),
                    const ProblemLog* problems = nullptr);
  SealBook(const SealBook&) = delete;
  SealBook& operator=(const SealBook&) = delete;

  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// The seals in the order they were added.
  std::vector<Seal> all() const;

  /// Appends `seal` (again, when its id is already in the book: nothing is replaced) and
  /// writes the file.
  void add(const Seal& seal);

  /// One run over the seals present when it starts, in order: an `anchored` seal is left
  /// alone; a `pending` seal with a proof that reads against its digest is upgraded when it
  /// was never tried or last tried at least `upgradeGap` seconds ago, and becomes `anchored`
  /// when the upgraded proof names a Bitcoin block; a `local` seal is stamped, with 16 fresh
  /// random bytes of nonce, at the settings' calendars when it was never tried or last tried
  /// at least `stampGap` seconds ago, at most `stampsPerRun` of them a run, and becomes
  /// `pending` when at least two calendars answered. Every try sets `triedAt` to `now`, which
  /// paces the next one; a try that brings nothing leaves `proof` and `state` as they were,
  /// and an upgraded proof that could not be read back from its own bytes is not kept.
  ///
  /// Nothing happens when `outside` is false (the trader keeps seals on this computer) or
  /// another run is going. True when something was tried, and the file was written; false
  /// when nothing was tried and nothing written. Never throws.
  bool stampAndUpgrade(bool outside, Date now, const HttpClient& session,
                       const OTS::CalendarSettings& calendars = {});

  /// One line of the file: a seal, or the text of a line that is none (kept as it is).
  struct Line {
    std::optional<Seal> seal{};
    std::string text{};
    bool operator==(const Line&) const = default;
  };

 private:
  /// Writes the file from the list, under its lock, on what the file holds now.
  void write();
  void noteUnreadableLines(const std::vector<Line>& lines);
  /// The seal with this key (its id and how many seals of that id stand before it).
  Seal* find(const std::string& key);

  std::optional<std::filesystem::path> url_;
  const Clock* clock_;
  const ProblemLog* problems_;
  std::unique_ptr<StoreFile> file_;
  mutable std::mutex mutex_;
  std::vector<Seal> seals_;
  /// The seals as the file held them when this book last read or wrote it.
  std::vector<Seal> base_;
  bool running_ = false;
  bool notedUnreadableLines_ = false;
  std::optional<std::string> lastEncodeProblem_;
};

}  // namespace qx
