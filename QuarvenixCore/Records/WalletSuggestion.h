#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Network.h"

namespace qx {

/// An address that received the trader's positions or money and may be the trader's own.
struct WalletSuggestion {
  std::string address{};
  std::vector<Network> networks{};  ///< each once, in catalogue order
  std::int64_t positions{};         ///< closed trips whose tokens were finally sent here
  double usd{};                     ///< what those final sends were worth
  std::int64_t transfers{};         ///< cash withdrawals to the address
  double cashUSD{};                 ///< what those withdrawals were worth

  const std::string& id() const { return address; }

  bool operator==(const WalletSuggestion&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::WalletSuggestion> {
  std::size_t operator()(const qx::WalletSuggestion& suggestion) const noexcept;
};
