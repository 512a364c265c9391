#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/StoreFile.h"
#include "Pools/PoolReader.h"
#include "Prices/PriceBook.h"
#include "Records/PriceWant.h"
#include "Records/TokenInfo.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMNode.h"
#include "Sources/EVMProxy.h"
#include "Sources/EVMSource.h"

namespace qx {

class ReadStop;

/// USD prices of the tokens no market source prices, from the pools they change hands in:
/// the trader's own swap in the transaction of a trade, or the reserves one of the token's
/// listed pools stated last before the trade's block (EVM) or its last swap shortly before
/// the trade (Solana). A received token is priced only from a pool deep enough to trust.
///
/// What pools are and which block a network was at at a second never change, so they are
/// kept in a small facts file, read when the object is built and written whole after
/// every pricing pass that read anything.
///
/// Safe to call from several threads: one lock guards the fact tables and is let go
/// around every read of the network. One `prices` call reads its EVM wants and its Solana
/// wants on two threads at once.
class PoolPrices {
 public:
  /// What a pool is, as the chain states it.
  struct Pool {
    /// v2: a constant-product pair that states its reserves in Sync events; v3: a
    /// concentrated-liquidity pool contract; v4: a pool inside a network's pool manager,
    /// addressed by its 32-byte pool id.
    enum class Kind { v2, v3, v4 };

    Kind kind{Kind::v2};
    std::string token0{};  ///< "0x" and 40 lower-case hex digits; the zero address for the network's coin
    std::string token1{};
    int decimals0{};
    int decimals1{};

    bool operator==(const Pool&) const = default;
  };

  /// The facts file's record.
  struct Saved {
    std::map<std::string, Pool> pools{};           ///< by pool key: network id, ":", address or pool id
    std::map<std::string, std::int64_t> blocks{};  ///< by block key: network id, "@", whole seconds since 1970

    bool operator==(const Saved&) const = default;
  };

  /// A reading that had to stop early: cancelled, stopped, out of time, or a block crowded
  /// past what one page of the log search holds. It never leaves `prices`.
  struct Cut : std::exception {
    const char* what() const noexcept override { return "the pool price reading was cut short"; }
  };

  /// A single block holding 1,000 logs or more of the pool: the explorer's one page cannot
  /// show its state, and no later run will see more, so the want counts as missed.
  struct Crowded : Cut {
    const char* what() const noexcept override { return "a block holds more pool events than one page shows"; }
  };

  /// How a pool pairs a token with cash.
  struct CashSide {
    bool tokenIsToken0{};
    AssetID cash{};  ///< "native", or the stablecoin's normalised address, on the token's network
    int tokenDecimals{};
    int cashDecimals{};

    bool operator==(const CashSide&) const = default;
  };

  /// The answer of a pricing pass. A want in neither list was not tried or its reading
  /// failed; a later pass may ask it again.
  struct Result {
    std::unordered_map<PriceWant, double> found{};  ///< USD per whole token
    std::vector<PriceWant> missed{};                ///< read to the end without a price
  };

  /// What may cut a reading short. The deadline is in seconds of the object's monotonic
  /// clock; `cancel` stands for the cancellation of the caller's task and is also handed to
  /// every network read.
  struct Limits {
    std::optional<double> deadline{};
    const ReadStop* stop{};
    std::stop_token cancel{};
  };

  /// The price of an asset at a moment, or none (the sample trader's made-up prices).
  using Fixed = std::function<std::optional<double>(const AssetID& asset, Date at)>;
  /// The node of an EVM network, or none.
  using NodeResolver = std::function<std::optional<EVMNode>(const Network& network)>;
  /// Each token's listed pools, in the order to try them.
  using PoolLists = std::map<AssetID, std::vector<TokenInfo::Pool>>;
  using Texts = std::set<std::string, std::less<>>;
  /// Decoded swaps grouped by pool key, groups in the order their first swap came.
  using Groups = std::vector<std::pair<std::string, std::vector<PoolReader::Raw>>>;

