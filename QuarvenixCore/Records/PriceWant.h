#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"

namespace qx {

/// One wanted USD price of a token at a moment; the key of the found prices of a pool
/// pricing pass.
struct PriceWant {
  AssetID asset{};
  Date at{};
  std::optional<std::string> txID{};   ///< the transaction of the trade leg, when it is one
  std::optional<std::int64_t> block{}; ///< that transaction's block number, when known
  /// The token came in by a transfer, not by a priced buy of the trader's own.
  bool received{};

  bool operator==(const PriceWant&) const = default;
};

/// A price want whose asset and transaction id are held elsewhere (by the activities or
/// trips a pricing pass reads, and the networks' coins): a whole history's wants are made
/// and read without a copy of either text. What is kept of them is made into `PriceWant`s. The texts
/// pointed at must outlive it.
struct PriceWantRef {
  const AssetID* asset = nullptr;
  Date at{};
  const std::string* txID = nullptr;   ///< none when null
  std::optional<std::int64_t> block{};
  bool received{};

  /// The want with its own copies of the texts.
  PriceWant owned() const {
    return PriceWant{*asset, at, txID ? std::optional<std::string>(*txID) : std::nullopt, block, received};
  }
};

}  // namespace qx

/// Combines the asset (network id and address), the moment, the transaction id and the
/// block (each with its presence) and `received`, in that order.
template <>
struct std::hash<qx::PriceWant> {
  std::size_t operator()(const qx::PriceWant& want) const noexcept;
};
