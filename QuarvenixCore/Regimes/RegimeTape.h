#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Foundation/Network.h"
#include "Foundation/StoreFile.h"
#include "Prices/PriceBook.h"
#include "Records/MarketFamily.h"
#include "Regimes/MarketHours.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMNode.h"

namespace qx {

/// The hourly regime inputs of both market families: the coins' prices from the price book
/// and new-launch counts read from the chains themselves. The counts, the hours they cover
/// completely and a read cursor per source are kept in one cache file, so each load reads
/// only what is new.
///
/// One load at a time: a second caller waits for the first, then reads from where it left
/// off (two loads side by side would both read from the old cursors and count every launch
/// twice). Other tapes over the same file, in this process or another, may write it too: a
/// load starts from what the file holds then, and its save replaces the file whole under
/// the file's lock (counts, covered hours and cursors belong together, so the last whole
/// write wins). A file that cannot be read starts an empty tape and is never written over:
/// the first save sets it aside ("regime-v1.json.unreadable") and notes that in the problem
/// log (area "regimes"). A load that read nothing new writes nothing.
class RegimeTape {
 public:
  /// Launch counts, covered hours and cursors: the whole content of the file.
  struct Saved {
    /// Family raw value ("solana", "evm") → hour number → launches counted in it. Both EVM
    /// networks add into "evm".
    std::map<std::string, std::map<std::int64_t, double>> counts{};
    /// "solana", "ethereum" or "base" → the hours whose counts are complete, sorted, with no
    /// two ranges overlapping or touching.
    std::map<std::string, std::vector<HourRange>> covered{};
    /// "solana" → the newest signature read; "ethereum", "base" → the last block read, as
    /// decimal text.
    std::map<std::string, std::string> cursors{};

    friend bool operator==(const Saved&, const Saved&) = default;
  };

  /// One EVM network whose pool-creation logs are read.
  struct EVMMarket {
    Network network{};
    std::vector<std::string> contracts{};
    std::int64_t blocksADay = 0;
    std::int64_t blocksAPage = 0;
  };

  /// The node to use for an EVM network; none skips the network.
  using NodeFor = std::function<std::optional<EVMNode>(const Network&)>;

  /// The budget of a review run's load, in seconds.
  static constexpr double budget = 15;
  static constexpr std::string_view fileName = "regime-v1.json";
  /// The address every Solana launch transaction names.
  static constexpr std::string_view solanaLaunchAddress = "39azUYFWPz3VHgKCf3VChUwbpURdCHRxjWVowf5jUJjg";
  static constexpr int signaturesAPage = 1'000;
  static constexpr int mostSignaturePages = 8;

  /// Ethereum, then Base.
  static const std::vector<EVMMarket>& evmMarkets();
  /// The first topics of the three pool-creation events; one matching log is one launch.
  static const std::vector<std::string>& poolTopics();

  /// "regime-v1.json" in the user's cache folder; none when there is none.
  static std::optional<std::filesystem::path> defaultFile();
  /// The built-in public node of each network.
  static NodeFor publicNodes(std::shared_ptr<const HttpClient> session = HttpClient::shared(),
                             EVMPublicNodes nodes = {});

  /// Reads the file; a missing file or one that does not decode starts an empty tape.
  /// Without a file the tape lives in memory. `monotonic` times the budget; it must outlive
  /// the tape.
  explicit RegimeTape(std::optional<std::filesystem::path> file = defaultFile(), NodeFor node = publicNodes(),
                      const Clock& monotonic = Clock::continuous(), const ProblemLog* problems = nullptr);

  /// Reads what is new within `budget` seconds, saves, and answers the hours of each family
  /// whose recent coin prices could be read. A budget of zero or less reads and writes
  /// nothing and answers nothing. The budget bounds each Solana page and the start of each
  /// EVM network's read; a started EVM read finishes its pages. A stop request ends the
  /// reads like the end of the budget and leaves the file alone (what was read stays in
  /// memory). Never fails: what cannot be read stays unread.
  std::map<MarketFamily, MarketHours> load(PriceBook& prices, const SolanaSource& solana, double budget, Date now,
                                           std::stop_token stop = {});

  /// A copy of what the tape holds.
  Saved saved() const;
  const std::optional<std::filesystem::path>& file() const { return file_; }

  /// The list with lower … upper joined in: sorted, overlapping and touching ranges merged.
  static std::vector<HourRange> merge(std::vector<HourRange> list, HourRange range);
  /// The hours in both lists, range by range.
  static std::vector<HourRange> intersect(const std::vector<HourRange>& a, const std::vector<HourRange>& b);

 private:
  struct Deadline;

  std::vector<HourRange> covered(MarketFamily family) const;
  void count(MarketFamily family, Date at);
  void readSolana(const SolanaSource& solana, const Deadline& deadline, Date now, std::stop_token stop);
  void readEVM(const EVMMarket& market, std::stop_token stop);
  static std::optional<Date> blockTime(std::int64_t block, const EVMNode& node, std::stop_token stop);
  void save();

  std::optional<std::filesystem::path> file_;
  std::unique_ptr<StoreFile> store_;
  NodeFor node_;
  const Clock* monotonic_;
  mutable std::mutex mutex_;  // held through a whole load
  Saved saved_;
  /// What the file held when this tape last read or wrote it.
  Saved base_;
};

void to_json(nlohmann::json& json, const RegimeTape::Saved& saved);
/// Needs exactly the shapes the tape writes; anything else throws DecodingError.
void from_json(const nlohmann::json& json, RegimeTape::Saved& saved);

}  // namespace qx
