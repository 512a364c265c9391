#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/HeapOptional.h"
#include "Foundation/Network.h"
#include "Foundation/SharedText.h"
#include "Foundation/SmallMap.h"
#include "Records/Costs.h"
#include "Records/Try.h"

namespace qx {

/// One transaction of one wallet, as a reader delivers it. Asset keys are "native" for the
/// network's coin, otherwise the token address as the reader writes it.
struct Movement {
  Network network;
  std::string txID;
  Date time = 0;
  /// Shared: every movement of one history names the same wallet.
  SharedText wallet;
  /// This wallet signed the transaction.
  bool initiated = false;
  std::optional<bool> peersRead;
  /// Fee this wallet paid, in units of the network's coin (or of `feeAsset`).
  double fee = 0;
  // Nearly every movement moves one to three assets, so these maps keep their first
  // entries inside the movement; their asset keys, peers and symbols are texts every
  // movement of a history repeats, so movements share them.
  using Deltas = SmallMap<SharedText, double, 2>;
  using Texts = SmallMap<SharedText, SharedText, 1>;

  /// Net change per asset in whole units; no entry is zero.
  Deltas deltas;
  Texts symbols;

  std::optional<Texts> sentTo;
  std::optional<Texts> receivedFrom;
  std::optional<std::int64_t> block;
  // Seldom present and large: on the heap, so a movement without them stays small.
  HeapOptional<std::map<std::string, std::map<std::string, double>>> drawnFrom;
  HeapOptional<std::vector<std::string>> programs;
  HeapOptional<Costs> costs;
  HeapOptional<std::string> feeAsset;
  /// Boxed: the review's list of failed tries and its attempts share the one try.
  Boxed<Try> tried;
  HeapOptional<std::map<std::string, double>> values;

  /// What came in (first) and went out (second) per asset.
  using Gross = std::map<std::string, std::pair<double, double>>;

  /// Builds a movement from amounts in and out: each asset's delta is in − out, dropped when
  /// the two are equal within a relative 1e-9 of the larger one.
  static Movement fromFlows(Network network, std::string txID, Date time, std::string wallet, bool initiated,
                            double fee, const Gross& gross, std::map<std::string, std::string> symbols,
                            std::optional<std::map<std::string, std::string>> sentTo = std::nullopt,
                            std::optional<std::map<std::string, std::string>> receivedFrom = std::nullopt,
                            std::optional<std::int64_t> block = std::nullopt);

  /// An asset's delta from its amounts in and out: in − out, none when the two are equal
  /// within a relative 1e-9 of the larger one.
  static std::optional<double> netFlow(double in, double out);

  bool operator==(const Movement&) const = default;
};

/// The eight fixed fields are required; optional fields are written only when present and
/// read as absent when missing or null. `time` follows the current date form (seconds since
/// 2001 by default). Unknown network ids and wrong JSON kinds throw DecodingError.
void to_json(nlohmann::json& json, const Movement& movement);
void from_json(const nlohmann::json& json, Movement& movement);

}  // namespace qx

template <>
struct std::hash<qx::Movement> {
  std::size_t operator()(const qx::Movement& movement) const noexcept;
};
