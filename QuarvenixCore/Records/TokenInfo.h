#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// What is known of one token: its ticker, when it first traded, its supply and the pools
/// in which it is the base token.
struct TokenInfo {
  /// One pool of a token, as DexScreener listed it.
  struct Pool {
    /// As DexScreener gives it, not normalised.
    std::string address{};
    /// DexScreener's exchange id; empty when the reply had none.
    std::string dex{};
    std::optional<Date> created{};
    std::optional<double> liquidityUSD{};

    bool operator==(const Pool&) const = default;
  };

  /// Never blank when read from the cache file or a reply.
  std::optional<std::string> symbol{};
  /// The earliest pool creation seen, or the age taken over from the older ages file.
  std::optional<Date> firstTraded{};
  std::optional<double> supply{};
  /// When `supply` was last set.
  std::optional<Date> supplyAt{};
  /// Most liquid first.
  std::vector<Pool> pools{};
  /// DexScreener has answered for the token; a complete record is not asked for again.
  bool complete{true};

  bool operator==(const TokenInfo&) const = default;
};

// Coding: optional members are written only when present; "pools" and "complete" always and
// required when read, as are a pool's "address" and "dex". Dates take the form of the
// carrier's DateFormScope. A missing or mistyped member throws DecodingError; writing a
// number that is not finite throws EncodingError.
void to_json(nlohmann::json& json, const TokenInfo::Pool& pool);
void from_json(const nlohmann::json& json, TokenInfo::Pool& pool);
void to_json(nlohmann::json& json, const TokenInfo& info);
void from_json(const nlohmann::json& json, TokenInfo& info);

}  // namespace qx
