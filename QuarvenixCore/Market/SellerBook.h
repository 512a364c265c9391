#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Clock.h"
#include "Foundation/StoreFile.h"

namespace qx {

class PlaceInLine;
class ReadStop;
class SolanaSource;
struct RoundTrip;

/// For each pump.fun token the trader bought on Solana: the wallet that created it and the
/// wallet that funded that creator (the largest sender of SOL in the creator's oldest
/// transaction). Both maps are kept across runs in "sellers-v1.json"; an entry, once made,
/// never changes, and an empty one records a lookup that found nothing, so it is never
/// asked again.
///
/// Calls may come from several threads; one lock guards the maps and is let go around every
/// read of the network, so each step looks its entry up again after a read.
///
/// Other books over the same file, in this process or another, may write it too: a save
/// puts this book's new entries on what the file holds then, under the file's lock, and
/// takes in what the others wrote. A file that cannot be read starts the book empty and is
/// never written over: the first save sets it aside ("sellers-v1.json.unreadable") and
/// notes that in the problem log (area "sellers").
class SellerBook {
 public:
  /// The whole persistent state.
  struct Saved {
    /// Token mint → its creator; "" when the lookup found none.
    std::map<std::string, std::string> creators{};
    /// Creator → the wallet that funded it; "" when the lookup found none.
    std::map<std::string, std::string> funders{};
    /// 2 for the current form; absent in files of the first form.
    std::optional<std::int64_t> version{2};

    bool operator==(const Saved&) const = default;
  };

  /// What `load` answers: both maps whole, and how many considered tokens still miss a
  /// creator or a funder reading.
  struct Loaded {
    std::map<std::string, std::string> creators{};
    std::map<std::string, std::string> funders{};
    std::int64_t pending{};
    bool operator==(const Loaded&) const = default;
  };

  /// A token's creator and the creator's funder; each absent when unknown or empty.
  struct Links {
    std::optional<std::string> creator{};
    std::optional<std::string> funder{};
    bool operator==(const Links&) const = default;
  };

  static constexpr double budget = 30;  ///< seconds the review gives `load`
  /// The most tokens one load considers, newest first; older ones are never read.
  static constexpr std::size_t maxTokens = 300;
  static constexpr int pageSize = 1000;
  /// Signature pages read to reach a creator's oldest transaction.
  static constexpr int funderPages = 5;

  /// "Quarvenix/sellers-v1.json" under the user's data folder; none when that folder is unknown.
  static std::optional<std::filesystem::path> defaultURL();

  /// A book over the file `url` (none: memory only), read now. `continuous` measures budgets.
  explicit SellerBook(std::optional<std::filesystem::path> url = defaultURL(),
                      const Clock& continuous = Clock::continuous(), const ProblemLog* problems = nullptr);
  SellerBook(const SellerBook&) = delete;
  SellerBook& operator=(const SellerBook&) = delete;

  /// Reads, while the budget lasts and `stop` is unset, the creators and funders missing
  /// for the 300 newest pump.fun tokens of the trips; a failed read ends the reading. Writes
  /// the file once when anything was stored. Never throws.
  Loaded load(const std::vector<RoundTrip>& trips, const SolanaSource& solana, PlaceInLine& lines,
              double budgetSeconds, const ReadStop* stop = nullptr);

  /// One token's creator and funder, read when missing. A creator read that fails or finds
  /// none stores nothing; a funder read that succeeds is stored and saved at once. Never
  /// throws.
  Links creatorAndFunder(const std::string& mint, const SolanaSource& solana, PlaceInLine& lines);

  /// Writes this book's changes since its last save into the file; nothing when there are
  /// none. A failure is noted as a problem; the changes stay for the next save.
  void save() const;

  Saved saved() const;
  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// The wallet that sent `creator` the most SOL in its oldest transaction, ties to the
  /// address that sorts first; "" when there is no sender, when that sender is a known
  /// exchange wallet, or when the history is longer than 5 pages of 1,000 signatures.
  /// Throws what the reader throws.
  static std::string funder(const std::string& creator, const SolanaSource& solana);

 private:
  /// The considered mints still missing a reading.
  std::int64_t pendingLocked(const std::vector<std::string>& mints) const;

  std::optional<std::filesystem::path> url_;
  const Clock* continuous_;
  std::unique_ptr<StoreFile> file_;
  mutable std::mutex mutex_;
  mutable std::mutex saveMutex_;
  /// Mutable: a save takes in what other writers of the file stored.
  mutable Saved saved_;
  /// What the file held when this book last read or wrote it.
  mutable Saved base_;
};

// Coding of the file: "creators" and "funders" required (objects of texts), "version"
// written when present.
void to_json(nlohmann::json& json, const SellerBook::Saved& saved);
void from_json(const nlohmann::json& json, SellerBook::Saved& saved);

}  // namespace qx
