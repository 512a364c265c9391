#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Prices/CoinFeed.h"
#include "Prices/CoinTape.h"
#include "Sources/EVMNode.h"

namespace qx {

/// The reader of one Chainlink feed through a JSON-RPC node: the proxy's current phase and
/// latest round, and the rounds of one phase in batches, read by the rounds helper (the
/// core's resource "ChainlinkRounds.bin") that the node runs in place by an "eth_call"
/// with a state override. A plain value built for one reading; holds no mutable state.
///
/// Each read makes up to `tries` calls (at least one). A call that fails (the node's
/// failure, a transport failure, a result that is not text) is retried after 2^k seconds
/// (2, 4, 8, 16, 32, then 60); the last failure is passed on as it came. A host whose name
/// cannot be found, a host that refuses the connection and a machine that is offline fail
/// at once, without a retry. An answer that
/// arrives without the expected form fails at once with `Failure`. A stop request ends a
/// wait with a cancelled transport error.
class ChainlinkRounds {
 public:
  /// An answer without the expected form, or a missing helper program.
  class Failure : public std::exception {
   public:
    const char* what() const noexcept override { return "The Chainlink feed gave an answer of an unexpected form."; }
  };

  /// Rounds asked for in one `rounds` call.
  static constexpr std::uint64_t perCall = 5000;
  /// Where the helper runs; nothing is deployed there.
  static constexpr std::string_view helperAddress = "0x00000000000000000000000000000000c0de0001";
  static constexpr double wordReadTimeout = 20;
  static constexpr double roundsTimeout = 60;

  /// The helper's runtime code from the core's resources ("0x" and hex digits, white space
  /// trimmed), read once per process; none when the resource is missing or is not hex.
  static const std::optional<std::string>& bundledHelperCode();
  /// `text` trimmed, when it is "0x" followed by whole bytes of hex digits.
  static std::optional<std::string> helperCodeOf(std::string_view text);

  ChainlinkRounds(EVMNode node, CoinFeed feed, int tries, const Sleeper& sleeper = Sleeper::system(),
                  std::optional<std::string> helperCode = bundledHelperCode());

  const CoinFeed& feed() const { return feed_; }

  /// The proxy's current phase id.
  std::uint16_t phase(std::stop_token stop = {}) const;
  /// The aggregator round id of the proxy's latest round (the low 64 bits of its round id).
  std::uint64_t latestRound(std::stop_token stop = {}) const;
  /// The rounds of `phase` from aggregator round `from` on, at most `count`, in order;
  /// empty when round `from` does not exist (yet). Price = answer ÷ 10^8. An answer with
  /// more rounds than asked for is a `Failure`.
  std::vector<CoinTape::Sample> rounds(std::uint16_t phase, std::uint64_t from, std::uint64_t count,
                                       std::stop_token stop = {}) const;

  /// "0x3fcaef1f" and four words: the proxy, the phase, `from` and `count`.
  static std::string callData(const CoinFeed& feed, std::uint16_t phase, std::uint64_t from, std::uint64_t count);

 private:
  template <typename Read>
  auto withRetries(Read read, std::stop_token stop) const;

  EVMNode node_;
  CoinFeed feed_;
  int tries_;
  const Sleeper* sleeper_;
  std::optional<std::string> helperCode_;
};

}  // namespace qx
