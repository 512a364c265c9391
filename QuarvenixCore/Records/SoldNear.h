#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// Who sold in the first minute after the trader's buy on a token's bonding curve.
struct SoldNear {
  std::int64_t sells{};       ///< sells in the window by wallets that are not the trader's
  double share{};             ///< tokens they sold as a multiple of the quantity bought
  std::int64_t bigHolders{};  ///< sells by wallets that held 10,000,000 tokens or more
  bool creatorSold{};         ///< the token's creator was one of the sellers
  std::int64_t read{};        ///< transactions of the window that were fetched
  bool complete{};            ///< every transaction of the window was fetched
  /// The distinct sellers in the order first met. Absent and empty are different values.
  std::optional<std::vector<std::string>> sellers{};

  /// A big holder or the creator sold.
  bool flagged() const { return bigHolders > 0 || creatorSold; }

  bool operator==(const SoldNear&) const = default;
};

// Coding: every key is required except "sellers", which is left out when absent; a JSON
// null in it reads as absent and unknown keys are ignored. A missing or mistyped required
// key throws DecodingError.
void to_json(nlohmann::json& json, const SoldNear& near);
void from_json(const nlohmann::json& json, SoldNear& near);

}  // namespace qx
