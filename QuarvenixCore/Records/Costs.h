#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// What one transaction cost the wallet beyond what it traded, in whole units of the
/// network's native coin (SOL on Solana, never lamports).
struct Costs {
  double base = 0;          ///< base network fee paid as fee payer
  double priority = 0;      ///< the part of the paid fee above the base fee
  double rentPaid = 0;      ///< rent deposited for new accounts the wallet owns
  double rentRefunded = 0;  ///< rent returned by closed accounts
  double rentOther = 0;     ///< rent deposited for new accounts owned by others
  std::map<std::string, double> paidTo;                  ///< payments counted as costs
  std::optional<std::map<std::string, double>> unnamed;  ///< transfers to ordinary wallets
  double l1 = 0;            ///< layer-1 data fee of a rollup transaction

  /// The sum of every payment in `paidTo`.
  double paid() const;

  bool operator==(const Costs&) const = default;

  /// Adds numbers field by field and merges the maps, adding the amounts of an address
  /// both sides hold. `unnamed` stays absent only when both sides lack it.
  Costs& operator+=(const Costs& other);
  friend Costs operator+(Costs lhs, const Costs& rhs) { return lhs += rhs; }
};

/// Every key is required except "unnamed", which is left out when absent.
void to_json(nlohmann::json& json, const Costs& costs);
void from_json(const nlohmann::json& json, Costs& costs);

}  // namespace qx

template <>
struct std::hash<qx::Costs> {
  std::size_t operator()(const qx::Costs& costs) const noexcept;
};
