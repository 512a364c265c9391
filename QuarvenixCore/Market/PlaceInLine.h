#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Sources/EVMProxy.h"

namespace qx {

/// Where a buy stood in its token's line of buyers, and the small lookups on launch data
/// that the line reads, the pools and the tolls share. The lookups here are pure: they
/// read nothing from the network and keep no state but the three topic texts.
class PlaceInLine {
 public:
  /// The pump.fun program: owner of every bonding-curve account.
  static constexpr std::string_view pumpProgram = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";

  /// The first topics of the three Swap events, "0x" and 64 lower-case hex digits, hashed
  /// once per process.
  static const std::string& swapTopicV2();  ///< pair-pool Swap
  static const std::string& swapTopicV3();  ///< concentrated-liquidity pool Swap
  static const std::string& swapTopicV4();  ///< pool-manager Swap; topic 1 is the pool id

  /// The base58 address of the mint's bonding-curve account: the program address of
  /// "bonding-curve" and the mint's bytes under the pump.fun program. None when the mint is
  /// not base58 of exactly 32 bytes or no address can be derived.
  static std::optional<std::string> curve(std::string_view mint);

  /// The "pubkey" text of the first account key of a parsed transaction whose "signer" is
  /// true; none when there is none or any level is missing or of another kind.
  static std::optional<std::string> signerOf(const nlohmann::json& transaction);
};

namespace EVMLogs {

/// The trader's swap log in a receipt: among the logs whose first topic is one of the
/// three Swap topics, searching from the last, the first whose pool key is among `pools`
/// (compared lower-cased); the pool key of a pool-manager log with two topics or more is
/// its pool id, otherwise the log's address as it is held. Without such a log, the last
/// Swap log; none when the receipt holds no Swap log.
std::optional<EVMLog> swaps(const EVMReceipt& receipt, const std::vector<std::string>& pools);

}  // namespace EVMLogs
}  // namespace qx
