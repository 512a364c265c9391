#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Http.h"

namespace qx {

class SolanaSource;

/// Short interactive reads of a Solana node that must not wait behind the history reader's
/// pacing and retries: largest holders, parsed account states and a transaction's
/// simulation. One request each (the account batch may fall back to chunks), the caller's
/// time-out, no retry. Failures with a reply are `EVMNode::Failure`; a request that got no
/// reply throws the HTTP layer's `TransportError` unchanged.
class SolanaAccounts {
 public:
  struct Holder {
    std::string address;  ///< the token account, base58
    double amount = 0;    ///< whole tokens
    bool operator==(const Holder&) const = default;
  };

  /// A parsed account state as the node gave it ("jsonParsed"), none when the account
  /// does not exist.
  using AccountState = std::optional<nlohmann::json>;

  struct Simulation {
    bool failed = false;
    std::vector<AccountState> accounts;
  };

  /// Most accounts one batch asks for, and the chunk size when a node refuses the batch.
  static constexpr std::size_t batchLimit = 100;
  static constexpr std::size_t chunkSize = 10;
  /// Most accounts whose state a simulation returns.
  static constexpr std::size_t simulationAccounts = 64;

  /// `rpcURL` may hold a key: it never goes into a message or a log line.
  SolanaAccounts(std::string rpcURL, std::shared_ptr<const HttpClient> session);
  /// The reads of a Solana reader's node, through its session; its pacing, throttle
  /// counter and cache are not touched.
  explicit SolanaAccounts(const SolanaSource& source);

  /// One JSON-RPC request: the reply's "result" (null included), or none without one.
  std::optional<nlohmann::json> quick(std::string_view method, const nlohmann::json& params, double timeout,
                                      std::stop_token stop = {}) const;

  /// The token's largest accounts in the node's order; entries without a readable
  /// "uiAmountString" are skipped.
  std::vector<Holder> largestAccounts(const std::string& mint, double timeout, std::stop_token stop = {}) const;

  /// The states of the first 100 addresses, in order.
  std::vector<AccountState> parsedAccounts(const std::vector<std::string>& addresses, double timeout,
                                           std::stop_token stop = {}) const;

  /// Simulates a Base64 transaction and returns whether it failed and the states of the
  /// first 64 accounts after it.
  Simulation simulate(const std::string& transaction, const std::vector<std::string>& accounts, double timeout,
                      std::stop_token stop = {}) const;

 private:
  std::vector<AccountState> batch(const std::vector<std::string>& addresses, double timeout,
                                  std::stop_token stop) const;

  std::string rpcURL_;
  std::shared_ptr<const HttpClient> session_;
};

}  // namespace qx