  static constexpr double floor = 10'000;        ///< USD a pool must show to price a received token
  static constexpr double contextBudget = 60;    ///< seconds for the context prices of a review
  static constexpr double checkBudget = 5;       ///< seconds for the check of a token before a buy
  static constexpr double callTimeout = 4;       ///< seconds of every contract call
  static constexpr int largestDecimals = 36;
  static constexpr std::size_t poolsTried = 2;
  static constexpr int signaturesPerPool = 3;
  static constexpr double solanaLookBack = 21'600;  ///< seconds a Solana pool swap may lie before the want
  static constexpr std::string_view fileName = "pool-facts-v1.json";
  static constexpr std::string_view zeroAddress = "0x0000000000000000000000000000000000000000";

  /// A chain source: reads the facts file when one is given (a missing or broken one gives
  /// empty tables; a broken one, also one that cannot be read at all, is set aside as
  /// "pool-facts-v1.json.unreadable" and noted in the system log). `monotonic` measures
  /// budgets (none: the steady clock). Other objects over the same file, in this process or
  /// another, may write it too: a save puts the facts this one learnt since its last save on
  /// what the file holds then, under the file's lock.
  PoolPrices(EVMSource evm, SolanaSource solana, std::shared_ptr<PriceBook::Coins> coins, NodeResolver node,
             std::optional<std::filesystem::path> cacheURL, const Clock* monotonic = nullptr);
  /// A fixed source: every price from `fixed`; no file, nothing read.
  explicit PoolPrices(Fixed fixed);

  PoolPrices(const PoolPrices&) = delete;
  PoolPrices& operator=(const PoolPrices&) = delete;

  /// The facts file beside the price book's file; none when the book has none.
  static std::optional<std::filesystem::path> cacheURLBeside(const std::optional<std::filesystem::path>& priceBookFile);
  /// The public node of each EVM network over `session`.
  static NodeResolver publicNodes(std::shared_ptr<const HttpClient> session, EVMPublicNodes nodes = {});

  /// Prices the wants. A zero budget, or no wants, answers nothing and reads and writes
  /// nothing. EVM wants and Solana wants with a transaction id are read in input order, one
  /// at a time per family, until `stop` is set, `cancel` is requested or the budget runs
  /// out; wants of other networks are passed over. The facts file is written once at the
  /// end. Never throws (but for a lack of memory or threads).
  Result prices(const std::vector<PriceWant>& wants, const PoolLists& pools, const Texts& own,
                std::optional<double> budgetSeconds, const ReadStop* stop = nullptr, std::stop_token cancel = {});

  // ---- The EVM reading ----------------------------------------------------------------

  /// The EVM batch: wants on networks the EVM reader cannot read are passed over.
  Result evmPrices(const std::vector<PriceWant>& wants, const PoolLists& pools, const Limits& limits);
  /// One EVM want: from the own swap of its transaction, else from the reserves of one of
  /// its first two fitting pools at its block. Throws what the reads throw, and Cut.
  std::optional<double> evmPrice(const PriceWant& want, const std::vector<TokenInfo::Pool>& pools,
                                 const std::optional<EVMNode>& node, const Limits& limits);
  /// The block the network was at at the moment's whole second, kept in `blocks`.
  std::optional<std::int64_t> block(Date at, const Network& network, std::stop_token cancel = {});
  /// What a pool contract or v4 pool id is, learnt once and kept in `pools`; an address that
  /// proves not to be a readable pool is kept in `notPools` for the object's life. Without a
  /// node only known pools answer.
  std::optional<Pool> pool(std::string_view address, const Network& network, const std::optional<EVMNode>& node,
                           std::stop_token cancel = {});
  /// The price of the token from the swaps of one transaction's receipt logs, through the
  /// pools the token moved in or out of; the deepest such pool decides.
  std::optional<double> swapPrice(const AssetID& asset, const std::vector<EVMLog>& logs, Date at,
                                  const std::optional<EVMNode>& node, const Limits& limits);

  /// A contract call with the 4-second time-out; a reply shorter than 3 characters and a
  /// revert are none, other failures are thrown.
  static std::optional<std::string> call(const EVMNode& node, const std::string& to, const std::string& data,
                                         std::stop_token cancel = {});
  /// A token's decimals: 18 for the zero address; none when the contract gives no number
  /// or one above 36 (an empty "0x" reply gives none, since `call` reads it as no reply).
  static std::optional<int> decimals(const std::string& token, const EVMNode& node, std::stop_token cancel = {});
  /// Swaps by pool: a v4 swap under its pool id (topic 1, lower-cased), any other under its
  /// log's address.
  static Groups poolGroups(const std::vector<PoolReader::Raw>& raws);
  /// The reserves (token0, token1) one Sync, v3 Swap or v4 Swap states, in raw units.
  static std::optional<std::pair<double, double>> reserves(const EVMLog& log);
  /// The v4 pool manager of each network, by network id.
  static const std::map<std::string, std::string, std::less<>>& poolManagers();
  /// Seconds per block by network, to turn a look-back into blocks.
  static double blockTime(const Network& network);
  static const std::string& initializeTopic();
  static const std::string& transferTopic();

  // ---- The Solana reading -------------------------------------------------------------

  /// One Solana want with a transaction id: from the own transaction's swap, else from a
  /// recent swap of one of its first two fitting pools or its bonding curve. Throws what
  /// the reads throw, and Cut.
  std::optional<double> solanaPrice(const PriceWant& want, const std::vector<TokenInfo::Pool>& pools, const Texts& own,
                                    const Limits& limits);

  // ---- Shared -------------------------------------------------------------------------

  /// How the pool pairs the token with its network's coin or a stablecoin; none when it
  /// does not.
  static std::optional<CashSide> cashSide(const AssetID& token, const Pool& pool);
  /// USD of one whole unit of a cash asset at a moment: 1 for a dollar, else the coin
  /// price at the moment's 300-second bucket. Throws what the coin prices throw.
  std::optional<double> cashUSD(const AssetID& cash, Date at, std::stop_token cancel = {});

  /// Writes the fact tables to the facts file; every failure is passed over.
  void save();

  const std::optional<std::filesystem::path>& cacheURL() const { return cacheURL_; }
  bool isFixed() const { return static_cast<bool>(fixed_); }
  std::map<std::string, Pool> pools() const;
  std::set<std::string> notPools() const;
  std::map<std::string, std::int64_t> blocks() const;

 private:
  struct Chain {
    EVMSource evm;
    SolanaSource solana;
    std::shared_ptr<PriceBook::Coins> coins;
    NodeResolver node;
  };
  struct SwapStep;

  /// The batch rule for one want: a price is found, none is missed, a failure drops the
  /// want (a crowded block counts as missed).
  static void take(Result& result, const PriceWant& want, const std::function<std::optional<double>()>& read);
  double monotonicNow() const;
  bool cutShort(const Limits& limits) const;
  void check(const Limits& limits) const;
  Result solanaPrices(const std::vector<PriceWant>& wants, const PoolLists& pools, const Texts& own,
                      const Limits& limits);
  std::optional<std::pair<double, double>> latestReserves(const std::string& source,
                                                          const std::vector<std::optional<std::string>>& topics,
                                                          std::int64_t block, const Network& network,
                                                          const Limits& limits);
  std::optional<SwapStep> swapStep(const nlohmann::json& transaction, const std::string& signature,
                                   const AssetID& asset, const Texts& own, std::stop_token cancel);

  std::optional<Chain> chain_;
  Fixed fixed_;
  std::optional<std::filesystem::path> cacheURL_;
  const Clock* monotonic_ = nullptr;

  mutable std::mutex mutex_;
  std::map<std::string, Pool> pools_;
  std::set<std::string> notPools_;
  std::map<std::string, std::int64_t> blocks_;
  std::mutex saveMutex_;  // one write at a time, so that the newest tables are written last
  std::unique_ptr<StoreFile> file_;
  /// The tables as the facts file held them when this object last read or wrote it.
  Saved base_;
};

std::string_view toString(PoolPrices::Pool::Kind kind);
std::optional<PoolPrices::Pool::Kind> poolKindFromString(std::string_view text);

// Coding of the facts file: every key required, a kind one of "v2", "v3", "v4", decimals
// whole numbers from 0 to 36; extra keys are passed over. A wrong value throws DecodingError.
void to_json(nlohmann::json& json, const PoolPrices::Pool& pool);
void from_json(const nlohmann::json& json, PoolPrices::Pool& pool);
void to_json(nlohmann::json& json, const PoolPrices::Saved& saved);
void from_json(const nlohmann::json& json, PoolPrices::Saved& saved);

}  // namespace qx
